/*
 * Swaps and reads the whole host set under one mutex.
 */
#include "site/SiteHosts.h"

SiteHosts HostsStore::Current() const {
    std::lock_guard lock(m_mutex);
    return m_hosts;
}

void HostsStore::Set(const SiteHosts& hosts) {
    std::lock_guard lock(m_mutex);
    m_hosts = hosts;
}

std::string HostsStore::AlbumSite() const {
    std::lock_guard lock(m_mutex);
    // The string is copied before the lock is released.
    return m_hosts.albumSite;
}
