// Faults that only a whole process shows: a save directory the process cannot write to,
// and a run killed without warning and then repeated. The real veyka-album runs from a
// copy in the sandbox, so that its history file beside the executable is the test's own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "SiteSim.h"
#include "persistence/AppSettings.h"
#include "platform/AtomicFile.h"
#include "support/CliRunner.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

class RobustnessCliTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        out = Dir() + "out/";
        fs::create_directories(out);
    }
    void TearDown() override {
        sim.Stop();
        SandboxTest::TearDown();
    }

    // One album of `count` pictures "1)p1.jpg", "2)p2.jpg", ... with random bodies.
    void Serve(int count, size_t size) {
        SimAlbum album;
        album.id = "g1";
        album.name = "album";
        album.countText = std::to_string(count);
        for (int i = 0; i < count; ++i) {
            SimPicture p;
            p.id = "p" + std::to_string(i);
            p.title = "p" + std::to_string(i + 1);
            p.bigBody = RandomBytes(size, static_cast<uint32_t>(2 * i + 1));
            p.smallBody = RandomBytes(size / 8, static_cast<uint32_t>(2 * i + 2));
            bodies[std::to_string(i + 1) + ")p" + std::to_string(i + 1) + ".jpg"] = p.bigBody;
            album.pictures.push_back(p);
        }
        SimAccount account;
        account.albums = {album};
        sim.SetAccount("member", account);
        ASSERT_NE(sim.Start(0), 0);
    }

    std::vector<std::string> Args(const std::string& mode, const std::string& skip) {
        return {"--site", sim.HostPort(),      "--out", out,  "--mode", mode, "--timeout",
                "5",      "--skip-downloaded", skip,    "-q", "member"};
    }

    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        if (!fs::exists(out)) return files;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file()) files.push_back(entry.path());
        return files;
    }

    // Every ".jpg" on disk is the server's picture of that name, byte for byte, and every
    // address in the history names such a file. Returns the files that are not pictures
    // (the temporary files of transfers that a kill interrupted).
    std::vector<fs::path> CheckInvariants() {
        std::vector<fs::path> others;
        for (const fs::path& file : Files()) {
            if (file.extension() != ".jpg") {
                others.push_back(file);
                continue;
            }
            auto body = bodies.find(file.filename().string());
            EXPECT_NE(body, bodies.end()) << file;
            if (body != bodies.end()) {
                EXPECT_TRUE(ReadWholeFile(file.string()) == body->second)
                    << "not the server's bytes: " << file;
            }
        }
        AppSettings settings(SandboxFiles());  // the same history as the CLI copy
        std::vector<HistoryRow> rows;
        settings.ListHistory(rows);
        for (const HistoryRow& row : rows) {
            auto body = bodies.find(fs::path(row.file).filename().string());
            EXPECT_NE(body, bodies.end()) << row.file;
            if (body != bodies.end()) {
                EXPECT_TRUE(ReadWholeFile(row.file) == body->second)
                    << "the history names an incomplete file: " << row.file;
            }
        }
        historyRows = rows.size();
        return others;
    }

    SiteSim sim;
    std::string out;
    std::map<std::string, std::string> bodies;  // file name -> big body
    size_t historyRows = 0;
};

// A save folder that takes no file is said at once (status 5, before the site is asked);
// an account folder below it that takes none fails every picture (status 1).
TEST_F(RobustnessCliTest, ReadOnlyFoldersWriteNothing) {
    Serve(3, 4096);
    fs::create_directories(out + "member");
    for (const std::string mode : {"cached", "steady", "direct"}) {
        SCOPED_TRACE(mode);
        CliResult r = RunCli(Dir(), Args(mode, "on"), {}, out);
        if (r.status == kNoReadOnlyMount)
            GTEST_SKIP() << "no mount namespace for a read-only folder";
        EXPECT_EQ(r.status, 5) << r.err;
        EXPECT_NE(r.err.find("save folder '" + out + "' is missing or not writable"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("-o DIR"), std::string::npos) << r.err;

        r = RunCli(Dir(), Args(mode, "on"), {}, out + "member");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(LastLine(r.out),
                  "done: 1 albums, 0 saved, 0 skipped, 3 failed -> " + out + "member/");
        for (int i = 1; i <= 3; ++i)
            EXPECT_NE(r.err.find("failed: p" + std::to_string(i) + " ("), std::string::npos)
                << r.err;
        EXPECT_TRUE(Files().empty());
        CheckInvariants();
        EXPECT_EQ(historyRows, 0u);
    }
}

TEST_F(RobustnessCliTest, SavePathBelowAFileIsAMissingSaveDirectory) {
    Serve(1, 1024);
    WriteWholeFile(Dir() + "plain.txt", "not a folder");
    std::vector<std::string> args = Args("direct", "on");
    args[3] = Dir() + "plain.txt/pictures/";
    CliResult r = RunCli(Dir(), args);
    EXPECT_EQ(r.status, 5) << r.out << r.err;
    EXPECT_NE(r.err.find("plain.txt/pictures/' is missing or not writable"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadWholeFile(Dir() + "plain.txt"), "not a folder");
    EXPECT_EQ(sim.RequestCount("/"), 0) << "nothing asked of the site";
}

// A run killed in the middle leaves only whole pictures, and keeps the rows its history
// had committed (the run commits each row within milliseconds of its picture); the repeated
// run skips those pictures, completes the album, removes the killed run's temporary file,
// and the history then names every picture's file.
TEST_F(RobustnessCliTest, KilledRunLeavesWholePicturesAndTheRepeatCompletes) {
    constexpr int kPictures = 40;
    Serve(kPictures, 256 * 1024);
    sim.Faults().delayMs = 40;  // slow enough that the kill lands mid-album
    CliResult killed = RunCli(Dir(), Args("steady", "on"), [&](pid_t pid) {
        WaitFor([&] {
            int pictures = 0;
            for (const fs::path& f : Files()) pictures += f.extension() == ".jpg";
            AppSettings settings(SandboxFiles());  // reads what the running program has committed
            std::vector<HistoryRow> rows;
            settings.ListHistory(rows);
            return pictures >= 8 && rows.size() >= 8;
        });
        kill(pid, SIGKILL);
    });
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    const auto leftovers = CheckInvariants();
    // A transfer under way when the process died leaves its temporary file, never a
    // ".jpg" (CheckInvariants saw every ".jpg"). At most the one picture in flight.
    EXPECT_LE(leftovers.size(), 1u);
    for (const fs::path& f : leftovers)
        EXPECT_NE(f.filename().string().find(".part-"), std::string::npos) << f;

    // Every picture whose row the killed run committed is skipped by the next run; one it
    // finished in its last moments is downloaded again into the same file.
    const size_t finished = historyRows;
    EXPECT_GE(finished, 8u);
    sim.Faults().delayMs = 0;
    CliResult again = RunCli(Dir(), Args("steady", "on"));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(LastLine(again.out), "done: 1 albums, " + std::to_string(kPictures - finished) +
                                       " saved, " + std::to_string(finished) +
                                       " skipped, 0 failed -> " + out + "member/");
    EXPECT_TRUE(CheckInvariants().empty()) << "the rerun removed what the kill left";
    int pictures = 0;
    for (const fs::path& f : Files()) pictures += f.extension() == ".jpg";
    EXPECT_EQ(pictures, kPictures);
    EXPECT_EQ(historyRows, static_cast<size_t>(kPictures));

    // And a third run finds every picture in the history.
    CliResult third = RunCli(Dir(), Args("steady", "on"));
    EXPECT_EQ(LastLine(third.out), "done: 1 albums, 0 saved, " + std::to_string(kPictures) +
                                       " skipped, 0 failed -> " + out + "member/");
}

// Without numbering a rerun goes on in the folder the killed run left, and the temporary
// files of any other album folder of the account (one the rerun never writes to) go too.
TEST_F(RobustnessCliTest, RerunWithoutNumberingRemovesLeftoversOfEveryAlbumFolder) {
    constexpr int kPictures = 30;
    Serve(kPictures, 256 * 1024);
    sim.Faults().delayMs = 40;
    std::vector<std::string> args = Args("steady", "off");
    args.insert(args.begin(), {"--numbering", "off"});
    CliResult killed = RunCli(Dir(), args, [&](pid_t pid) {
        WaitFor([&] {
            int pictures = 0;
            for (const fs::path& f : Files()) pictures += f.extension() == ".jpg";
            return pictures >= 5;
        });
        kill(pid, SIGKILL);
    });
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    // An album the account no longer shows, with what a killed transfer left in it.
    fs::create_directories(out + "member/old album");
    if (pid_t child = fork(); child == 0) {
        AtomicFile file(out + "member/old album/p1.jpg");
        _exit(file.Open() && file.Write("half", 4) ? 0 : 1);
    } else {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto leftovers = [&] {
        std::vector<fs::path> parts;
        for (const fs::path& f : Files())
            if (f.filename().string().find(".part-") != std::string::npos) parts.push_back(f);
        return parts;
    };
    ASSERT_GE(leftovers().size(), 1u);

    sim.Faults().delayMs = 0;
    CliResult again = RunCli(Dir(), args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    // The rerun finished the album in the killed run's folder: one copy of every picture.
    int albumFolders = 0;
    for (const auto& entry : fs::directory_iterator(out + "member"))
        albumFolders += entry.is_directory() && entry.path().filename() != "old album";
    EXPECT_EQ(albumFolders, 1);
    int pictures = 0;
    for (const fs::path& f : Files()) pictures += f.extension() == ".jpg";
    EXPECT_EQ(pictures, kPictures);
}

// A cached run killed in the middle leaves only whole entries: the cache's thread copies
// each saved picture beside the downloads and renames the copy into place once whole. What
// a kill in mid-copy leaves (a temporary file in the cache's folder of entries under way)
// the next run sweeps, since nobody holds it any more.
// Two processes on one account without numbering write the same names: one folder, every
// picture once, whole and full-size, and no temporary file left.
TEST_F(RobustnessCliTest, TwoProcessesWithoutNumberingLeaveTheTreeOfOneRun) {
    constexpr int kPictures = 40;
    Serve(kPictures, 64 * 1024);
    sim.Faults().delayMs = 10;
    std::vector<std::string> args = Args("direct", "off");
    args.insert(args.begin(), {"--numbering", "off", "-j", "4"});
    // The sandbox's copy of the program is made before the two start: a copy under way
    // would be the other's to run half-written.
    ASSERT_EQ(RunCli(Dir(), {"--version"}).status, 0);
    CliResult first;
    std::thread other([&] { first = RunCli(Dir(), args); });
    CliResult second = RunCli(Dir(), args);
    other.join();
    sim.Faults().delayMs = 0;
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    std::map<std::string, std::string> found;
    for (const fs::path& f : Files())
        found[fs::relative(f, out).generic_string()] = ReadWholeFile(f.string());
    ASSERT_EQ(found.size(), static_cast<size_t>(kPictures));
    for (int i = 1; i <= kPictures; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        const auto it = found.find("member/album/" + name);
        ASSERT_NE(it, found.end()) << name;
        EXPECT_TRUE(it->second == bodies[std::to_string(i) + ")" + name]) << name;
    }
}

TEST_F(RobustnessCliTest, KilledCachedRunLeavesWholeEntriesAndNoTemporaryFileAfterTheNextRun) {
    constexpr int kPictures = 40;
    Serve(kPictures, 64 * 1024);
    const std::string cache = Dir() + "tmp/cache/";
    auto entries = [&] {
        std::vector<fs::path> found;
        if (!fs::exists(cache)) return found;
        for (const auto& e : fs::directory_iterator(cache))
            if (e.path().filename().string().size() == 64) found.push_back(e.path());
        return found;
    };
    auto cacheTemporaries = [&] {
        std::vector<fs::path> found;
        if (!fs::exists(cache)) return found;
        for (const auto& e : fs::recursive_directory_iterator(cache))
            if (e.path().filename().string().find(".part-") != std::string::npos)
                found.push_back(e.path());
        return found;
    };
    std::vector<std::string> args = Args("cached", "off");
    args.insert(args.end() - 1, {"-j", "4"});
    sim.Faults().delayMs = 40;
    CliResult killed = RunCli(Dir(), args, [&](pid_t pid) {
        WaitFor([&] { return entries().size() >= 4; });
        kill(pid, SIGKILL);
    });
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    const std::vector<fs::path> kept = entries();
    ASSERT_GE(kept.size(), 4u);
    std::set<std::string> pictures;
    for (const auto& [name, body] : bodies) pictures.insert(body);
    for (const fs::path& entry : kept) EXPECT_EQ(pictures.count(ReadWholeFile(entry)), 1u) << entry;

    fs::create_directories(cache + "partial");
    WriteWholeFile(cache + "partial/" + std::string(64, 'f') + ".part-abc123", "half a copy");
    sim.Faults().delayMs = 0;
    CliResult again = RunCli(Dir(), args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(CheckInvariants().empty());
    EXPECT_TRUE(cacheTemporaries().empty());
}

}  // namespace
