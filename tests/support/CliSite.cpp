/*
 * Builds albums with predictable contents and runs a simulator for command-line tests, from
 * StartSite until TearDown.
 */
#include "support/CliSite.h"

#include <gtest/gtest.h>

#include <filesystem>

SimAlbum NumberedAlbum(const std::string& id, const std::string& name, int pictures,
                       size_t bigBytes) {
    SimAlbum album;
    album.id = id;
    album.name = name;
    album.countText = std::to_string(pictures);
    for (int i = 0; i < pictures; ++i) {
        SimPicture picture;
        picture.id = id + std::to_string(i);
        picture.title = "p" + std::to_string(i + 1);
        // For id "7" the first full-size body is "big70", unless `bigBytes` asks for filler.
        picture.bigBody = bigBytes ? std::string(bigBytes, 'b') : "big" + picture.id;
        picture.smallBody = "small" + picture.id;
        album.pictures.push_back(picture);
    }
    return album;
}

void CliSiteTest::StartSite(SimAccount account) {
    sim.SetAccount("member", std::move(account));
    // A failed start leaves this method only, with `out` still empty.
    ASSERT_NE(sim.Start(0), 0);
    out = Dir() + "out/";
    std::filesystem::create_directories(out);
}

void CliSiteTest::TearDown() {
    sim.Stop();
    SandboxTest::TearDown();
}
