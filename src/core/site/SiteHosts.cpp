#include "site/SiteHosts.h"

#include <mutex>

namespace {
std::mutex g_mutex;
SiteHosts g_hosts;
}  // namespace

SiteHosts CurrentHosts() {
    std::lock_guard lock(g_mutex);
    return g_hosts;
}

void SetHosts(const SiteHosts& hosts) {
    std::lock_guard lock(g_mutex);
    g_hosts = hosts;
}

std::string AlbumSiteHost() { return CurrentHosts().albumSite; }
