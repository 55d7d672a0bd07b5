#pragma once

#include <string>

#include "SiteSim.h"
#include "support/Sandbox.h"

// An album whose pictures are titled "p1", "p2", ... and whose bodies name them
// ("big<id><i>", "small<id><i>"); with `bigBytes`, full-size bodies of that many bytes.
SimAlbum NumberedAlbum(const std::string& id, const std::string& name, int pictures,
                       size_t bigBytes = 0);

// A sandboxed command-line test with a simulator of its own, which serves `account` as
// "member", and an empty save folder `out`.
class CliSiteTest : public SandboxTest {
protected:
    void StartSite(SimAccount account);
    void TearDown() override;

    SiteSim sim;
    std::string out;
};
