#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "persistence/HistoryDb.h"
#include "persistence/SqliteStatement.h"

// One row of the history as the viewer shows it: id, url, file, tm.
struct HistoryRow {
    std::string id, url, file, tm;
};

// The download history: a table "downhis" of downloaded picture addresses in an SQLite
// file, opened for the length of a download run.
//
// Every row is committed as it is added, that is once its picture's file is complete: a
// run that ends without closing the store (killed, crashed) keeps the record of every
// picture it left on disk. The file is kept in WAL mode with a busy time-out, so that a
// second program on the same history (the window and the command line, two command lines)
// or a reader holding the file for a while only delays a row. A row that still cannot be
// written is held and tried again at the next insert and at the close, never dropped
// quietly while the store is open.
//
// Living beside a run. The GUI thread opens the store when a download run starts and closes
// it when the run ends; the viewer and the clear command open and close it around their own
// work and may come while a run holds it. Opens are therefore counted: an open of a store
// that is already open only adds to the count, a close only takes one away, and the
// outermost close closes. The viewer and the clear work on the run's connection; a clear
// deletes and compacts at once, and ids start again at 1.
//
// Two threads use the store, one call at a time: the GUI thread (open, close, list, clear)
// and the download worker (lookup, insert). A lock around the connection keeps the
// viewer's or the clear's statements from running at the same moment as the worker's. The
// lookup and the insert stay prepared for as long as the store is open.
//
// Every failure is silent: a store that cannot be opened answers every lookup with false
// (the picture is downloaded) and drops every insert.
class HistoryStore {
public:
    // The schema, run only when the database file did not exist before the open.
    static const char* const kSchema;
    // How long a statement waits for another connection's lock before it gives up.
    static constexpr int kBusyMilliseconds = 5000;

    HistoryStore() = default;
    // Waits for a call in progress, then closes a connection still open. Workers are not
    // waited for at exit, and one that calls afterwards finds a closed store.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    void Open(const std::string& path);
    bool Close();
    bool Contains(const std::string& url);
    void Add(const std::string& url, const std::string& file);
    void Clear(const std::string& path);
    bool List(const std::string& path, std::vector<HistoryRow>& rows);

    bool IsOpen() const;

private:
    void OpenLocked(const std::string& path);
    bool CloseLocked();
    // The statement in `slot`, prepared on first use (the table may have appeared since
    // the open); null while it cannot be prepared.
    SqliteStatement* Prepared(std::unique_ptr<SqliteStatement>& slot, const char* sql);
    bool Insert(const std::string& url, const std::string& file);
    // Writes the held rows in order; stops at the first that still fails.
    void FlushPending();

    mutable std::mutex m_lock;
    HistoryDb m_db;
    int m_opens = 0;  // opens not yet matched by a close
    std::unique_ptr<SqliteStatement> m_lookup;
    std::unique_ptr<SqliteStatement> m_insert;
    std::vector<std::pair<std::string, std::string>> m_pending;  // url, file
};
