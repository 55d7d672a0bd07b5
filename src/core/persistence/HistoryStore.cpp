#include "persistence/HistoryStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "persistence/SqliteStatement.h"

const char* const HistoryStore::kSchema =
    "CREATE TABLE downhis (\tid INTEGER PRIMARY KEY,\turl TEXT,\tfile TEXT,\ttm\tTIMESTAMP "
    "DEFAULT CURRENT_TIMESTAMP );create index indexfn on downhis(url);";

HistoryStore::~HistoryStore() {
    std::lock_guard lock(m_lock);
    m_db.Close();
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
    // Outside any transaction, so the table and the index are committed at once.
    if (!existed) m_db.Exec(kSchema);
    m_db.Begin();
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
    m_db.Commit();
    if (m_vacuumPending) {
        m_db.Exec("VACUUM;");
        m_vacuumPending = false;
    }
    return m_db.Close();
}

bool HistoryStore::Contains(const std::string& url) {
    std::lock_guard lock(m_lock);
    SqliteStatement query(m_db.Handle(), "SELECT id FROM downhis WHERE url = ?1 LIMIT 1;");
    return query.BindText(1, url) && query.Step() == SQLITE_ROW;
}

void HistoryStore::Add(const std::string& url, const std::string& file) {
    std::lock_guard lock(m_lock);
    SqliteStatement insert(m_db.Handle(), "INSERT INTO downhis (url, file) VALUES (?1, ?2);");
    if (insert.BindText(1, url) && insert.BindText(2, file)) insert.Step();
}

void HistoryStore::Clear(const std::string& path) {
    std::lock_guard lock(m_lock);
    const bool runHoldsStore = m_opens > 0 && m_db.IsOpen();
    OpenLocked(path);
    if (runHoldsStore) {
        // The run's transaction stays; the rows go with it and the compaction waits for
        // the run's commit.
        if (m_db.Exec("DELETE FROM downhis;")) m_vacuumPending = true;
    } else {
        // End the transaction the open began: SQLite compacts only outside one.
        m_db.Commit();
        m_db.Exec("DELETE FROM downhis;VACUUM;");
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
