#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "SiteSim.h"
#include "support/CliRunner.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

SimAlbum Album(const std::string& id, const std::string& name, int pictures) {
    SimAlbum a;
    a.id = id;
    a.name = name;
    a.countText = std::to_string(pictures);
    for (int i = 0; i < pictures; ++i) {
        SimPicture p;
        p.id = id + std::to_string(i);
        p.title = "p" + std::to_string(i + 1);
        p.bigBody = "big" + p.id;
        p.smallBody = "small" + p.id;
        a.pictures.push_back(p);
    }
    return a;
}

class CliTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        SimAccount account;
        account.albums = {Album("g1", "春游/2010", 3), Album("g2", "empty", 0),
                          Album("g3", "third", 2)};
        sim.SetAccount("member", account);
        ASSERT_NE(sim.Start(0), 0);
        out = Dir() + "out/";
        fs::create_directories(out);
    }
    void TearDown() override {
        sim.Stop();
        SandboxTest::TearDown();
    }
    // The options every run needs so that nothing depends on a settings file beside the
    // binary: the site, the save directory, the mode and no history.
    std::vector<std::string> Base() {
        return {"--site", sim.HostPort(),      "--out", out, "--mode",
                "direct", "--skip-downloaded", "off",   "-q"};
    }
    CliResult Run(std::vector<std::string> extra) {
        auto args = Base();
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(Dir(), args);
    }

    SiteSim sim;
    std::string out;
};

}  // namespace

TEST_F(CliTest, ListPrintsTheCatalogue) {
    CliResult r = Run({"--list", "member"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\t3\t春游/2010\n2\t0\tempty\n3\t2\tthird\n");
}

TEST_F(CliTest, DownloadsChosenAlbumsAndEndsWithTheSummary) {
    CliResult r = Run({"--albums", "1,3", "member"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LastLine(r.out),
              "done: 2 albums, 5 saved, 0 skipped, 0 failed -> " + out + "member/");
    EXPECT_EQ(ReadWholeFile(out + "member/1)春游2010/2)p2.jpg"), "bigg11");
    EXPECT_TRUE(fs::exists(out + "member/3)third/2)p2.jpg"));
    EXPECT_FALSE(fs::exists(out + "member/2)empty"));

    // A second run with the history on records, a third skips.
    EXPECT_FALSE(fs::exists(Dir() + "VeykaAlbum.dwn"));
    CliResult again = Run({"--albums", "3", "--skip-downloaded", "on", "member"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(fs::exists(Dir() + "VeykaAlbum.dwn"));
    CliResult skip = Run({"--albums", "3", "--skip-downloaded", "on", "member"});
    EXPECT_EQ(LastLine(skip.out),
              "done: 1 albums, 0 saved, 2 skipped, 0 failed -> " + out + "member/");
}

TEST_F(CliTest, ExportWritesAddressesInsteadOfPictures) {
    const std::string file = Dir() + "addresses.txt";
    CliResult r = Run({"--export=" + file, "--albums", "3-3,1", "member"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = ReadWholeFile(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_LT(text.find("/pic/member/1/"), text.find("/pic/member/3/"));  // catalogue order
    EXPECT_FALSE(fs::exists(out + "member"));
    EXPECT_EQ(LastLine(r.out), "done: 2 albums, 5 addresses -> " + file);
}

TEST_F(CliTest, ExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* errContains;
    } cases[] = {
        {{"--albums", "1,x", "member"}, 2, "bad album list"},
        {{"--albums", "4", "member"}, 2, "does not exist"},
        {{"--albums", "3-1", "member"}, 2, "bad album list"},
        {{"--mode", "fast", "member"}, 2, "unknown mode"},
        {{"--bogus", "member"}, 2, "unknown option"},
        {{}, 2, "missing ACCOUNT"},
        {{"nobody"}, 3, "如果未能获取到相册信息"},
        {{"--albums", "2", "member"}, 0, ""},  // an empty album is still reached
        {{"--out", "/nonexistent-veyka/", "member"}, 3, "图片保存目录不存在"},
    };
    for (const auto& c : cases) {
        CliResult r = Run(c.args);
        std::string shown;
        for (auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.errContains), std::string::npos) << shown << "\n" << r.err;
    }
    EXPECT_FALSE(fs::exists("/nonexistent-veyka"));
}

TEST_F(CliTest, FailedPicturesGiveStatusOne) {
    sim.Faults().requireAuth = true;
    CliResult r = Run({"--albums", "3", "member"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(LastLine(r.out),
              "done: 1 albums, 0 saved, 0 skipped, 2 failed -> " + out + "member/");
}

TEST_F(CliTest, InterruptStopsAfterTheCurrentPictureAndPrintsTheSummary) {
    SimAccount account;
    account.albums = {Album("g1", "slow", 40)};
    sim.SetAccount("member", account);
    sim.Faults().delayMs = 50;
    CliResult r =
        RunCli(Dir(), {"--site", sim.HostPort(), "--out", out, "--mode", "direct", "member"},
               [&](pid_t pid) {
                   ASSERT_TRUE(WaitFor([&] { return fs::exists(out + "member/1)slow/2)p2.jpg"); }));
                   kill(pid, SIGINT);
               });
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string last = LastLine(r.out);
    EXPECT_EQ(last.rfind("done: 1 albums, ", 0), 0u) << last;
    size_t saved = 0;
    for (auto& e : fs::directory_iterator(out + "member/1)slow")) saved += e.is_regular_file();
    EXPECT_LT(saved, 40u);
    EXPECT_NE(last.find(std::to_string(saved) + " saved"), std::string::npos) << last;
}
