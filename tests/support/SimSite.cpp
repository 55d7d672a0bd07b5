/*
 * Builds small albums and records for tests and ties a simulator's lifetime to that of a sandboxed
 * test.
 */
#include "support/SimSite.h"

SimAlbum TitledAlbum(const std::string& id, const std::string& name, int pictures,
                     const std::string& countText) {
    SimAlbum album;
    album.id = id;
    album.name = name;
    album.countText = countText.empty() ? std::to_string(pictures) : countText;
    for (int i = 1; i <= pictures; ++i) {
        SimPicture pic;
        // TitledAlbum("7", "Sea", 2) makes the ids "7-1" and "7-2" with the titles "Sea 1" and
        // "Sea 2".
        pic.id = id + "-" + std::to_string(i);
        pic.title = name + " " + std::to_string(i);
        pic.smallBody = "s";
        pic.bigBody = "b";
        album.pictures.push_back(pic);
    }
    return album;
}

AlbumInfo AlbumFor(const std::string& id, int count) {
    AlbumInfo album;
    album.id = id;
    album.count = count;
    return album;
}

void SimSiteTest::SetUp() {
    SandboxTest::SetUp();
    // A failed assertion returns from SetUp at once, so m_hosts is not pointed at a simulator
    // without a port.
    ASSERT_NE(m_sim.Start(0), 0);
    SiteHosts hosts;
    hosts.albumSite = m_sim.HostPort();
    m_hosts.Set(hosts);
}

void SimSiteTest::TearDown() {
    m_sim.Stop();
    SandboxTest::TearDown();
}
