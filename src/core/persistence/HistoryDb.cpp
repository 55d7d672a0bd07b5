#include "persistence/HistoryDb.h"

#include <sqlite3.h>

HistoryDb::~HistoryDb() {
    if (m_db && !Close()) {
        // A statement left unfinalised keeps sqlite3_close from closing; the _v2 form
        // frees the connection as soon as the last one goes.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool HistoryDb::Open(const std::string& path) {
    if (m_db) return true;
    // The path goes to SQLite byte for byte: file names here are the bytes the other
    // parts of the program create files with, whatever the code page.
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(path.c_str(), &db);
    if (rc != SQLITE_OK) {
        KeepError(db, rc);
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    return true;
}

bool HistoryDb::Close() {
    if (!m_db) return true;
    if (sqlite3_close(m_db) != SQLITE_OK) return false;
    m_db = nullptr;
    return true;
}

bool HistoryDb::Exec(const std::string& statement) {
    if (!m_db) return false;
    char* error = nullptr;
    int rc = sqlite3_exec(m_db, statement.c_str(), nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK) KeepError(m_db, rc);
    return rc == SQLITE_OK;
}

void HistoryDb::KeepError(sqlite3* db, int rc) {
    m_errorCode = rc & 0xff;
    // errmsg names the cause more closely than errstr of the code, where a handle exists.
    m_error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}
