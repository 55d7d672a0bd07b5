#pragma once

#include <string>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement, finalised when it goes out of scope. Texts are bound as the bytes
// they are, never pasted into the statement text.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool IsValid() const { return m_stmt != nullptr; }
    // Binds parameter `index` (1-based); false on an invalid statement or a bind failure.
    bool BindText(int index, const std::string& text);
    // SQLITE_ROW, SQLITE_DONE or an error code (SQLITE_MISUSE on an invalid statement).
    int Step();
    // Ready to run again: the last run's step is over and its bindings are cleared.
    void Reset();
    int ColumnCount() const;
    // The column of the current row as text; SQL NULL gives an empty text.
    std::string ColumnText(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
};
