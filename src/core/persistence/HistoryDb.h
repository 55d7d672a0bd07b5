#pragma once

#include <string>

struct sqlite3;

// The one connection of the download history store. Not copyable.
class HistoryDb {
public:
    HistoryDb() = default;
    ~HistoryDb();
    HistoryDb(const HistoryDb&) = delete;
    HistoryDb& operator=(const HistoryDb&) = delete;

    bool Open(const std::string& path);
    bool Close();
    bool Exec(const std::string& statement);
    bool Begin();
    bool Commit();
    bool IsOpen() const { return m_db != nullptr; }
    sqlite3* Handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};
