#pragma once

#include <string>

struct sqlite3;

// The one connection of the download history store: a handle, null while closed. Not
// copyable. The destructor closes a connection still open.
class HistoryDb {
public:
    HistoryDb() = default;
    ~HistoryDb();
    HistoryDb(const HistoryDb&) = delete;
    HistoryDb& operator=(const HistoryDb&) = delete;

    // True and nothing else when a handle is already held.
    bool Open(const std::string& path);
    // True on a closed store; on a failed close the handle is kept.
    bool Close();
    // Runs statement text without a row callback; the error text is kept (ErrorText).
    bool Exec(const std::string& statement);
    bool IsOpen() const { return m_db != nullptr; }
    sqlite3* Handle() const { return m_db; }
    // SQLite's words for the last failure of Open or Exec, and its primary result code.
    const std::string& ErrorText() const { return m_error; }
    int ErrorCode() const { return m_errorCode; }

private:
    void KeepError(sqlite3* db, int rc);

    sqlite3* m_db = nullptr;
    std::string m_error;
    int m_errorCode = 0;
};
