#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
// Every row is committed within milliseconds of being added, once its picture's file is
// complete: a run that ends without closing the store (killed, crashed) keeps the record of
// every picture it left on disk. A commit costs about as much as a whole small picture's
// download from a near server, so it runs on a writer thread of the store's own while the
// download goes on, and takes every row added in the meantime along (the writer gathers rows
// for up to 20 ms or 50 rows). Until its commit a row is held in memory, where lookups see
// it. The file is kept in WAL mode with a busy time-out, so that a second program on the
// same history (the window and the command line, two command lines) or a reader holding the
// file for a while only delays a row. A row that still cannot be written is held and tried
// again with the next rows and at the close, never dropped quietly while the store is open.
//
// Living beside a run. The GUI thread opens the store when a download run starts and closes
// it when the run ends; the viewer and the clear command open and close it around their own
// work and may come while a run holds it. Opens are therefore counted: an open of a store
// that is already open only adds to the count, a close only takes one away, and the
// outermost close closes. The viewer and the clear work on the run's connection; a clear
// deletes and compacts at once, and ids start again at 1.
//
// Three threads use the store: the GUI thread (open, close, list, clear), the download worker
// (lookup, insert) and the writer. A lock around the one connection keeps their statements
// from running at the same moment. The viewer first waits for the rows already added to be
// written; a clear drops them with the rest. The lookup and the insert stay prepared for as
// long as the store is open.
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
    // Blocks until the rows added so far are committed or have failed once.
    void WaitUntilWritten();

    bool IsOpen() const;

private:
    using Row = std::pair<std::string, std::string>;  // url, file

    void OpenLocked(const std::string& path);
    bool CloseLocked();
    // The statement in `slot`, prepared on first use (the table may have appeared since
    // the open); null while it cannot be prepared.
    SqliteStatement* Prepared(std::unique_ptr<SqliteStatement>& slot, const char* sql);
    bool HeldLocked(const std::string& url) const;
    // The writer thread: commits the held rows, oldest first, in one transaction.
    void WriteRows();
    bool CommitRows(const std::vector<Row>& rows);
    void StopWriter();

    // Lock order: m_lock, m_dbLock, m_rowsLock.
    mutable std::mutex m_lock;  // opening and closing, and the open count
    int m_opens = 0;            // opens not yet matched by a close
    std::mutex m_dbLock;        // the connection and its statements
    HistoryDb m_db;
    std::unique_ptr<SqliteStatement> m_lookup;
    std::unique_ptr<SqliteStatement> m_insert;

    // The writer's side, under m_rowsLock. Besides the writer, only a clear changes m_batch,
    // and under m_dbLock too, so the writer reads it while it holds m_dbLock alone.
    std::mutex m_rowsLock;
    std::condition_variable m_rowsChanged;
    std::vector<Row> m_held;   // added, not yet in a commit, or failed
    std::vector<Row> m_batch;  // in the commit under way
    uint64_t m_added = 0;      // rows ever added to m_held
    uint64_t m_tried = 0;      // rows the writer has tried to commit, successfully or not
    bool m_writerRunning = false;
    bool m_stopWriter = false;
    bool m_flushWanted = false;  // somebody waits for the rows: no gathering
    std::thread m_writer;
};
