#pragma once

#include <string>

#include "SiteSim.h"
#include "site/AlbumRecords.h"
#include "site/SiteHosts.h"
#include "support/Sandbox.h"

// An album for the simulator whose pictures are titled "<name> 1", "<name> 2", ... with
// one-byte bodies; `countText` (the count the catalogue announces) defaults to the number
// of pictures.
SimAlbum TitledAlbum(const std::string& id, const std::string& name, int pictures,
                     const std::string& countText = {});

// The album record a page request needs: its id and the announced count.
AlbumInfo AlbumFor(const std::string& id, int count);

// A sandboxed test with a simulated site of its own, to which the album site's host in
// `m_hosts` points.
class SimSiteTest : public SandboxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    SiteSim m_sim;
    HostsStore m_hosts;
};
