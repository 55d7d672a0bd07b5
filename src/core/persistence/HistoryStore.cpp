#include "persistence/HistoryStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

const char* const HistoryStore::kSchema =
    "CREATE TABLE downhis (\tid INTEGER PRIMARY KEY,\turl TEXT,\tfile TEXT,\ttm\tTIMESTAMP "
    "DEFAULT CURRENT_TIMESTAMP );create index indexfn on downhis(url);";

namespace {

constexpr const char* kLookup = "SELECT id FROM downhis WHERE url = ?1 LIMIT 1;";
constexpr const char* kInsert = "INSERT INTO downhis (url, file) VALUES (?1, ?2);";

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
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (!m_db.Open(path)) return;
    sqlite3_busy_timeout(m_db.Handle(), kBusyMilliseconds);
    // Outside any transaction, so the table and the index are committed at once.
    if (!existed) m_db.Exec(kSchema);
    // WAL lets readers and one writer work side by side; it is recorded in the file, so
    // this only costs something the first time. NORMAL keeps each commit off the disk's
    // flush: a killed process still keeps every committed row.
    m_db.Exec("PRAGMA journal_mode=WAL;");
    m_db.Exec("PRAGMA synchronous=NORMAL;");
    m_opens = 1;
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
    FlushPending();
    m_pending.clear();
    // Statements still prepared would keep the connection from closing.
    m_lookup.reset();
    m_insert.reset();
    return m_db.Close();
}

SqliteStatement* HistoryStore::Prepared(std::unique_ptr<SqliteStatement>& slot, const char* sql) {
    if (!m_db.IsOpen()) return nullptr;
    if (!slot || !slot->IsValid()) slot = std::make_unique<SqliteStatement>(m_db.Handle(), sql);
    if (!slot->IsValid()) return nullptr;
    slot->Reset();
    return slot.get();
}

bool HistoryStore::Contains(const std::string& url) {
    std::lock_guard lock(m_lock);
    if (!m_db.IsOpen()) return false;
    // A row held back by a busy file is the run's own record all the same.
    for (const auto& row : m_pending)
        if (row.first == url) return true;
    SqliteStatement* query = Prepared(m_lookup, kLookup);
    const bool found = query && query->BindText(1, url) && query->Step() == SQLITE_ROW;
    if (query) query->Reset();
    return found;
}

void HistoryStore::Add(const std::string& url, const std::string& file) {
    std::lock_guard lock(m_lock);
    if (!m_db.IsOpen()) return;
    FlushPending();
    if (!m_pending.empty() || !Insert(url, file)) m_pending.emplace_back(url, file);
}

bool HistoryStore::Insert(const std::string& url, const std::string& file) {
    SqliteStatement* insert = Prepared(m_insert, kInsert);
    const bool done = insert && insert->BindText(1, url) && insert->BindText(2, file) &&
                      insert->Step() == SQLITE_DONE;
    if (insert) insert->Reset();
    return done;
}

void HistoryStore::FlushPending() {
    size_t written = 0;
    while (written < m_pending.size() &&
           Insert(m_pending[written].first, m_pending[written].second))
        ++written;
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(written));
}

void HistoryStore::Clear(const std::string& path) {
    std::lock_guard lock(m_lock);
    OpenLocked(path);
    // Rows held back belong to the history being cleared.
    m_pending.clear();
    // The prepared statements are reset, so nothing keeps the compaction from running; the
    // checkpoint then hands the freed pages back to the file system at once.
    if (m_db.Exec("DELETE FROM downhis;")) {
        m_db.Exec("VACUUM;");
        m_db.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    CloseLocked();
}

bool HistoryStore::List(const std::string& path, std::vector<HistoryRow>& rows) {
    std::lock_guard lock(m_lock);
    rows.clear();
    OpenLocked(path);
    bool ok = false;
    {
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
