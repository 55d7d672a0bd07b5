#include "persistence/HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/FileOps.h"

const char* const HistoryStore::kSchema =
    "CREATE TABLE downhis (\tid INTEGER PRIMARY KEY,\turl TEXT,\tfile TEXT,\ttm\tTIMESTAMP "
    "DEFAULT CURRENT_TIMESTAMP );create index indexfn on downhis(url);";

namespace {

constexpr const char* kLookup = "SELECT id FROM downhis WHERE url = ?1 LIMIT 1;";
// The look-up and the insert are one statement inside the writer's write transaction, so
// that another program recording the same address meanwhile cannot slip in between.
constexpr const char* kInsert =
    "INSERT INTO downhis (url, file) SELECT ?1, ?2 "
    "WHERE NOT EXISTS (SELECT 1 FROM downhis WHERE url = ?1);";

// How long the writer waits for more rows before a commit, and how many it waits for.
constexpr auto kGatherTime = std::chrono::milliseconds(20);
constexpr size_t kGatherRows = 50;
// Between two tries at the end of a run when a lock gave way at once.
constexpr auto kRetryPause = std::chrono::milliseconds(200);

// Another program's lock: waiting may help. Any other failure stays.
bool IsLockCode(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }
bool IsDamageCode(int code) { return code == SQLITE_NOTADB || code == SQLITE_CORRUPT; }

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

bool Exists(const std::string& path) { return fileops::PathExists(path); }

}  // namespace

HistoryStore::~HistoryStore() {
    std::lock_guard lock(m_lock);
    m_opens = 0;
    CloseLocked();
}

void HistoryStore::Open(const std::string& path) {
    {
        std::lock_guard lock(m_lock);
        OpenLocked(path);
    }
    DeliverProblems();
}

void HistoryStore::OpenLocked(const std::string& path) {
    if (m_opens > 0 && m_db.IsOpen()) {
        ++m_opens;
        return;
    }
    {
        std::lock_guard rows(m_rowsLock);
        m_path = path;
        m_notSavedNoted = false;
        m_openFailed = false;
        m_commitError = 0;
        m_commitErrorText.clear();
        m_notWritten = 0;
    }
    {
        std::lock_guard db(m_dbLock);
        bool existed = Exists(path);
        if (existed && MoveAsideIfDamaged(path)) existed = false;
        if (!m_db.Open(path)) {
            std::lock_guard rows(m_rowsLock);
            m_openFailed = true;
            NoteProblemLocked(HistoryProblem::NotSaved, m_db.ErrorText());
            return;
        }
        sqlite3_busy_timeout(m_db.Handle(), kBusyMilliseconds);
        // WAL lets readers and one writer work side by side; it is recorded in the file, so
        // this only costs something the first time. NORMAL keeps each commit off the disk's
        // flush: a killed process still keeps every committed row. Both come before the
        // schema, which a new file would otherwise create with a flush after every step.
        m_db.Exec("PRAGMA journal_mode=WAL;");
        m_db.Exec("PRAGMA synchronous=NORMAL;");
        // Outside any transaction, so the table and the index are committed at once.
        if (!existed && !m_db.Exec(kSchema)) {
            std::lock_guard rows(m_rowsLock);
            NoteProblemLocked(HistoryProblem::NotSaved, m_db.ErrorText());
        }
    }
    m_opens = 1;
    {
        std::lock_guard rows(m_rowsLock);
        m_writerRunning = true;
        m_stopWriter = false;
    }
    m_writer = std::thread([this] { WriteRows(); });
}

bool HistoryStore::MoveAsideIfDamaged(const std::string& path) {
    // A file that cannot be opened at all is the caller's to report.
    if (!m_db.Open(path)) return false;
    sqlite3_busy_timeout(m_db.Handle(), kBusyMilliseconds);
    bool damaged = false;
    std::string reason;
    {
        // quick_check reads every page once: a few milliseconds for a history of
        // thousands of rows, and it finds a damaged page before a look-up trips on it.
        SqliteStatement check(m_db.Handle(), "PRAGMA quick_check;");
        const int rc = check.IsValid() ? check.Step() : SQLITE_ERROR;
        if (rc == SQLITE_ROW) {
            reason = check.ColumnText(0);
            damaged = reason != "ok";
        } else {
            damaged = IsDamageCode(sqlite3_errcode(m_db.Handle()) & 0xff);
            reason = sqlite3_errmsg(m_db.Handle());
        }
    }
    m_db.Close();
    if (!damaged) return false;

    std::string aside = path + ".corrupt-" + TimeStamp();
    for (int n = 2; Exists(aside); ++n)
        aside = path + ".corrupt-" + TimeStamp() + "-" + std::to_string(n);
    if (!fileops::Replace(path, aside)) return false;
    // The journal belongs to the damaged file: left behind, it would be read into the new one.
    fileops::Replace(path + "-wal", aside + "-wal");
    fileops::Remove(path + "-shm");
    std::lock_guard rows(m_rowsLock);
    NoteProblemLocked(HistoryProblem::MovedAside, reason, aside);
    return true;
}

void HistoryStore::NoteProblemLocked(HistoryProblem::Kind kind, const std::string& reason,
                                     const std::string& movedTo) {
    if (kind == HistoryProblem::NotSaved) {
        if (m_notSavedNoted) return;
        m_notSavedNoted = true;
    }
    m_problems.push_back(HistoryProblem{kind, m_path, reason, movedTo});
}

void HistoryStore::DeliverProblems() {
    std::vector<HistoryProblem> problems;
    {
        std::lock_guard rows(m_rowsLock);
        if (m_problems.empty()) return;
        problems.swap(m_problems);
    }
    HistoryProblemHandler handler;
    {
        std::lock_guard lock(m_handlerLock);
        handler = m_handler;
    }
    if (handler)
        for (const HistoryProblem& problem : problems) handler(problem);
}

void HistoryStore::SetProblemHandler(HistoryProblemHandler handler) {
    std::lock_guard lock(m_handlerLock);
    m_handler = std::move(handler);
}

uint64_t HistoryStore::RowsNotWritten() const {
    std::lock_guard rows(m_rowsLock);
    return m_notWritten;
}

bool HistoryStore::Close() {
    bool closed;
    {
        std::lock_guard lock(m_lock);
        closed = CloseLocked();
    }
    DeliverProblems();
    return closed;
}

bool HistoryStore::CloseLocked() {
    if (m_opens > 1) {
        --m_opens;
        return true;
    }
    m_opens = 0;
    StopWriter();
    {
        std::lock_guard rows(m_rowsLock);
        m_openFailed = false;
    }
    std::lock_guard db(m_dbLock);
    // Statements still prepared would keep the connection from closing.
    m_lookup.reset();
    m_insert.reset();
    return m_db.Close();
}

void HistoryStore::StopWriter() {
    if (!m_writer.joinable()) return;
    {
        std::lock_guard rows(m_rowsLock);
        m_stopWriter = true;
    }
    m_rowsChanged.notify_all();
    m_writer.join();
    std::lock_guard rows(m_rowsLock);
    m_writerRunning = false;
    if (!m_held.empty()) {
        // The writer's last try failed too: these rows are lost, and the user is told.
        m_notWritten += m_held.size();
        NoteProblemLocked(
            HistoryProblem::NotSaved,
            m_commitErrorText + " (" + std::to_string(m_held.size()) + " rows not written)");
    }
    m_held.clear();
    m_tried = m_added;
    m_rowsChanged.notify_all();
}

SqliteStatement* HistoryStore::Prepared(std::unique_ptr<SqliteStatement>& slot, const char* sql) {
    if (!m_db.IsOpen()) return nullptr;
    if (!slot || !slot->IsValid()) slot = std::make_unique<SqliteStatement>(m_db.Handle(), sql);
    if (!slot->IsValid()) return nullptr;
    slot->Reset();
    return slot.get();
}

bool HistoryStore::HeldLocked(const std::string& url) const {
    for (const std::vector<Row>* rows : {&m_held, &m_batch})
        for (const Row& row : *rows)
            if (row.first == url) return true;
    return false;
}

bool HistoryStore::Contains(const std::string& url) {
    {
        // A row not yet written is the run's own record all the same. The writer drops a
        // row from here only once it is committed, so the lookup below then finds it.
        std::lock_guard rows(m_rowsLock);
        if (m_writerRunning && HeldLocked(url)) return true;
    }
    bool found = false;
    {
        std::lock_guard db(m_dbLock);
        SqliteStatement* query = Prepared(m_lookup, kLookup);
        const int rc = query && query->BindText(1, url) ? query->Step() : SQLITE_ERROR;
        found = rc == SQLITE_ROW;
        // A closed store answers absent by design; an open one that cannot answer is a
        // history that cannot be read, unless another program's lock only delays it.
        if (m_db.IsOpen() && rc != SQLITE_ROW && rc != SQLITE_DONE &&
            !IsLockCode(sqlite3_errcode(m_db.Handle()) & 0xff)) {
            std::lock_guard rows(m_rowsLock);
            NoteProblemLocked(HistoryProblem::NotSaved, sqlite3_errmsg(m_db.Handle()));
        }
        if (query) query->Reset();
    }
    DeliverProblems();
    return found;
}

void HistoryStore::Add(const std::string& url, const std::string& file) {
    bool wake = false;
    {
        std::lock_guard rows(m_rowsLock);
        if (m_openFailed) ++m_notWritten;
        if (!m_writerRunning || m_stopWriter) return;
        m_held.emplace_back(url, file);
        ++m_added;
        // The writer waits for a first row, then gathers until enough have come: waking
        // it for every row in between would cost a thread switch per picture.
        wake = m_held.size() == 1 || m_held.size() == kGatherRows;
    }
    if (wake) m_rowsChanged.notify_all();
    // What the writer met on the rows before these is told on this thread.
    DeliverProblems();
}

void HistoryStore::WriteRows() {
    for (;;) {
        bool last = false;
        uint64_t upTo = 0;
        {
            std::unique_lock rows(m_rowsLock);
            m_rowsChanged.wait(rows, [&] {
                return m_stopWriter || m_tried < m_added || (m_flushWanted && !m_held.empty());
            });
            m_rowsChanged.wait_for(rows, kGatherTime, [&] {
                return m_stopWriter || m_flushWanted || m_held.size() >= kGatherRows;
            });
            m_flushWanted = false;
            last = m_stopWriter;
            upTo = m_added;
            m_batch.insert(m_batch.end(), std::make_move_iterator(m_held.begin()),
                           std::make_move_iterator(m_held.end()));
            m_held.clear();
        }
        {
            std::lock_guard db(m_dbLock);
            // A clear may have emptied the batch meanwhile: its rows belonged to the history
            // that was cleared.
            std::string why;
            const int error = m_batch.empty() ? 0 : CommitRows(m_batch, why);
            std::lock_guard rows(m_rowsLock);
            // A failed batch is tried again, in its order, before the rows added since.
            if (error != 0) {
                m_held.insert(m_held.begin(), std::make_move_iterator(m_batch.begin()),
                              std::make_move_iterator(m_batch.end()));
                // A lock is waited out; anything else is told at once (by the next caller).
                if (!IsLockCode(error)) NoteProblemLocked(HistoryProblem::NotSaved, why);
            }
            m_commitError = error;
            m_commitErrorText = why;
            ++m_attempts;
            m_batch.clear();
            m_tried = std::max(m_tried, upTo);
        }
        m_rowsChanged.notify_all();
        if (last) return;
    }
}

int HistoryStore::CommitRows(const std::vector<Row>& rows, std::string& why) {
    if (!m_db.IsOpen()) {
        why = "not open";
        return SQLITE_CANTOPEN;
    }
    if (!m_db.Exec("BEGIN IMMEDIATE;")) {
        why = m_db.ErrorText();
        return m_db.ErrorCode();
    }
    SqliteStatement* insert = Prepared(m_insert, kInsert);
    bool done = insert != nullptr;
    for (size_t i = 0; done && i < rows.size(); ++i) {
        done = insert->BindText(1, rows[i].first) && insert->BindText(2, rows[i].second) &&
               insert->Step() == SQLITE_DONE;
        insert->Reset();
    }
    if (done && m_db.Exec("COMMIT;")) return 0;
    // Taken before the rollback, which would put its own outcome in their place.
    int code = done ? m_db.ErrorCode() : sqlite3_errcode(m_db.Handle()) & 0xff;
    why = done ? m_db.ErrorText() : sqlite3_errmsg(m_db.Handle());
    if (code == SQLITE_OK) code = SQLITE_ERROR;
    m_db.Exec("ROLLBACK;");
    return code;
}

void HistoryStore::WaitUntilWritten() {
    std::unique_lock rows(m_rowsLock);
    const uint64_t added = m_added;
    if (m_tried >= added) return;
    m_flushWanted = true;
    m_rowsChanged.notify_all();
    m_rowsChanged.wait(rows, [&] { return !m_writerRunning || m_tried >= added; });
}

bool HistoryStore::AllWrittenLocked() const {
    return m_held.empty() && m_batch.empty() && m_tried >= m_added;
}

bool HistoryStore::Flush(std::chrono::milliseconds patience,
                         const std::function<void()>& onWaiting) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool waiting = false;
    {
        std::unique_lock rows(m_rowsLock);
        for (;;) {
            if (!m_writerRunning) return m_notWritten == 0;
            if (AllWrittenLocked()) break;
            const uint64_t attempts = m_attempts;
            m_flushWanted = true;
            m_rowsChanged.notify_all();
            m_rowsChanged.wait(rows, [&] { return !m_writerRunning || m_attempts > attempts; });
            if (AllWrittenLocked()) break;
            // Written, but more rows came meanwhile: another round.
            if (m_commitError == 0) continue;
            // Only another program's lock gives way by itself, and only so long is waited.
            if (!IsLockCode(m_commitError) || std::chrono::steady_clock::now() >= deadline) {
                NoteProblemLocked(HistoryProblem::NotSaved, m_commitErrorText + " (" +
                                                                std::to_string(m_held.size()) +
                                                                " rows not written)");
                break;
            }
            if (!waiting && onWaiting) {
                rows.unlock();
                onWaiting();
                rows.lock();
            }
            waiting = true;
            m_rowsChanged.wait_for(rows, kRetryPause, [&] { return !m_writerRunning; });
        }
    }
    DeliverProblems();
    std::lock_guard rows(m_rowsLock);
    return AllWrittenLocked();
}

void HistoryStore::ClearLocked(const std::string& path) {
    std::lock_guard lock(m_lock);
    OpenLocked(path);
    {
        std::lock_guard db(m_dbLock);
        {
            // The rows not yet written belong to the history being cleared.
            std::lock_guard rows(m_rowsLock);
            m_held.clear();
            m_batch.clear();
            m_tried = m_added;
        }
        // The prepared statements are reset, so nothing keeps the compaction from running;
        // the checkpoint then hands the freed pages back to the file system at once.
        if (m_db.Exec("DELETE FROM downhis;")) {
            m_db.Exec("VACUUM;");
            m_db.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
        }
    }
    m_rowsChanged.notify_all();
    CloseLocked();
}

void HistoryStore::Clear(const std::string& path) {
    ClearLocked(path);
    DeliverProblems();
}

bool HistoryStore::List(const std::string& path, std::vector<HistoryRow>& rows) {
    const bool ok = ListLocked(path, rows);
    DeliverProblems();
    return ok;
}

bool HistoryStore::ListLocked(const std::string& path, std::vector<HistoryRow>& rows) {
    std::lock_guard lock(m_lock);
    rows.clear();
    OpenLocked(path);
    WaitUntilWritten();
    bool ok = false;
    {
        std::lock_guard db(m_dbLock);
        SqliteStatement select(m_db.Handle(), "SELECT * FROM downhis;");
        if (select.IsValid()) {
            const int columns = select.ColumnCount();
            auto column = [&](int i) { return i < columns ? select.ColumnText(i) : std::string(); };
            int rc;
            while ((rc = select.Step()) == SQLITE_ROW)
                rows.push_back(HistoryRow{column(0), column(1), column(2), column(3)});
            ok = rc == SQLITE_DONE;
            if (!ok) rows.clear();
        }
    }
    CloseLocked();
    return ok;
}

bool HistoryStore::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_db.IsOpen();
}
