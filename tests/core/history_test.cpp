#include <sqlite3.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "persistence/AppSettings.h"
#include "platform/AppDir.h"
#include "platform/Services.h"
#include "support/EngineFixture.h"
#include "support/Sandbox.h"

namespace {

// Windows has no fork, which these tests take their second program from.
[[maybe_unused]] constexpr const char* kNoFork =
    "a second program comes from fork, which Windows has not";

// A second connection to the history file: it sees only what the store has committed.
class Peek {
public:
    explicit Peek(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
        }
    }
    ~Peek() { sqlite3_close(m_db); }
    Peek(const Peek&) = delete;
    Peek& operator=(const Peek&) = delete;

    // The first column of the first row as text; "<none>" without a row, "<error>" on failure.
    std::string Text(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return "<error>";
        std::string result = "<none>";
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            auto text = sqlite3_column_text(stmt, 0);
            result = text ? reinterpret_cast<const char*>(text) : "";
        } else if (rc != SQLITE_DONE) {
            result = "<error>";
        }
        sqlite3_finalize(stmt);
        return result;
    }
    bool Exec(const std::string& sql) {
        return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* m_db = nullptr;
};

// What the store told its user.
struct Problems {
    std::mutex mutex;
    std::vector<HistoryProblem> seen;
    HistoryProblemHandler Handler() {
        return [this](const HistoryProblem& problem) {
            std::lock_guard lock(mutex);
            seen.push_back(problem);
        };
    }
};

// Writes `bytes` over the file from `offset` on, as a failing disk would leave a page.
void Overwrite(const std::string& path, std::streamoff offset, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class HistoryTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Constructed after the sandbox exists, so that its files lie there.
        store = std::make_unique<AppSettings>(SandboxFiles());
        store->SetHistoryProblemHandler(problems.Handler());
    }
    void TearDown() override {
        store.reset();
        SandboxTest::TearDown();
    }
    std::string Db() const { return Path("VeykaAlbum.dwn"); }
    std::string CommittedRows() { return Peek(Db()).Text("SELECT count(*) FROM downhis;"); }
    // Rows are committed by the store's writer thread, soon after they are added and
    // without a close; true once another connection sees `count` of them.
    bool CommittedSoon(const std::string& count) {
        return WaitFor([&] { return CommittedRows() == count; });
    }
    std::vector<HistoryRow> List(bool expectOk = true) {
        std::vector<HistoryRow> rows;
        EXPECT_EQ(store->ListHistory(rows), expectOk);
        return rows;
    }
    // One download run that records `count` pictures with long paths, committed.
    void RecordRun(int count, const std::string& prefix) {
        store->OpenHistory();
        for (int i = 0; i < count; ++i)
            store->AddHistory(prefix + std::to_string(i),
                              "/pictures/" + std::string(200, 'f') + std::to_string(i) + ".jpg");
        ASSERT_TRUE(store->CloseHistory());
    }

#ifndef _WIN32
    // Two programs, each with a run of its own that records `rows` addresses; both must
    // end with every row written.
    void RecordInTwoProcesses(int rows, const std::function<std::string(int, int)>& url) {
        std::vector<pid_t> children;
        for (int c = 0; c < 2; ++c) {
            pid_t pid = fork();
            if (pid == 0) {
                AppSettings child(SandboxFiles());
                child.OpenHistory();
                for (int i = 0; i < rows; ++i) child.AddHistory(url(c, i), "/s/x.jpg");
                _exit(child.CloseHistory() && child.HistoryRowsNotWritten() == 0 ? 0 : 1);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
#endif

    std::unique_ptr<AppSettings> store;
    Problems problems;
};

TEST_F(HistoryTest, FirstOpenCreatesTableAndIndexLaterOpensLeaveTheSchema) {
    EXPECT_EQ(store->HistoryPath(), Dir() + "VeykaAlbum.dwn");
    ASSERT_FALSE(std::filesystem::exists(Db()));
    store->OpenHistory();
    EXPECT_TRUE(std::filesystem::exists(Db()));
    {
        Peek peek(Db());
        EXPECT_EQ(peek.Text("SELECT sql FROM sqlite_master WHERE name='downhis';"),
                  "CREATE TABLE downhis (\tid INTEGER PRIMARY KEY,\turl TEXT,\tfile TEXT,"
                  "\ttm\tTIMESTAMP DEFAULT CURRENT_TIMESTAMP )");
        EXPECT_EQ(peek.Text("SELECT tbl_name FROM sqlite_master WHERE name='indexfn';"), "downhis");
    }
    EXPECT_TRUE(store->CloseHistory());

    // An open of an existing file runs no schema statement: a hand-made change stays.
    ASSERT_TRUE(Peek(Db()).Exec("DROP INDEX indexfn;"));
    store->OpenHistory();
    EXPECT_TRUE(store->CloseHistory());
    EXPECT_EQ(Peek(Db()).Text("SELECT count(*) FROM sqlite_master WHERE name='indexfn';"), "0");
}

TEST_F(HistoryTest, AddressesAreBoundNotPasted) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"http://img.example/a'b.jpg", "/save/O'Brien/1.jpg"},
        {"x'); DROP TABLE downhis; --", "/save/'); DELETE FROM downhis; --.jpg"},
        {"http://img.example/%_?*.jpg", "/save/%.jpg"},
        {std::string("\xcf\xe0\xb2\xe1.jpg"), std::string("/\xcf\xe0\xb2\xe1/1.jpg")},
    };
    store->OpenHistory();
    for (const auto& [url, file] : entries) {
        EXPECT_FALSE(store->IsInHistory(url)) << url;
        store->AddHistory(url, file);
        EXPECT_TRUE(store->IsInHistory(url)) << url;
    }
    EXPECT_FALSE(store->IsInHistory("http://img.example/a"));
    EXPECT_FALSE(store->IsInHistory("http://img.example/%"));
    ASSERT_TRUE(store->CloseHistory());

    auto rows = List();
    ASSERT_EQ(rows.size(), entries.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, std::to_string(i + 1));
        EXPECT_EQ(rows[i].url, entries[i].first);
        EXPECT_EQ(rows[i].file, entries[i].second);
        EXPECT_EQ(rows[i].tm.size(), 19u) << rows[i].tm;  // YYYY-MM-DD HH:MM:SS
    }
}

TEST_F(HistoryTest, EveryRowIsCommittedAsItIsAdded) {
    store->OpenHistory();
    EXPECT_FALSE(store->IsInHistory("http://p/1.jpg"));
    store->AddHistory("http://p/1.jpg", "/s/1.jpg");
    EXPECT_TRUE(store->IsInHistory("http://p/1.jpg"));
    EXPECT_TRUE(CommittedSoon("1")) << "another connection sees the row before the close";
    EXPECT_TRUE(store->IsInHistory("http://p/1.jpg")) << "found once written as well";
    store->AddHistory("http://p/2.jpg", "/s/2.jpg");
    EXPECT_TRUE(CommittedSoon("2"));
    EXPECT_EQ(Peek(Db()).Text("PRAGMA journal_mode;"), "wal");
    ASSERT_TRUE(store->CloseHistory());
    EXPECT_EQ(CommittedRows(), "2");

    store->OpenHistory();
    EXPECT_TRUE(store->IsInHistory("http://p/2.jpg")) << "a later run finds it";
    EXPECT_TRUE(store->CloseHistory());
}

// A run that never closes the store (killed, crashed) keeps the record of the pictures it
// finished: they are on disk, and the next run must skip them.
TEST_F(HistoryTest, ProcessEndingDuringARunKeepsItsRows) {
#ifdef _WIN32
    GTEST_SKIP() << kNoFork;
#else
    RecordRun(1, "kept");
    pid_t pid = fork();
    if (pid == 0) {
        AppSettings child(SandboxFiles());
        child.OpenHistory();
        for (int i = 0; i < 20; ++i) child.AddHistory("run" + std::to_string(i), "/s/x.jpg");
        // Ends without a close once the rows are written, as a run killed a moment after
        // its last picture.
        const bool written = WaitFor([&] { return CommittedRows() == "21"; });
        _exit(written && child.IsInHistory("run19") ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child recorded its rows";

    store->OpenHistory();
    EXPECT_TRUE(store->IsInHistory("kept0"));
    EXPECT_TRUE(store->IsInHistory("run0"));
    EXPECT_TRUE(store->IsInHistory("run19"));
    EXPECT_TRUE(store->CloseHistory());
    EXPECT_EQ(CommittedRows(), "21");
#endif
}

// Two programs on one history (the window and the command line, two command lines), each
// with its own run: not one row of either is lost.
TEST_F(HistoryTest, TwoProcessesShareOneHistory) {
#ifdef _WIN32
    GTEST_SKIP() << kNoFork;
#else
    constexpr int kRows = 300;
    RecordRun(1, "before");
    RecordInTwoProcesses(
        kRows, [](int c, int i) { return "p" + std::to_string(c) + "/" + std::to_string(i); });
    EXPECT_EQ(CommittedRows(), std::to_string(2 * kRows + 1));
    EXPECT_EQ(Peek(Db()).Text("SELECT count(DISTINCT url) FROM downhis;"),
              std::to_string(2 * kRows + 1));
#endif
}

// Two programs that download the same pictures at the same time both find an address
// absent before either has written it; the one that writes second must not add it again.
TEST_F(HistoryTest, TwoProcessesRecordingTheSameAddressesWriteEachOnce) {
#ifdef _WIN32
    GTEST_SKIP() << kNoFork;
#else
    constexpr int kRows = 300;
    RecordRun(1, "before");
    RecordInTwoProcesses(kRows, [](int, int i) { return "same/" + std::to_string(i); });
    EXPECT_EQ(CommittedRows(), std::to_string(kRows + 1));
    const std::string schema =
        "CREATE TABLE downhis (\tid INTEGER PRIMARY KEY,\turl TEXT,\tfile TEXT,"
        "\ttm\tTIMESTAMP DEFAULT CURRENT_TIMESTAMP )";
    EXPECT_EQ(Peek(Db()).Text("SELECT sql FROM sqlite_master WHERE name='downhis';"), schema);
#endif
}

// A history that SQLite does not take for a sound database is put aside under a name that
// says so, and the run records into a new one.
TEST_F(HistoryTest, DamagedFileIsMovedAsideAndANewOneMade) {
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const std::vector<Case> cases = {
        {"random bytes", [&] { WriteWholeFile(Db(), RandomBytes(20000, 7)); }},
        {"a damaged page",
         [&] {
             RecordRun(400, "http://p/");
             // Page 1 holds the header and the schema; a page further on, the rows.
             Overwrite(Db(), 3 * 4096, RandomBytes(4096, 9));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : std::filesystem::directory_iterator(Dir()))
            std::filesystem::remove(entry.path());
        c.damage();
        const std::string damaged = ReadWholeFile(Db());
        problems.seen.clear();

        store->OpenHistory();
        EXPECT_FALSE(store->IsInHistory("http://p/1"));
        store->AddHistory("new/1", "/s/1.jpg");
        ASSERT_TRUE(store->CloseHistory());

        ASSERT_EQ(problems.seen.size(), 1u);
        const HistoryProblem& moved = problems.seen[0];
        EXPECT_EQ(moved.kind, HistoryProblem::MovedAside);
        EXPECT_EQ(moved.path, Db());
        EXPECT_EQ(moved.movedTo.rfind(Db() + ".corrupt-", 0), 0u) << moved.movedTo;
        EXPECT_FALSE(moved.reason.empty());
        EXPECT_TRUE(ReadWholeFile(moved.movedTo) == damaged) << "the old file is kept whole";
        EXPECT_EQ(CommittedRows(), "1");
        EXPECT_EQ(store->HistoryRowsNotWritten(), 0u);
    }
}

// A history that cannot be opened loses the run's rows: said once, and counted.
TEST_F(HistoryTest, HistoryThatCannotBeOpenedIsReportedOnceAndItsRowsCounted) {
    AppSettings unopenable(PortableFiles(Dir() + "missing/folder/"));
    unopenable.SetHistoryProblemHandler(problems.Handler());
    unopenable.OpenHistory();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(unopenable.IsInHistory("http://p/" + std::to_string(i)));
        unopenable.AddHistory("http://p/" + std::to_string(i), "/s/x.jpg");
    }
    EXPECT_FALSE(unopenable.FlushHistory(std::chrono::seconds(1)));
    EXPECT_TRUE(unopenable.CloseHistory());
    ASSERT_EQ(problems.seen.size(), 1u);
    EXPECT_EQ(problems.seen[0].kind, HistoryProblem::NotSaved);
    EXPECT_EQ(problems.seen[0].path, Dir() + "missing/folder/VeykaAlbum.dwn");
    EXPECT_EQ(problems.seen[0].reason, "unable to open database file");
    EXPECT_EQ(unopenable.HistoryRowsNotWritten(), 3u);

    // The next opening starts afresh, and a store that was never opened stays quiet.
    AppSettings never(PortableFiles(Dir() + "missing/folder/"));
    never.SetHistoryProblemHandler(problems.Handler());
    never.AddHistory("http://p/9", "/s/9.jpg");
    EXPECT_EQ(never.HistoryRowsNotWritten(), 0u);
    EXPECT_EQ(problems.seen.size(), 1u);
}

// Rows that another program's lock holds back at the end of a run are waited for while
// the lock lasts, within the patience given, and reported when that runs out.
TEST_F(HistoryTest, RowsHeldBackByALockAreWaitedForThenReported) {
    RecordRun(1, "before");
    std::atomic<int> waits{0};
    const auto onWaiting = [&] { ++waits; };
    {
        SCOPED_TRACE("released while waiting");
        Peek other(Db());
        ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE;"));
        store->OpenHistory();
        for (int i = 0; i < 5; ++i) store->AddHistory("late/" + std::to_string(i), "/s");
        std::thread holder([&] {
            WaitFor([&] { return waits > 0; }, std::chrono::seconds(30));
            other.Exec("COMMIT;");
        });
        EXPECT_TRUE(store->FlushHistory(std::chrono::seconds(30), onWaiting));
        holder.join();
        ASSERT_TRUE(store->CloseHistory());
        EXPECT_EQ(CommittedRows(), "6");
        EXPECT_EQ(waits, 1) << "the wait is shown once";
        EXPECT_TRUE(problems.seen.empty());
    }
    {
        SCOPED_TRACE("held beyond the patience");
        Peek other(Db());
        ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE;"));
        store->OpenHistory();
        for (int i = 0; i < 5; ++i) store->AddHistory("lost/" + std::to_string(i), "/s");
        EXPECT_FALSE(store->FlushHistory(std::chrono::milliseconds(0), onWaiting));
        ASSERT_TRUE(store->CloseHistory());
        other.Exec("COMMIT;");
        EXPECT_EQ(CommittedRows(), "6");
        ASSERT_EQ(problems.seen.size(), 1u) << "told once, not again at the close";
        EXPECT_EQ(problems.seen[0].kind, HistoryProblem::NotSaved);
        EXPECT_EQ(problems.seen[0].reason, "database is locked (5 rows not written)");
        EXPECT_EQ(store->HistoryRowsNotWritten(), 5u);
    }
}

// Another program holding the file: a reader in WAL mode never holds the run up, and a
// writer that keeps its lock for a while only delays the rows.
TEST_F(HistoryTest, AnotherConnectionHoldingTheFileLosesNoRow) {
    RecordRun(1, "before");
    int expected = 1;
    for (const char* hold : {"BEGIN; SELECT count(*) FROM downhis;", "BEGIN IMMEDIATE;"}) {
        SCOPED_TRACE(hold);
        Peek other(Db());
        ASSERT_TRUE(other.Exec(hold));
        std::thread holder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            other.Exec("COMMIT;");
        });
        store->OpenHistory();
        for (int i = 0; i < 10; ++i) store->AddHistory(std::string(hold) + std::to_string(i), "/s");
        EXPECT_TRUE(store->IsInHistory(std::string(hold) + "9"));
        holder.join();
        ASSERT_TRUE(store->CloseHistory());
        expected += 10;
        EXPECT_EQ(CommittedRows(), std::to_string(expected));
    }
}

TEST_F(HistoryTest, ClearEmptiesCompactsAndRestartsIds) {
    RecordRun(2000, "http://p/");
    const auto fullSize = std::filesystem::file_size(Db());
    store->ClearHistory();
    EXPECT_EQ(CommittedRows(), "0");
    EXPECT_LT(std::filesystem::file_size(Db()), fullSize / 10);
    EXPECT_FALSE(store->IsInHistory("http://p/1")) << "closed again after the clear";

    RecordRun(1, "again");
    auto rows = List();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "1");
    EXPECT_EQ(rows[0].url, "again0");
}

TEST_F(HistoryTest, ListOnEmptyTableSucceedsAndOnMissingTableFails) {
    store->OpenHistory();
    ASSERT_TRUE(store->CloseHistory());
    EXPECT_TRUE(List(true).empty());

    // An empty file: nothing creates the table, so every operation fails quietly.
    ASSERT_TRUE(std::filesystem::remove(Db()));
    WriteWholeFile(Db(), "");
    EXPECT_TRUE(List(false).empty());
    store->OpenHistory();
    EXPECT_FALSE(store->IsInHistory("http://p/1.jpg"));
    store->AddHistory("http://p/1.jpg", "/s/1.jpg");
    EXPECT_TRUE(store->CloseHistory());
    EXPECT_EQ(Peek(Db()).Text("SELECT count(*) FROM sqlite_master;"), "0");
}

TEST_F(HistoryTest, ClosedStoreAnswersAbsentAndIgnoresInserts) {
    // dupfilter switched on during a run that started without it: the store was never
    // opened, yet the engine asks and records.
    EXPECT_FALSE(store->IsInHistory("http://p/1.jpg"));
    store->AddHistory("http://p/1.jpg", "/s/1.jpg");
    EXPECT_TRUE(store->CloseHistory());
    EXPECT_FALSE(std::filesystem::exists(Db()));

    // A store that cannot be opened stays closed.
    EXPECT_TRUE(problems.seen.empty());
    AppSettings unopenable(PortableFiles(Dir() + "missing/folder/"));
    unopenable.OpenHistory();
    EXPECT_FALSE(unopenable.IsInHistory("http://p/1.jpg"));
    unopenable.AddHistory("http://p/1.jpg", "/s/1.jpg");
    std::vector<HistoryRow> rows;
    EXPECT_FALSE(unopenable.ListHistory(rows));
    EXPECT_TRUE(rows.empty());
    unopenable.ClearHistory();
    EXPECT_TRUE(unopenable.CloseHistory());
}

TEST_F(HistoryTest, ViewerAndClearDuringARunKeepTheRunWorking) {
    RecordRun(2000, "old");
    const auto fullSize = std::filesystem::file_size(Db());

    store->OpenHistory();  // the download run
    store->AddHistory("run/a", "/s/a.jpg");
    store->AddHistory("run/b", "/s/b.jpg");
    EXPECT_EQ(List().size(), 2002u);
    EXPECT_TRUE(store->IsInHistory("run/a")) << "the run's connection is still open";

    store->ClearHistory();
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(CommittedRows(), "0") << "the clear holds at once";
    EXPECT_LT(std::filesystem::file_size(Db()), fullSize / 10) << "compacted at once";
    EXPECT_FALSE(store->IsInHistory("run/a"));
    EXPECT_FALSE(store->IsInHistory("old1"));
    store->AddHistory("run/c", "/s/c.jpg");
    EXPECT_TRUE(store->IsInHistory("run/c"));
    EXPECT_TRUE(CommittedSoon("1"));

    ASSERT_TRUE(store->CloseHistory());
    EXPECT_EQ(Peek(Db()).Text("SELECT id || ' ' || url FROM downhis;"), "1 run/c");
    EXPECT_EQ(Peek(Db()).Text("PRAGMA freelist_count;"), "0");
    EXPECT_TRUE(List().size() == 1u);
}

TEST_F(HistoryTest, ViewerOnTheGuiThreadWhileTheWorkerRecords) {
    constexpr int kPictures = 400;
    store->OpenHistory();
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread worker([&] {
        for (int i = 0; i < kPictures; ++i) {
            std::string url = "http://p/" + std::to_string(i) + ".jpg";
            if (store->IsInHistory(url)) ++misses;
            store->AddHistory(url, "/s/" + std::to_string(i) + ".jpg");
            if (!store->IsInHistory(url)) ++misses;
        }
        done = true;
    });
    size_t lastCount = 0;
    int failedLists = 0, shrinkingLists = 0;
    while (!done) {
        std::vector<HistoryRow> rows;
        if (!store->ListHistory(rows)) ++failedLists;
        if (rows.size() < lastCount) ++shrinkingLists;
        lastCount = rows.size();
    }
    worker.join();
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(failedLists, 0);
    EXPECT_EQ(shrinkingLists, 0);
    ASSERT_TRUE(store->CloseHistory());
    EXPECT_EQ(CommittedRows(), std::to_string(kPictures));
}

}  // namespace
