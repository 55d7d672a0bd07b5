#pragma once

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

// A copy taken under a lock: the hosts may be set while a worker reads them.
SiteHosts CurrentHosts();
void SetHosts(const SiteHosts& hosts);
std::string AlbumSiteHost();
