#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SiteSim.h"
#include "support/CliRunner.h"
#include "support/CliSite.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

// Ctrl-C and a closed console reach a Windows program through its console, which these
// tests do not drive; signals are what they send.
[[maybe_unused]] constexpr const char* kNoSignals =
    "the run is stopped with a POSIX signal, which Windows programs do not get";

SimAlbum Album(const std::string& id, const std::string& name, int pictures) {
    return NumberedAlbum(id, name, pictures);
}

class CliTest : public CliSiteTest {
protected:
    void SetUp() override {
        CliSiteTest::SetUp();
        SimAccount account;
        account.albums = {Album("g1", "春游/2010", 3), Album("g2", "empty", 0),
                          Album("g3", "third", 2)};
        StartSite(account);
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
    for (const auto& form : std::vector<std::vector<std::string>>{
             {"--export=" + file}, {"--export", file}, {"-e", file}, {"-e" + file}}) {
        SCOPED_TRACE(form[0]);
        fs::remove(file);
        std::vector<std::string> args = form;
        args.insert(args.end(), {"--albums", "3-3,1", "member"});
        CliResult r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string text = ReadWholeFile(file);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
        EXPECT_LT(text.find("/pic/member/1/"), text.find("/pic/member/3/"));  // catalogue order
        EXPECT_FALSE(fs::exists(out + "member"));
        EXPECT_EQ(LastLine(r.out), "done: 2 albums, 5 addresses -> " + file);
    }
}

TEST_F(CliTest, ExportWritesOnlyPlainHttpAddressesOneALine) {
    // Album 3's page: one good address beside addresses that would make lines of their own
    // or that a download manager should never be handed.
    const std::string good = "http://127.0.0.1:1/good.jpg";
    sim.SetRawAnswer(
        "member", "g3", 1,
        R"j({"catalog":[],"list":{"rows":[)j"
        R"j({"id":"1","title":"a","small":"s","big":")j" +
            good +
            R"j("},)j"
            R"j({"id":"2","title":"b","small":"s","big":"http://x.invalid/a\r\nfile:///etc/shadow"},)j"
            R"j({"id":"3","title":"c","small":"s","big":"javascript:alert(1)"},)j"
            R"j({"id":"4","title":"d","small":"s","big":"file:///etc/passwd"},)j"
            R"j({"id":"5","title":"e","small":"s","big":"http://x.invalid/\u001b[2J"}]}})j");
    const std::string file = Dir() + "addresses.txt";
    CliResult r = Run({"-e", file, "--albums", "3", "member"});
    // The export file's lines end as the system's text files do.
#ifdef _WIN32
    EXPECT_EQ(ReadWholeFile(file), good + "\r\n");
#else
    EXPECT_EQ(ReadWholeFile(file), good + "\n");
#endif
    EXPECT_EQ(LastLine(r.out), "done: 1 albums, 1 addresses -> " + file);
    for (const char* left : {"javascript:alert(1)", "file:///etc/passwd"})
        EXPECT_NE(r.err.find(std::string("address): ") + left), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "a line break reached the terminal";
    size_t told = 0;
    for (size_t at = 0; (at = r.err.find("not exported", at)) != std::string::npos; ++at) ++told;
    EXPECT_EQ(told, 4u) << r.err;
}

// A full-size picture the site refuses is no time-out, and a picture that failed says why.
TEST_F(CliTest, FallbackAndFailureTellTheirReason) {
    SimTargetFault missing;
    missing.kind = SimTargetFault::Status;
    missing.status = 404;
    sim.SetTargetFault("/pic/member/3/1/", missing);  // both addresses of album 3's first
    sim.Faults().bigStatus = 404;                     // every other full-size picture
    CliResult r = RunCli(Dir(), {"--site", sim.HostPort(), "--out", out, "--mode", "direct",
                                 "--skip-downloaded", "off", "--albums", "3", "member"});
    sim.Faults().bigStatus = 0;
    sim.ClearTargetFaults();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("veyka-album: small picture saved instead: [third] p2 (the full-size "
                         "picture: HTTP 404 Not Found)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("timed out"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("veyka-album: failed: p1 (http://" + sim.HostPort() +
                         "/pic/member/3/1/b.jpg): HTTP 404 Not Found"),
              std::string::npos)
        << r.err;
}

// A page list that loops back ends at the first page that repeats, and says so: the
// pictures are saved once, not once a page up to the cap.
TEST_F(CliTest, LoopingPageListEndsAndIsTold) {
    SimAccount account;
    account.albums = {Album("g1", "loop", 20)};
    sim.SetAccount("member", account);
    std::string page = R"({"catalog":[],"list":{"rows":[)";
    for (int i = 1; i <= 20; ++i)
        page += std::string(i > 1 ? "," : "") + R"({"id":"x","title":"p","small":"http://)" +
                sim.HostPort() + "/pic/member/1/" + std::to_string(i) +
                R"(/s.jpg","big":"http://)" + sim.HostPort() + "/pic/member/1/" +
                std::to_string(i) + R"(/b.jpg"})";
    page += "]}}";
    for (long n = 2; n <= 6; ++n) sim.SetRawAnswer("member", "g1", n, page);
    CliResult r = Run({"member"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LastLine(r.out),
              "done: 1 albums, 20 saved, 0 skipped, 0 failed -> " + out + "member/");
    EXPECT_NE(r.err.find("album loop: page 2 only repeats earlier pages"), std::string::npos)
        << r.err;
    sim.ClearRawAnswers();
}

// A proxy that cannot be reached is named: the site was never asked.
TEST_F(CliTest, DeadProxyIsNamed) {
#ifdef _WIN32
    GTEST_SKIP() << "the proxy is set in the child's environment by the POSIX runner";
#else
    CliResult r = RunCli(Dir(), {"--site", sim.HostPort(), "--out", out, "member"}, {}, {},
                         {"VEYKA_LANG=en", "http_proxy=http://127.0.0.1:1",
                          "no_proxy=", "NO_PROXY=", "all_proxy=", "ALL_PROXY="});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("the proxy http://127.0.0.1:1 could not be reached"), std::string::npos)
        << r.err;
#endif
}

TEST_F(CliTest, ExportThatCannotBeWrittenSaysWhy) {
    // A folder where the file should be: the open fails.
    CliResult r = Run({"-e", out, "member"});
    EXPECT_EQ(r.status, 1);
#ifdef _WIN32
    // Windows refuses to open a folder as a file for want of the right.
    const std::string reason = "Permission denied";
#else
    const std::string reason = "Is a directory";
#endif
    EXPECT_NE(r.err.find("cannot write " + out + ": " + reason), std::string::npos) << r.err;
    if (fs::exists("/dev/full")) {
        // The writes fail only when the buffer goes to the device.
        CliResult full = Run({"-e", "/dev/full", "member"});
        EXPECT_EQ(full.status, 1);
        EXPECT_NE(full.err.find("cannot write /dev/full: No space left on device"),
                  std::string::npos)
            << full.err;
    }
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
        {{"-e"}, 2, "missing ACCOUNT"},
        {{"-t", "x", "member"}, 2, "--timeout"},
        {{"nobody"}, 3, "nobody: no album information could be fetched"},
        {{"--albums", "2", "member"}, 0, ""},  // an empty album is still reached
        // A missing save folder is made with its parents; one that cannot be made is 5.
        {{"--albums", "3", "--out", out + "new/deeper/", "member"}, 0, ""},
        {{"--out", out + "plain.txt/sub/", "member"}, 5, "plain.txt/sub/' is missing"},
        {{"--out", out + "plain.txt/sub/", "member"}, 5, "-o DIR"},
        {{"-j", "17", "member"}, 2, "--jobs takes a whole number from 1 to 16, not '17'"},
        {{"-j", "1000", "member"}, 2, "from 1 to 16"},
        {{"-j", "0", "member"}, 2, "from 1 to 16"},
        {{"."}, 2, "ACCOUNT '.' is a path"},
        {{".."}, 2, "ACCOUNT '..' is a path"},
        {{"/"}, 2, "ACCOUNT '/' is a path"},
        {{"member", "a/b"}, 2, "ACCOUNT 'a/b' is a path"},
        {{"mem\x1b[2Jber"}, 2, "ACCOUNT holds a control character"},
        {{"--site", "127.0.0.1:1", "member"}, 4, "album site 127.0.0.1:1 could not be reached"},
        {{"--site", "::1:8080", "member"}, 2, "--site takes HOST[:PORT], not '::1:8080'"},
        {{"--site", "127.0.0.1:99999", "member"}, 2, "--site takes HOST[:PORT]"},
        {{"broken"},
         4,
         "the site's answer is not an album catalogue: the answer holds no catalogue"},
        {{"gone"}, 4, "the site's answer is not an album catalogue: HTTP status 503"},
        {{"huge"},
         4,
         "the site's answer is not an album catalogue: the answer is larger than 64 MB"},
        // The album list is checked before the site is asked: a usage error, not status 4.
        {{"--site", "127.0.0.1:1", "--albums", "1,x", "member"}, 2, "bad album list"},
        {{"-t", "0", "--albums", "3", "member"}, 0, ""},  // the default time-out, not none
        {{"-t", "-3", "--albums", "3", "member"}, 0, ""},
    };
    sim.SetRawAnswer("broken", "0", 0, "<html>maintenance</html>");
    sim.SetRawAnswer("gone", "0", 0, "{\"catalog\":[]}", 503);
    WriteWholeFile(out + "plain.txt", "not a folder");
    // Past the limit of a text answer, which no catalogue needs.
    sim.SetRawAnswer("huge", "0", 0, "{\"catalog\":[" + std::string(70 << 20, ' ') + "]}");
    for (const auto& c : cases) {
        CliResult r = Run(c.args);
        std::string shown;
        for (auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.errContains), std::string::npos) << shown << "\n" << r.err;
    }
    EXPECT_TRUE(fs::exists(out + "new/deeper/member/3)third/1)p1.jpg"));
    EXPECT_EQ(ReadWholeFile(out + "plain.txt"), "not a folder");
    // None of the refused accounts wrote into the save folder itself.
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_TRUE(entry.path().filename() == "member" || entry.path().filename() == "new" ||
                    entry.path().filename() == "plain.txt")
            << entry.path();
}

TEST_F(CliTest, FailedPicturesGiveStatusOne) {
    sim.Faults().requireAuth = true;
    CliResult r = Run({"--albums", "3", "member"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(LastLine(r.out),
              "done: 1 albums, 0 saved, 0 skipped, 2 failed -> " + out + "member/");
}

std::vector<fs::path> PartFiles(const std::string& root) {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().find(".part-") != std::string::npos)
            found.push_back(e.path());
    return found;
}

// The first Ctrl-C drops the transfer under way (no partial file, no second try on the
// small picture), prints the summary of what was done and ends with status 130.
TEST_F(CliTest, InterruptDuringTheDownloadStopsAndPrintsTheSummary) {
#ifdef _WIN32
    GTEST_SKIP() << kNoSignals;
#else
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
    EXPECT_EQ(r.status, 130) << r.err;
    const std::string last = LastLine(r.out);
    EXPECT_EQ(last.rfind("done: 1 albums, ", 0), 0u) << last;
    EXPECT_NE(last.find(" 0 failed"), std::string::npos) << last;
    size_t saved = 0;
    for (auto& e : fs::directory_iterator(out + "member/1)slow")) saved += e.is_regular_file();
    EXPECT_LT(saved, 40u);
    EXPECT_NE(last.find(std::to_string(saved) + " saved"), std::string::npos) << last;
    EXPECT_TRUE(PartFiles(out).empty());
#endif
}

// A stop during the catalogue fetch ends the run at once, not when the site answers.
TEST_F(CliTest, InterruptDuringTheCatalogueEndsTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << kNoSignals;
#else
    sim.Faults().delayMs = 60000;
    CliResult r = RunCli(Dir(), {"--site", sim.HostPort(), "--out", out, "member"}, [&](pid_t pid) {
        ASSERT_TRUE(WaitFor([&] { return sim.RequestCount("/?u=member") >= 1; }));
        kill(pid, SIGINT);
    });
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_EQ(LastLine(r.out),
              "done: 0 albums, 0 saved, 0 skipped, 0 failed -> " + out + "member/");
    EXPECT_FALSE(fs::exists(out + "member"));
#endif
}

// With "-t 0" (the default time-out, not none) a stalled server is left by the first
// SIGTERM or SIGHUP, without waiting for it, and no temporary file stays behind: neither
// beside the pictures nor in the cache, however many transfers were under way.
TEST_F(CliTest, TerminateDuringAStalledTransfer) {
#ifdef _WIN32
    GTEST_SKIP() << kNoSignals;
#else
    SimAccount account;
    // More pictures than 16 jobs hold at once, so that some are asked for only after the
    // stall begins and the run is still going when the signal comes.
    account.albums = {Album("g1", "stall", 200)};
    sim.SetAccount("member", account);
    const struct {
        const char* mode;
        int signal;
        const char* jobs;
    } cases[] = {
        {"direct", SIGTERM, "1"},
        {"cached", SIGTERM, "1"},
        {"direct", SIGHUP, "16"},
        {"cached", SIGHUP, "16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + strsignal(c.signal) + " jobs " + c.jobs);
        sim.Faults().delayMs = 100;  // slow enough that the run is still going
        fs::remove_all(out + "member");
        CliResult r = RunCli(
            Dir(),
            {"--site", sim.HostPort(), "--out", out, "--mode", c.mode, "-t", "0", "-j", c.jobs,
             "--skip-downloaded", "off", "member"},
            [&](pid_t pid) {
                ASSERT_TRUE(WaitFor([&] { return fs::exists(out + "member/1)stall/1)p1.jpg"); }));
                sim.Faults().delayMs = 600000;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                kill(pid, c.signal);
            });
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_EQ(LastLine(r.out).rfind("done: 1 albums, ", 0), 0u) << r.out;
        EXPECT_TRUE(PartFiles(out).empty());
        if (fs::exists(Dir() + "tmp/cache")) {
            EXPECT_TRUE(PartFiles(Dir() + "tmp/cache").empty());
        }
    }
    sim.Faults().delayMs = 0;
#endif
}

// A page the site does not give is no silent success: its pictures count as failed, and a
// title with a lone surrogate no longer costs its whole page.
TEST_F(CliTest, UnreadablePagesAreCountedAsFailed) {
    SimAccount account;
    account.albums = {Album("g1", "pages", 45), Album("g2", "odd", 2)};
    sim.SetAccount("member", account);
    sim.SetRawAnswer("member", "g1", 2, "{\"catalog\":[]}", 500);
    sim.SetRawAnswer("member", "g2", 1,
                     R"({"catalog":[],"list":{"rows":[{"id":"1","title":"x\ud800y",)"
                     R"("small":"http://)" +
                         sim.HostPort() + R"(/none","big":"http://)" + sim.HostPort() +
                         R"(/none"}]}})");
    // The same counts when pages and pictures are fetched several at once.
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        CliResult r = Run({"-j", jobs, "member"});
        EXPECT_EQ(r.status, 1) << r.err;
        // 20 pictures of the lost page and the one picture whose addresses lead nowhere.
        EXPECT_EQ(LastLine(r.out),
                  "done: 2 albums, 25 saved, 0 skipped, 21 failed -> " + out + "member/");
        EXPECT_NE(r.err.find("unreadable: album pages, page 2 (20 pictures missing)"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("failed: x\xEF\xBF\xBDy ("), std::string::npos) << r.err;
    }
}

// The catalogue's connections go on to serve the pictures and the albums' second pages: a
// run asks the site for no more connections than its jobs, also for an export. (A server
// with as many workers as the jobs would otherwise leave the extra connection waiting for
// an idle one to close.)
TEST_F(CliTest, ARunOpensNoMoreConnectionsThanItsJobs) {
    SimAccount account;
    for (int i = 1; i <= 12; ++i)
        account.albums.push_back(Album("g" + std::to_string(i), "a" + std::to_string(i), 25));
    sim.SetAccount("member", account);
    for (const char* jobs : {"1", "4"}) {
        for (bool exportOnly : {false, true}) {
            SCOPED_TRACE(std::string("jobs ") + jobs + (exportOnly ? ", export" : ""));
            fs::remove_all(out + "member");
            sim.ResetCounters();
            std::vector<std::string> args{"-j", jobs, "member"};
            if (exportOnly) args.insert(args.begin(), {"--export", Dir() + "addresses.txt"});
            CliResult r = Run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_LE(sim.ConnectionCount(), std::stol(jobs));
        }
    }
}

// Names and titles are the site's words: no control character or escape sequence of
// theirs reaches the terminal, in the catalogue, the status lines or the failures.
TEST_F(CliTest, EscapeSequencesNeverReachTheTerminal) {
    SimAlbum album = Album("g1", "\x1b]0;owned\x07name", 2);
    album.pictures[0].title = "\x1b[2Jclear";
    album.pictures[1].title = "bell\x07\xc2\x9b";
    SimAccount account;
    account.albums = {album};
    sim.SetAccount("member", account);
    sim.Faults().requireAuth = true;  // both pictures fail: the "failed:" lines
    std::vector<std::string> loud = {"--site", sim.HostPort(), "--out", out,
                                     "--mode", "direct",       "-v",    "member"};
    CliResult list = Run({"--list", "member"});
    CliResult run = RunCli(Dir(), loud);
    for (const CliResult* r : {&list, &run}) {
        const std::string all = r->out + r->err;
        EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
        EXPECT_EQ(all.find('\x07'), std::string::npos) << all;
        EXPECT_EQ(all.find("\xc2\x9b"), std::string::npos) << all;
    }
    EXPECT_EQ(list.out, "1\t2\t\\x1b]0;owned\\x07name\n");
    EXPECT_NE(run.err.find("failed: \\x1b[2Jclear ("), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("failed: bell\\x07\\x9b ("), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("album 1/1: \\x1b]0;owned\\x07name"), std::string::npos) << run.err;
}

// Several accounts, from the command line and from an input file: one summary each, and
// the worst status.
TEST_F(CliTest, SeveralAccountsInOneRun) {
    SimAccount other;
    other.albums = {Album("o1", "other", 1)};
    sim.SetAccount("other", other);
    WriteWholeFile(Dir() + "accounts.txt", "# the family\n\n  other  \nnobody\n");
    CliResult r = Run({"--albums", "1", "member", "-i", Dir() + "accounts.txt"});
    EXPECT_EQ(r.status, 3) << "an account without albums is the worst here";
    const std::string expected = "done: 1 albums, 3 saved, 0 skipped, 0 failed -> " + out +
                                 "member/\ndone: 1 albums, 1 saved, 0 skipped, 0 failed -> " + out +
                                 "other/\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(r.err.find("nobody: "), std::string::npos) << r.err;

    sim.Faults().requireAuth = true;
    CliResult failing = Run({"--albums", "1", "nobody", "other"});
    EXPECT_EQ(failing.status, 1) << "failed pictures weigh more than nothing to do";

    const std::string file = Dir() + "all.txt";
    CliResult exported = Run({"-e", file, "--albums", "1", "member", "other"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    const std::string text = ReadWholeFile(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << "the second account adds";

    CliResult missing = Run({"-i", Dir() + "none.txt"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read " + Dir() + "none.txt: No such file"),
              std::string::npos)
        << missing.err;
}

// Two programs on one history at the same time: every picture either saved has its row.
TEST_F(CliTest, TwoRunsShareOneHistory) {
    SimAccount first, second;
    first.albums = {Album("a1", "first", 30)};
    second.albums = {Album("b1", "second", 30)};
    sim.SetAccount("first", first);
    sim.SetAccount("second", second);
    sim.Faults().delayMs = 5;
    ASSERT_EQ(RunCli(Dir(), {"--version"}).status, 0);  // the copy of the program, once
    auto args = [&](const std::string& account) {
        std::vector<std::string> a = Base();
        a[7] = "on";  // --skip-downloaded
        a.push_back(account);
        return a;
    };
    CliResult a, b;
    std::thread one([&] { a = RunCli(Dir(), args("first")); });
    std::thread two([&] { b = RunCli(Dir(), args("second")); });
    one.join();
    two.join();
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    CliResult again = Run({"--skip-downloaded", "on", "first", "second"});
    EXPECT_EQ(again.out, "done: 1 albums, 0 saved, 30 skipped, 0 failed -> " + out +
                             "first/\ndone: 1 albums, 0 saved, 30 skipped, 0 failed -> " + out +
                             "second/\n");
}

#ifndef _WIN32
// Runs `script` with bash, the sandbox's copy of veyka-album as $0 and `args` after it, in
// English; returns the script's exit status (-1 when it did not exit).
int RunScript(const std::string& dir, const std::string& script,
              const std::vector<std::string>& programArgs) {
    const std::string exe = dir + "veyka-album";
    if (!fs::exists(exe)) fs::copy_file(std::string(VEYKA_BIN_DIR) + "/veyka-album", exe);
    std::vector<std::string> args = {"bash", "-c", "export VEYKA_LANG=en; " + script, exe};
    args.insert(args.end(), programArgs.begin(), programArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv("/bin/bash", argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
#endif

// Standard output's reader gone under a run (`| head` that ended): the run stops in
// order and says so with 141; no temporary file stays, and every picture it saved is in the
// history.
TEST_F(CliTest, ClosedOutputStopsTheRunInOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "a pipe's reader going away is a POSIX signal";
#else
    SimAccount account;
    account.albums = {Album("g1", "piped", 120)};
    sim.SetAccount("member", account);
    sim.Faults().pictureDelayMs = 20;
    const std::string errors = Dir() + "piped-err.txt";
    const int status =
        RunScript(Dir(), "\"$0\" \"$@\" 2>\"" + errors + "\" | true; exit ${PIPESTATUS[0]}",
                  {"--site", sim.HostPort(), "--out", out, "--mode", "direct", "-j", "4",
                   "--skip-downloaded", "on", "member"});
    sim.Faults().pictureDelayMs = 0;
    EXPECT_EQ(status, 141) << ReadWholeFile(errors);
    EXPECT_TRUE(PartFiles(out).empty());
    size_t saved = 0;
    for (const auto& e : fs::recursive_directory_iterator(out + "member"))
        if (e.is_regular_file()) ++saved;
    EXPECT_LT(saved, 120u);
    // A rerun skips exactly the pictures the stopped run saved: their rows were written.
    CliResult again = Run({"--skip-downloaded", "on", "member"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(LastLine(again.out), "done: 1 albums, " + std::to_string(120 - saved) + " saved, " +
                                       std::to_string(saved) + " skipped, 0 failed -> " + out +
                                       "member/");
#endif
}

// A picture the disk cannot take says why on its failed: line (a file size limit stands for
// a full disk here).
TEST_F(CliTest, FailedLinesCarryTheDiskFault) {
#ifdef _WIN32
    GTEST_SKIP() << "the file size limit is set with ulimit";
#else
    SimAlbum album = Album("g1", "big", 2);
    for (SimPicture& p : album.pictures) p.bigBody = p.smallBody = std::string(64 * 1024, 'x');
    SimAccount account;
    account.albums = {album};
    sim.SetAccount("member", account);
    const std::string errors = Dir() + "full-err.txt";
    const int status = RunScript(
        Dir(), "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\" >/dev/null 2>\"" + errors + "\"",
        {"--site", sim.HostPort(), "--out", out, "--mode", "direct", "--skip-downloaded", "off",
         "-q", "member"});
    const std::string err = ReadWholeFile(errors);
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(
        err.find("failed: p1 (http://" + sim.HostPort() + "/pic/member/1/1/b.jpg): cannot write "),
        std::string::npos)
        << err;
    EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
#endif
}

// A site whose album pages never end cannot grow the run's memory: each answer past its
// limit is dropped with what it held, under an address-space limit that one such answer
// per album kept would exceed many times over, and every other album is saved.
TEST_F(CliTest, EndlessPagesKeepTheRunWithinItsMemory) {
#ifdef _WIN32
    GTEST_SKIP() << "the memory limit is set with ulimit";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory cannot live under an address-space limit";
#else
    constexpr int kAlbums = 400;
    SimAccount account;
    for (int i = 0; i < kAlbums; ++i)
        account.albums.push_back(Album("f" + std::to_string(i), "a" + std::to_string(i), 1));
    sim.SetAccount("member", account);
    SimTargetFault flood;
    flood.kind = SimTargetFault::Flood;
    flood.bytes = 1L << 30;
    for (int i = 1; i < kAlbums; i += 2)
        sim.SetTargetFault("/?u=member&c=photo&a=getdata&gid=f" + std::to_string(i) + "&", flood);
    const std::string output = Dir() + "flood-out.txt";
    const std::string errors = Dir() + "flood-err.txt";
    const int status = RunScript(
        Dir(), "ulimit -v 1048576; exec \"$0\" \"$@\" >\"" + output + "\" 2>\"" + errors + "\"",
        {"--site", sim.HostPort(), "--out", out, "--mode", "direct", "-j", "16",
         "--skip-downloaded", "off", "-q", "member"});
    sim.ClearTargetFaults();
    EXPECT_EQ(status, 1) << ReadWholeFile(errors).substr(0, 2000);
    EXPECT_EQ(LastLine(ReadWholeFile(output)),
              "done: " + std::to_string(kAlbums) + " albums, " + std::to_string(kAlbums / 2) +
                  " saved, 0 skipped, " + std::to_string(kAlbums / 2) + " failed -> " + out +
                  "member/");
#endif
}

// A long album is not held whole, by a download or an export: the pictures of the pages
// already done are released, so fifteen times the pictures leave the program's peak memory
// nearly where it was (the list's end check keeps a few bytes of each address). Holding the
// album's records would add some 6 MB here. Nor is memory given back and faulted in again
// for every picture (the receive buffer libcurl allocates for each transfer): 0.6 page
// faults a picture did that, one in twenty or fewer is the heap keeping it.
TEST_F(CliTest, ALongAlbumDoesNotGrowTheRunsMemory) {
#ifdef _WIN32
    GTEST_SKIP() << "the program's memory is read from /proc";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer keeps freed memory aside on purpose";
#else
    const std::string list = Dir() + "addresses.txt";
    struct Use {
        long peakKb = 0;
        long faults = 0;
    };
    auto use = [&](int pictures, bool exporting) {
        SimAccount account;
        account.albums = {Album("long", "long", pictures)};
        sim.SetAccount("member", account);
        long peak = 0;
        rusage before{};
        getrusage(RUSAGE_CHILDREN, &before);
        auto args = Base();
        if (exporting) args.insert(args.end(), {"--export", list});
        args.insert(args.end(), {"-j", "16", "member"});
        // Sampled while it runs: getrusage would also count the test's own memory, which
        // the child holds until its exec.
        const CliResult r = RunCli(Dir(), args, [&peak](pid_t pid) {
            const std::string proc = "/proc/" + std::to_string(pid) + "/";
            for (;;) {
                std::error_code gone;
                const fs::path exe = fs::read_symlink(proc + "exe", gone);
                if (gone) break;  // ended
                if (exe.filename() == "veyka-album") {
                    std::ifstream status(proc + "status");
                    for (std::string line; std::getline(status, line);)
                        if (line.rfind("VmHWM:", 0) == 0)
                            peak = std::max(peak, std::stol(line.substr(6)));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        EXPECT_EQ(r.status, 0) << r.err;
        if (exporting) {
            const std::string text = ReadWholeFile(list);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), pictures);
        } else {
            EXPECT_EQ(LastLine(r.out), "done: 1 albums, " + std::to_string(pictures) +
                                           " saved, 0 skipped, 0 failed -> " + out + "member/");
        }
        fs::remove_all(out + "member");
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        return Use{peak, after.ru_minflt - before.ru_minflt};
    };
    for (const bool exporting : {false, true}) {
        SCOPED_TRACE(exporting ? "export" : "download");
        const Use shortAlbum = use(1000, exporting);
        const Use longAlbum = use(15000, exporting);
        ASSERT_GT(shortAlbum.peakKb, 0) << "no sample of the program's memory";
        EXPECT_LT(longAlbum.peakKb - shortAlbum.peakKb, 3072)
            << shortAlbum.peakKb << " KB, then " << longAlbum.peakKb << " KB";
        EXPECT_LT(longAlbum.faults - shortAlbum.faults, 14000 / 20)
            << shortAlbum.faults << " page faults, then " << longAlbum.faults;
    }
#endif
}
