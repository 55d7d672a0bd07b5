// A download history that the command line cannot use: each fault is said on stderr, the
// run saves every picture all the same, and the exit status tells whether rows were lost.
// The real veyka-album runs from a copy in a folder per case, beside its own history.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "CliText.h"
#include "SiteSim.h"
#include "persistence/AppSettings.h"
#include "persistence/HistoryStore.h"
#include "support/CliRunner.h"
#include "support/EngineFixture.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 6;

// A history of `rows` rows with long addresses, spread over many pages.
void MakeHistory(const std::string& path, int rows) {
    HistoryStore store;
    store.Open(path);
    for (int i = 0; i < rows; ++i)
        store.Add("http://old.example/" + std::string(200, 'a') + std::to_string(i), "/old.jpg");
    store.Close();
}

// A connection of another program on the same file.
class Other {
public:
    explicit Other(const std::string& path) { sqlite3_open(path.c_str(), &m_db); }
    ~Other() { sqlite3_close(m_db); }
    Other(const Other&) = delete;
    Other& operator=(const Other&) = delete;
    bool Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == 0; }
    std::string Count(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string result = "<error>";
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};

// A tmpfs of a few pages at `dir`, for as long as the object lives; where the machine does
// not let this process mount one, Mounted() is false.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const std::string& dir) : m_dir(dir) {
        fs::create_directories(dir);
        m_mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallTmpfs() {
        if (m_mounted) ::umount2(m_dir.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    // Takes every free byte that is left.
    void Fill() {
        std::ofstream filler(m_dir + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) filler.flush();
    }

private:
    std::string m_dir;
    bool m_mounted = false;
};

class HistoryFaultsTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        SimAccount account;
        account.albums = {RandomAlbum("g1", "album", kPictures, 8192)};
        sim.SetAccount("member", account);
        ASSERT_NE(sim.Start(0), 0);
    }
    void TearDown() override {
        sim.Stop();
        SandboxTest::TearDown();
    }
    std::vector<std::string> Args(const std::string& out, bool quiet = true) {
        std::vector<std::string> args = {"--site", sim.HostPort(),      "--out", out,     "--mode",
                                         "steady", "--skip-downloaded", "on",    "member"};
        if (quiet) args.insert(args.begin(), "-q");
        return args;
    }
    int PicturesIn(const std::string& dir) {
        int pictures = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            pictures += entry.path().extension() == ".jpg";
        return pictures;
    }

    SiteSim sim;
};

TEST_F(HistoryFaultsTest, EveryFaultIsToldAndNoPictureIsLost) {
    struct Case {
        const char* name;
        // Makes the history of the case's folder; false skips the case with its reason.
        std::function<bool(const std::string& dir, std::string& skip)> prepare;
        int status;
        std::vector<std::string> errContains;  // "<dir>" stands for the case's folder
        size_t rowsAfter;                      // in the history file the program finds next
        std::string readOnly;                  // a folder the run finds read-only
        std::function<void(const std::string& dir)> whileRunning;
    };
    std::unique_ptr<SmallTmpfs> tmpfs;
    std::unique_ptr<Other> holder;
    std::thread releaser;
    const std::string damaged = "was damaged";
    const std::string moved = "moved to <dir>VeykaAlbum.dwn.corrupt-";
    const std::string notSaved = "history not saved: <dir>VeykaAlbum.dwn: ";
    std::vector<Case> cases = {
        {"corrupt",
         [](const std::string& dir, std::string&) {
             WriteWholeFile(dir + "VeykaAlbum.dwn", RandomBytes(50000, 3));
             return true;
         },
         0,
         {damaged, moved, "a new one is made"},
         kPictures,
         "",
         {}},
        {"damaged page",
         [](const std::string& dir, std::string&) {
             MakeHistory(dir + "VeykaAlbum.dwn", 400);
             std::fstream file(dir + "VeykaAlbum.dwn",
                               std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(5 * 4096);
             const std::string page = RandomBytes(4096, 5);
             file.write(page.data(), page.size());
             return true;
         },
         0,
         {damaged, moved},
         kPictures,
         "",
         {}},
        {"read-only",
         [](const std::string& dir, std::string&) {
             fs::create_directories(dir + "ro");
             MakeHistory(dir + "ro/VeykaAlbum.dwn", 3);
             fs::create_symlink(dir + "ro/VeykaAlbum.dwn", dir + "VeykaAlbum.dwn");
             return true;
         },
         1,
         {notSaved},
         3,
         "ro",
         {}},
        {"full disk",
         [&](const std::string& dir, std::string& skip) {
             tmpfs = std::make_unique<SmallTmpfs>(dir + "full");
             if (!tmpfs->Mounted()) {
                 skip = "this process may not mount a tmpfs";
                 return false;
             }
             MakeHistory(dir + "full/VeykaAlbum.dwn", 3);
             fs::create_symlink(dir + "full/VeykaAlbum.dwn", dir + "VeykaAlbum.dwn");
             tmpfs->Fill();
             return true;
         },
         1,
         {notSaved},
         3,
         "",
         {}},
        {"locked at the end of the run",
         [&](const std::string& dir, std::string&) {
             MakeHistory(dir + "VeykaAlbum.dwn", 3);
             holder = std::make_unique<Other>(dir + "VeykaAlbum.dwn");
             return holder->Exec("BEGIN IMMEDIATE;");
         },
         0,
         {},
         3 + kPictures,
         "",
         [&](const std::string& dir) {
             // Let go only once the run has ended its downloads and met the lock there.
             releaser = std::thread([&, dir] {
                 WaitFor([&] { return PicturesIn(dir + "out/") == kPictures; },
                         std::chrono::seconds(60));
                 std::this_thread::sleep_for(std::chrono::seconds(7));
                 holder->Exec("COMMIT;");
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = Dir() + c.name + "/";
        fs::create_directories(dir + "out");
        std::string skip;
        if (!c.prepare(dir, skip)) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << skip << std::endl;
            continue;
        }
        const bool quiet = !c.whileRunning;
        if (c.whileRunning) c.whileRunning(dir);
        CliResult r =
            RunCli(dir, Args(dir + "out/", quiet), {}, c.readOnly.empty() ? "" : dir + c.readOnly);
        if (releaser.joinable()) releaser.join();
        holder.reset();
        if (r.status == kNoReadOnlyMount) {
            std::cout << "[  SKIPPED ] " << c.name << ": no mount namespace" << std::endl;
            continue;
        }

        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(LastLine(r.out), "done: 1 albums, " + std::to_string(kPictures) +
                                       " saved, 0 skipped, 0 failed -> " + dir + "out/member/");
        EXPECT_EQ(PicturesIn(dir + "out/"), kPictures);
        for (std::string part : c.errContains) {
            const size_t at = part.find("<dir>");
            if (at != std::string::npos) part.replace(at, 5, dir);
            EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
        }
        // Said once, whatever failed how often; a wait for the history's lock is news, not
        // a fault.
        const std::string wait =
            std::string("veyka-album: ") + CliText(CLI_HISTORY_WAIT, UiLanguage::English);
        const std::string prefix = "veyka-album: ";
        size_t lines = 0;
        for (size_t at = r.err.find(prefix); at != std::string::npos;
             at = r.err.find(prefix, at + 1))
            if (r.err.compare(at, wait.size(), wait) != 0) ++lines;
        EXPECT_EQ(lines, c.errContains.empty() ? 0u : 1u) << r.err;
        if (c.whileRunning) {
            EXPECT_NE(r.err.find(wait), std::string::npos) << r.err;
        }

        // Read where the file is, with room for the reader's own shared-memory file.
        if (tmpfs) fs::remove(dir + "full/filler");
        {
            Other after(dir + "VeykaAlbum.dwn");
            EXPECT_EQ(after.Count("SELECT count(*) FROM downhis;"), std::to_string(c.rowsAfter));
        }
        tmpfs.reset();
    }
}

// Two runs of the same account on one history at the same time: each picture is saved
// (numbered alike, so into the same files) and its address recorded once.
TEST_F(HistoryFaultsTest, TwoRunsOnOneHistoryRecordEachAddressOnce) {
    sim.Faults().delayMs = 30;  // long enough for the two runs to overlap
    const std::string out = Dir() + "out/";
    fs::create_directories(out);
    // The copy of the program is made once, before the two runs race for it.
    ASSERT_EQ(RunCli(Dir(), {"--version"}).status, 0);
    std::vector<std::string> args = Args(out);
    args.insert(args.begin(), {"--numbering", "on"});
    CliResult first, second;
    std::thread other([&] { first = RunCli(Dir(), args); });
    second = RunCli(Dir(), args);
    other.join();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(PicturesIn(out), kPictures);
    Other history(Dir() + "VeykaAlbum.dwn");
    EXPECT_EQ(history.Count("SELECT count(*) FROM downhis;"), std::to_string(kPictures));
    EXPECT_EQ(history.Count("SELECT count(DISTINCT url) FROM downhis;"), std::to_string(kPictures));
}

}  // namespace
