/*
 * Owns one prepared SQLite statement; a failed prepare leaves a null handle, which binding,
 * stepping and reading test first, so that they fail or come back empty.
 */
#include "persistence/SqliteStatement.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) {
    if (!db || sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

bool SqliteStatement::BindText(int index, const std::string& text) {
    if (!m_stmt) return false;
    return sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

int SqliteStatement::Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }

void SqliteStatement::Reset() {
    if (!m_stmt) return;
    // sqlite3_reset keeps the bound values, so they have to be cleared separately.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::ColumnCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

std::string SqliteStatement::ColumnText(int column) const {
    if (!m_stmt) return {};
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    if (!text) return {};
    // The length is asked for after the text, since fetching the text may convert the value and
    // change its byte count; with it, embedded zero bytes survive.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
}
