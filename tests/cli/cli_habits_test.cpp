// What users of other command-line downloaders count on: a reason on every failure line,
// a small picture saved in place of a full-size one named and counted, "-" for the
// standard streams and "--" ending the options, the run's own limits (rate, retries,
// settings file), JSON for scripts, quiet standard output and the system's path limits.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SiteSim.h"
#include "support/CliRunner.h"
#include "support/CliSite.h"
#include "support/Sandbox.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {

SimAlbum Album(const std::string& id, const std::string& name, int pictures, size_t bytes = 0) {
    return NumberedAlbum(id, name, pictures, bytes);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Json::Value ParseJson(const std::string& line) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(line);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << "\n" << line;
    return value;
}

class CliHabitsTest : public CliSiteTest {
protected:
    void SetUp() override {
        CliSiteTest::SetUp();
        SimAccount account;
        account.albums = {Album("g1", "spring", 2), Album("g2", "summer", 1)};
        StartSite(account);
    }
    // Without -q: what a run says at its default verbosity is part of what is checked.
    CliResult Run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--site", sim.HostPort(),      "--out", out, "--mode",
                                         "direct", "--skip-downloaded", "off"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(Dir(), args);
    }
};

// Every line on standard error is a message of the program's, so it says whose.
void ExpectOwnMessages(const std::string& err) {
    for (const std::string& line : Lines(err))
        EXPECT_EQ(line.rfind("veyka-album: ", 0), 0u) << line;
}

}  // namespace

TEST_F(CliHabitsTest, FailureLinesNameTheirCause) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> options;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"not found",
         [&] {
             sim.SetTargetFault("/pic/", {SimTargetFault::Status, 404, -1, 0, -1});
         },
         {},
         "HTTP 404 Not Found"},
        {"credentials asked",
         [&] { sim.Faults().requireAuth = true; },
         {},
         "HTTP 401 Unauthorized"},
        {"server error, not asked again",
         [&] {
             sim.SetTargetFault("/pic/", {SimTargetFault::Status, 503, -1, 0, -1});
         },
         {"--retries", "0"},
         "HTTP 503 Service Unavailable"},
        {"connection refused",
         [&] { sim.SetPictureBase("http://127.0.0.1:1"); },
         {"--retries", "0"},
         "connect"},
        {"time-out",
         [&] { sim.Faults().pictureDelayMs = 4000; },
         {"--timeout", "1"},
         "no data for 1 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-a", "2", "member"});
        const CliResult r = Run(args);
        sim.ClearTargetFaults();
        sim.Faults().requireAuth = false;
        sim.Faults().pictureDelayMs = 0;
        sim.SetPictureBase("");
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string failed = "veyka-album: failed: p1 (";
        const size_t line = r.err.find(failed);
        ASSERT_NE(line, std::string::npos) << r.err;
        const std::string text = r.err.substr(line, r.err.find('\n', line) - line);
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        ExpectOwnMessages(r.err);
        EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    }
}

TEST_F(CliHabitsTest, SmallPictureInPlaceOfAFullSizeOneIsNamedAndCounted) {
    sim.Faults().bigStatus = 404;
    const CliResult r = Run({"-a", "1", "member"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("veyka-album: small picture saved instead: [spring] p1 (the full-size "
                         "picture: HTTP 404 Not Found) -> "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("veyka-album: 2 small pictures were saved in place of full-size ones"),
              std::string::npos)
        << r.err;
    ExpectOwnMessages(r.err);
    // The done: line keeps its form; the small pictures are among the saved.
    EXPECT_EQ(r.out, "done: 1 albums, 2 saved, 0 skipped, 0 failed -> " + out + "member/\n");

    const CliResult json = Run({"-a", "1", "--json", "member"});
    const Json::Value summary = ParseJson(LastLine(json.out));
    EXPECT_EQ(summary["saved"].asInt(), 2);
    EXPECT_EQ(summary["small"].asInt(), 2);
    ASSERT_EQ(summary["small_pictures"].size(), 2u);
    EXPECT_EQ(summary["small_pictures"][0]["reason"].asString(), "HTTP 404 Not Found");
    EXPECT_EQ(summary["small_pictures"][0]["album"].asString(), "spring");
}

TEST_F(CliHabitsTest, StandardOutputCarriesOnlyWhatScriptsRead) {
    // Not a terminal: no progress line and no line per picture; -v adds them on standard
    // error only.
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "-v" : "default");
        const CliResult r = Run(verbose ? std::vector<std::string>{"-v", "member"}
                                        : std::vector<std::string>{"member"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "done: 2 albums, 3 saved, 0 skipped, 0 failed -> " + out + "member/\n");
        EXPECT_EQ(r.err.find('\033'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
        const size_t savedLines =
            r.err.find("veyka-album: saved: [spring] p1 -> " + out + "member/1)spring/1)p1.jpg");
        EXPECT_EQ(savedLines != std::string::npos, verbose) << r.err;
        ExpectOwnMessages(r.err);
    }
    const CliResult again = Run({"-v", "--skip-downloaded", "on", "member"});
    EXPECT_EQ(again.status, 0) << again.err;
    const CliResult skipped = Run({"-v", "--skip-downloaded", "on", "member"});
    EXPECT_NE(skipped.err.find("veyka-album: skipped (downloaded before): [summer] p1"),
              std::string::npos)
        << skipped.err;
}

TEST_F(CliHabitsTest, DashMeansTheStandardStreamsAndDoubleDashEndsTheOptions) {
    // -e -: the addresses, and nothing else, on standard output.
    const CliResult exported = Run({"-e", "-", "member"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    const std::vector<std::string> addresses = Lines(exported.out);
    ASSERT_EQ(addresses.size(), 3u) << exported.out;
    for (const std::string& address : addresses)
        EXPECT_EQ(address.rfind("http://" + sim.HostPort() + "/pic/member/", 0), 0u) << address;
    EXPECT_NE(exported.err.find("veyka-album: done: 2 albums, 3 addresses -> standard output"),
              std::string::npos)
        << exported.err;
    EXPECT_FALSE(fs::exists(Dir() + "-"));

    // --: a word after it is an account even when it looks like an option.
    const CliResult dashed = Run({"--list", "--", "-q"});
    EXPECT_EQ(dashed.status, 3) << dashed.err;
    EXPECT_NE(dashed.err.find("veyka-album: -q: no album information"), std::string::npos)
        << dashed.err;

    const CliResult conflict = Run({"--json", "-e", "-", "member"});
    EXPECT_EQ(conflict.status, 2) << conflict.err;

#ifdef _WIN32
    GTEST_SKIP() << "standard input is fed through a POSIX shell";
#else
    // -i -: the accounts come from standard input.
    const std::string exe = Dir() + "veyka-album";
    ASSERT_EQ(RunCli(Dir(), {"--version"}).status, 0);  // the copy of the program
    const std::string listed = Dir() + "listed.txt";
    const std::string command = "printf '# accounts\\n\\nmember\\n' | VEYKA_LANG=en '" + exe +
                                "' --site " + sim.HostPort() + " --list -i - > '" + listed + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(listed), "1\t2\tspring\n2\t1\tsummer\n");
#endif
}

TEST_F(CliHabitsTest, RetriesSetHowOftenAFailedPictureIsAskedAgain) {
    struct Case {
        std::vector<std::string> options;
        long asked;
    };
    const std::vector<Case> cases = {
        {{"--retries", "0"}, 1}, {{"--retries", "1"}, 2}, {{}, 3}, {{"--retries", "4"}, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // At once: Retry-After: 0.
        sim.SetTargetFault("/pic/member/2/1/b.jpg", {SimTargetFault::Status, 503, 0, 0, -1});
        sim.ResetCounters();
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-a", "2", "member"});
        const CliResult r = Run(args);
        sim.ClearTargetFaults();
        EXPECT_EQ(r.status, 0) << r.err;  // the small picture came instead
        EXPECT_EQ(sim.RequestCount("/pic/member/2/1/b.jpg"), c.asked);
    }
    for (const char* wrong : {"-1", "11", "two", ""}) {
        const CliResult r = Run({"--retries", wrong, "member"});
        EXPECT_EQ(r.status, 2) << wrong;
        EXPECT_NE(r.err.find("--retries takes a whole number from 0 to 10"), std::string::npos)
            << r.err;
    }
}

// The limit holds the run's average: 2 MB at 500k cannot take less than 4 seconds; a run
// without it takes a small part of that on loopback.
TEST_F(CliHabitsTest, LimitRateHoldsTheWholeRunUnderTheLimit) {
    SimAccount account;
    account.albums = {Album("big", "big", 8, 256 * 1024)};
    sim.SetAccount("heavy", account);
    const auto start = std::chrono::steady_clock::now();
    const CliResult r = Run({"-j", "4", "--limit-rate", "500k", "heavy"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "done: 1 albums, 8 saved, 0 skipped, 0 failed -> " + out + "heavy/\n");
    // The bucket starts empty and holds a tenth of a second: at most 50 KB ahead of 4 s.
    EXPECT_GE(seconds, 3.5);

    for (const char* wrong : {"0", "fast", "5x", "-2k"}) {
        const CliResult bad = Run({"--limit-rate", wrong, "heavy"});
        EXPECT_EQ(bad.status, 2) << wrong;
    }
}

TEST_F(CliHabitsTest, ConfigFileOfOnesOwnAndNone) {
    // The program's own settings file says one save folder; a file of the user's another.
    const std::string own = Dir() + "own-folder/";
    const std::string mine = Dir() + "my-folder/";
    fs::create_directories(own);
    fs::create_directories(mine);
    WriteWholeFile(Dir() + "VeykaAlbum.cfg",
                   "[main]\nsavepath=" + own +
                       "\nneedno=1\ndownstyle=2\n[hosts]\nalbumsite=" + sim.HostPort() + "\n");
    const std::string config = Dir() + "mine.cfg";
    WriteWholeFile(config, "[main]\nsavepath=" + mine +
                               "\nneedno=0\ndownstyle=2\n[hosts]\n"
                               "albumsite=" +
                               sim.HostPort() + "\n");

    const CliResult version = RunCli(Dir(), {"--config", config, "--version"});
    EXPECT_EQ(version.out, std::string("veyka-album ") + VEYKA_APP_VERSION +
                               "\nsettings file: " + config + "\n");
    const CliResult ownVersion = RunCli(Dir(), {"--version"});
    const std::string ownLine = Lines(ownVersion.out).back();
    EXPECT_EQ(ownLine.rfind("settings file: ", 0), 0u) << ownLine;
    EXPECT_EQ(ownLine.substr(ownLine.size() - 14), "VeykaAlbum.cfg") << ownLine;

    const CliResult byOwn = RunCli(Dir(), {"-q", "-a", "2", "member"});
    EXPECT_EQ(LastLine(byOwn.out),
              "done: 1 albums, 1 saved, 0 skipped, 0 failed -> " + own + "member/");
    EXPECT_TRUE(fs::exists(own + "member/2)summer/1)p1.jpg"));

    const CliResult byMine = RunCli(Dir(), {"-q", "--config", config, "-a", "2", "member"});
    EXPECT_EQ(LastLine(byMine.out),
              "done: 1 albums, 1 saved, 0 skipped, 0 failed -> " + mine + "member/");
    EXPECT_TRUE(fs::exists(mine + "member/summer/p1.jpg"));  // needno=0 of the file

    // An option still beats the file.
    const std::string third = Dir() + "third/";
    const CliResult byOption = RunCli(
        Dir(), {"-q", "--config", config, "--numbering", "on", "-o", third, "-a", "2", "member"});
    EXPECT_TRUE(fs::exists(third + "member/2)summer/1)p1.jpg")) << byOption.err;

    // No file at all: the defaults, whatever the program's own file says.
    const CliResult none = RunCli(Dir(), {"--no-config", "--version"});
    EXPECT_NE(none.out.find("settings file: none (--no-config)"), std::string::npos) << none.out;
    const std::string fourth = Dir() + "fourth/";
    const CliResult defaults = RunCli(
        Dir(), {"-q", "--no-config", "--site", sim.HostPort(), "-o", fourth, "-a", "2", "member"});
    EXPECT_EQ(defaults.status, 0) << defaults.err;
    EXPECT_TRUE(fs::exists(fourth + "member/2)summer/1)p1.jpg")) << defaults.err;

    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"--config", Dir() + "missing.cfg", "member"},
                                               {"--config", Dir(), "member"},
                                               {"--config", config, "--no-config", "member"}}) {
        const CliResult r = RunCli(Dir(), wrong);
        EXPECT_EQ(r.status, 2) << r.err;
        ExpectOwnMessages(r.err);
    }
}

TEST_F(CliHabitsTest, JsonForScripts) {
    const CliResult list = Run({"--list", "--json", "member"});
    EXPECT_EQ(list.status, 0) << list.err;
    const std::vector<std::string> lines = Lines(list.out);
    ASSERT_EQ(lines.size(), 2u);
    const Json::Value first = ParseJson(lines[0]);
    EXPECT_EQ(first["account"].asString(), "member");
    EXPECT_EQ(first["number"].asInt(), 1);
    EXPECT_EQ(first["count"].asInt(), 2);
    EXPECT_EQ(first["name"].asString(), "spring");
    EXPECT_EQ(ParseJson(lines[1])["name"].asString(), "summer");

    // Every picture not saved, with its album, title, address and reason.
    sim.Faults().requireAuth = true;
    const CliResult run = Run({"--json", "member"});
    sim.Faults().requireAuth = false;
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
    const Json::Value summary = ParseJson(run.out);
    EXPECT_EQ(summary["account"].asString(), "member");
    EXPECT_EQ(summary["albums"].asInt(), 2);
    EXPECT_EQ(summary["saved"].asInt(), 0);
    EXPECT_EQ(summary["failed"].asInt(), 3);
    EXPECT_EQ(summary["folder"].asString(), out + "member/");
    ASSERT_EQ(summary["not_saved"].size(), 3u);
    const Json::Value& picture = summary["not_saved"][2];
    EXPECT_EQ(picture["album"].asString(), "summer");
    EXPECT_EQ(picture["title"].asString(), "p1");
    EXPECT_EQ(picture["address"].asString(), "http://" + sim.HostPort() + "/pic/member/2/1/b.jpg");
    EXPECT_EQ(picture["reason"].asString(), "HTTP 401 Unauthorized");

    const CliResult exported = Run({"--json", "-e", Dir() + "list.txt", "member"});
    const Json::Value done = ParseJson(exported.out);
    EXPECT_EQ(done["addresses"].asInt(), 3);
    EXPECT_EQ(done["file"].asString(), Dir() + "list.txt");
}

// A long save folder keeps whole names where the system takes them: only a name past 255
// bytes or a path past 4,095 is cut.
TEST_F(CliHabitsTest, LongSaveFolderKeepsWholeNames) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps the two-byte code page's path limit";
#else
    std::string folder = Dir();
    while (folder.size() < 255)
        folder += std::string(std::min<size_t>(100, 255 - folder.size()), 'd') + "/";
    fs::create_directories(folder);
    SimAccount account;
    account.albums = {Album("n1", std::string(200, 'a'), 1)};
    account.albums[0].pictures[0].title = std::string(240, 't');
    sim.SetAccount("named", account);
    const CliResult r = RunCli(
        Dir(), {"-q", "--site", sim.HostPort(), "--out", folder, "--mode", "direct", "named"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder + "named/1)" + std::string(200, 'a') + "/1)" +
                           std::string(240, 't') + ".jpg"))
        << r.out;
#endif
}

// A full disk is named on the picture's failed: line (a small file system of its own, in a
// mount namespace, stands for it).
TEST_F(CliHabitsTest, FullDiskIsNamed) {
#ifdef _WIN32
    GTEST_SKIP() << "the small file system is mounted in a Linux mount namespace";
#else
    SimAccount account;
    account.albums = {Album("f1", "full", 4, 64 * 1024)};
    for (SimPicture& picture : account.albums[0].pictures)
        picture.smallBody = std::string(64 * 1024, 's');
    sim.SetAccount("filler", account);
    const std::string exe = Dir() + "veyka-album";
    ASSERT_EQ(RunCli(Dir(), {"--version"}).status, 0);  // the copy of the program
    const std::string disk = Dir() + "disk/";
    fs::create_directories(disk);
    const std::string err = Dir() + "full-err.txt";
    const std::string command =
        "unshare -m sh -c 'mount -t tmpfs -o size=160k none \"" + disk + "\" || exit 99; " +
        "VEYKA_LANG=en \"" + exe + "\" -q --site " + sim.HostPort() + " --out \"" + disk +
        "\" --mode direct --skip-downloaded off filler 2>\"" + err + "\"' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 99)
        GTEST_SKIP() << "no mount namespace for a small file system here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << ReadWholeFile(err);
    const std::string errors = ReadWholeFile(err);
    EXPECT_NE(errors.find(": No space left on device"), std::string::npos) << errors;
    EXPECT_NE(errors.find("veyka-album: failed: p"), std::string::npos) << errors;
#endif
}

// The command line asks for the catalogue once, and for each page of a picture list once:
// no preview look-ups, and the first page a run reads is the one it lists from.
TEST_F(CliHabitsTest, EachRequestIsAskedOnce) {
    SimAccount account;
    // 45 pictures: three pages of the simulator's twenty.
    account.albums = {Album("a1", "one", 45), Album("a2", "two", 3), Album("a3", "three", 1)};
    sim.SetAccount("member", account);
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<long> pages;  // requests of each album's pages 1, 2 and 3
    };
    const std::vector<Case> cases = {
        {"list", {"--list"}, {0, 0, 0}},
        {"chosen albums", {"-a", "2,3", "-j", "4"}, {0, 1, 1}},
        {"export", {"-e", Dir() + "list.txt"}, {3, 1, 1}},
        {"download", {"-j", "16"}, {3, 1, 1}},
    };
    const std::string catalogue = "/?u=member&c=photo&a=getdata&gid=0&";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out + "member");
        sim.ResetCounters();
        std::vector<std::string> args = c.options;
        args.push_back("member");
        const CliResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(sim.RequestCount(catalogue), 1);
        const char* ids[] = {"a1", "a2", "a3"};
        for (size_t album = 0; album < 3; ++album) {
            const std::string prefix =
                std::string("/?u=member&c=photo&a=getdata&gid=") + ids[album] + "&";
            long pages = 0;
            for (int page = 1; page <= 3; ++page) {
                const long asked = sim.RequestCount(
                    prefix + "total=" + std::to_string(account.albums[album].pictures.size()) +
                    "&page=" + std::to_string(page) + "&");
                EXPECT_LE(asked, 1) << ids[album] << " page " << page;
                pages += asked;
            }
            EXPECT_EQ(pages, c.pages[album]) << ids[album];
            // Nothing else was asked of the album's list.
            EXPECT_EQ(sim.RequestCount(prefix), pages) << ids[album];
        }
    }
}
