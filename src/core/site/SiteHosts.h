#pragma once

#include <mutex>
#include <string>

// Hosts of the outside services. Built-in defaults lie under a reserved domain; the
// settings file's section "hosts" and the command line's --site replace them.
struct SiteHosts {
    std::string albumSite = "home.veyka.example";         // "albumsite": host[:port]
    std::string portalUrl = "http://www.veyka.example/";  // "portal": a whole address
    std::string update = "update.veyka-soft.example";     // "update"
    std::string publisher = "www.veyka-soft.example";     // "publisher"
    std::string recommend = "www.veyka-soft.example";     // "recommend"
};

// The hosts a front end's runs use. Copies are taken under a lock: the options may set
// the hosts while a worker reads them.
class HostsStore {
public:
    SiteHosts Current() const;
    void Set(const SiteHosts& hosts);
    std::string AlbumSite() const;

private:
    mutable std::mutex m_mutex;
    SiteHosts m_hosts;
};
