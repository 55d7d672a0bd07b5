#include "persistence/HistoryStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

const char* const HistoryStore::kSchema =
    "CREATE TABLE downhis (\tid INTEGER PRIMARY KEY,\turl TEXT,\tfile TEXT,\ttm\tTIMESTAMP "
    "DEFAULT CURRENT_TIMESTAMP );create index indexfn on downhis(url);";

namespace {

constexpr const char* kLookup = "SELECT id FROM downhis WHERE url = ?1 LIMIT 1;";
constexpr const char* kInsert = "INSERT INTO downhis (url, file) VALUES (?1, ?2);";

// How long the writer waits for more rows before a commit, and how many it waits for.
constexpr auto kGatherTime = std::chrono::milliseconds(20);
constexpr size_t kGatherRows = 50;

}  // namespace

HistoryStore::~HistoryStore() {
    std::lock_guard lock(m_lock);
    m_opens = 0;
    CloseLocked();
}

void HistoryStore::Open(const std::string& path) {
    std::lock_guard lock(m_lock);
    OpenLocked(path);
}

void HistoryStore::OpenLocked(const std::string& path) {
    if (m_opens > 0 && m_db.IsOpen()) {
        ++m_opens;
        return;
    }
    {
        std::lock_guard db(m_dbLock);
        struct stat st {};
        const bool existed = ::stat(path.c_str(), &st) == 0;
        if (!m_db.Open(path)) return;
        sqlite3_busy_timeout(m_db.Handle(), kBusyMilliseconds);
        // WAL lets readers and one writer work side by side; it is recorded in the file, so
        // this only costs something the first time. NORMAL keeps each commit off the disk's
        // flush: a killed process still keeps every committed row. Both come before the
        // schema, which a new file would otherwise create with a flush after every step.
        m_db.Exec("PRAGMA journal_mode=WAL;");
        m_db.Exec("PRAGMA synchronous=NORMAL;");
        // Outside any transaction, so the table and the index are committed at once.
        if (!existed) m_db.Exec(kSchema);
    }
    m_opens = 1;
    {
        std::lock_guard rows(m_rowsLock);
        m_writerRunning = true;
        m_stopWriter = false;
    }
    m_writer = std::thread([this] { WriteRows(); });
}

bool HistoryStore::Close() {
    std::lock_guard lock(m_lock);
    return CloseLocked();
}

bool HistoryStore::CloseLocked() {
    if (m_opens > 1) {
        --m_opens;
        return true;
    }
    m_opens = 0;
    StopWriter();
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
    std::lock_guard db(m_dbLock);
    SqliteStatement* query = Prepared(m_lookup, kLookup);
    const bool found = query && query->BindText(1, url) && query->Step() == SQLITE_ROW;
    if (query) query->Reset();
    return found;
}

void HistoryStore::Add(const std::string& url, const std::string& file) {
    bool wake = false;
    {
        std::lock_guard rows(m_rowsLock);
        if (!m_writerRunning || m_stopWriter) return;
        m_held.emplace_back(url, file);
        ++m_added;
        // The writer waits for a first row, then gathers until enough have come: waking
        // it for every row in between would cost a thread switch per picture.
        wake = m_held.size() == 1 || m_held.size() == kGatherRows;
    }
    if (wake) m_rowsChanged.notify_all();
}

void HistoryStore::WriteRows() {
    for (;;) {
        bool last = false;
        uint64_t upTo = 0;
        {
            std::unique_lock rows(m_rowsLock);
            m_rowsChanged.wait(rows, [&] { return m_stopWriter || m_tried < m_added; });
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
            const bool written = m_batch.empty() || CommitRows(m_batch);
            std::lock_guard rows(m_rowsLock);
            // A failed batch is tried again, in its order, before the rows added since.
            if (!written)
                m_held.insert(m_held.begin(), std::make_move_iterator(m_batch.begin()),
                              std::make_move_iterator(m_batch.end()));
            m_batch.clear();
            m_tried = std::max(m_tried, upTo);
        }
        m_rowsChanged.notify_all();
        if (last) return;
    }
}

bool HistoryStore::CommitRows(const std::vector<Row>& rows) {
    if (!m_db.Exec("BEGIN IMMEDIATE;")) return false;
    SqliteStatement* insert = Prepared(m_insert, kInsert);
    bool done = insert != nullptr;
    for (size_t i = 0; done && i < rows.size(); ++i) {
        done = insert->BindText(1, rows[i].first) && insert->BindText(2, rows[i].second) &&
               insert->Step() == SQLITE_DONE;
        insert->Reset();
    }
    if (done && m_db.Exec("COMMIT;")) return true;
    m_db.Exec("ROLLBACK;");
    return false;
}

void HistoryStore::WaitUntilWritten() {
    std::unique_lock rows(m_rowsLock);
    const uint64_t added = m_added;
    if (m_tried >= added) return;
    m_flushWanted = true;
    m_rowsChanged.notify_all();
    m_rowsChanged.wait(rows, [&] { return !m_writerRunning || m_tried >= added; });
}

void HistoryStore::Clear(const std::string& path) {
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

bool HistoryStore::List(const std::string& path, std::vector<HistoryRow>& rows) {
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
