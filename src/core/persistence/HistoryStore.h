#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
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

// What the store tells its user about the file: it could not be opened, read or written
// (rows are being lost), or it was damaged and has been replaced by a new, empty one.
struct HistoryProblem {
    enum Kind { NotSaved, MovedAside };
    Kind kind = NotSaved;
    std::string path;     // the history file
    std::string reason;   // SQLite's words, or the system's
    std::string movedTo;  // MovedAside: where the damaged file now lies
};
using HistoryProblemHandler = std::function<void(const HistoryProblem& problem)>;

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
// No failure is silent, and none stops a run. A store that cannot be opened answers every
// lookup with false (the picture is downloaded) and counts every insert as not written; a
// file that is not a database or fails SQLite's quick check is moved aside and a new one
// made. Rows held back by another program's lock wait in memory, and at the end of a run
// Flush waits for that lock for up to kLockPatience. Each of these goes to the problem
// handler, a failure to save once per opening, from the thread of the call that met it
// (never the writer's, which the GUI thread may be waiting for). Rows are inserted only
// where their address is not yet in the table, in the same transaction as that look-up,
// so that two programs downloading the same pictures record each address once.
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
    // Blocks until the rows added so far are committed; while another program's lock
    // holds them back, tries again for up to `patience` and calls `onWaiting` once, when
    // the waiting starts. True when every row is written.
    bool Flush(std::chrono::milliseconds patience, const std::function<void()>& onWaiting = {});
    static constexpr std::chrono::seconds kLockPatience{60};

    // Where the store's problems go; none by default.
    void SetProblemHandler(HistoryProblemHandler handler);
    // Rows added since the last outermost open that never reached the file.
    uint64_t RowsNotWritten() const;

    bool IsOpen() const;

private:
    using Row = std::pair<std::string, std::string>;  // url, file

    // The *Locked operations take m_lock themselves or expect it held (Open, Close); their
    // public forms deliver the problems they met once it is released.
    void OpenLocked(const std::string& path);
    bool CloseLocked();
    void ClearLocked(const std::string& path);
    bool ListLocked(const std::string& path, std::vector<HistoryRow>& rows);
    // The statement in `slot`, prepared on first use (the table may have appeared since
    // the open); null while it cannot be prepared.
    SqliteStatement* Prepared(std::unique_ptr<SqliteStatement>& slot, const char* sql);
    bool HeldLocked(const std::string& url) const;
    // The writer thread: commits the held rows, oldest first, in one transaction.
    void WriteRows();
    // 0 when the rows are committed, else SQLite's primary code, with its words in `why`.
    int CommitRows(const std::vector<Row>& rows, std::string& why);
    void StopWriter();
    // A file that SQLite does not take for a sound database goes to path + ".corrupt-" +
    // the time; true when it was moved (m_db closed on entry and on return).
    bool MoveAsideIfDamaged(const std::string& path);
    // Queues a problem for the next DeliverProblems, under m_rowsLock; a failure to save
    // only once per opening.
    void NoteProblemLocked(HistoryProblem::Kind kind, const std::string& reason,
                           const std::string& movedTo = {});
    bool AllWrittenLocked() const;
    // Hands the queued problems to the handler; called holding none of the store's locks.
    void DeliverProblems();

    // Lock order: m_lock, m_dbLock, m_rowsLock.
    mutable std::mutex m_lock;  // opening and closing, and the open count
    int m_opens = 0;            // opens not yet matched by a close
    std::mutex m_dbLock;        // the connection and its statements
    HistoryDb m_db;
    std::unique_ptr<SqliteStatement> m_lookup;
    std::unique_ptr<SqliteStatement> m_insert;

    // The writer's side, under m_rowsLock. Besides the writer, only a clear changes m_batch,
    // and under m_dbLock too, so the writer reads it while it holds m_dbLock alone.
    mutable std::mutex m_rowsLock;
    std::condition_variable m_rowsChanged;
    std::vector<Row> m_held;   // added, not yet in a commit, or failed
    std::vector<Row> m_batch;  // in the commit under way
    uint64_t m_added = 0;      // rows ever added to m_held
    uint64_t m_tried = 0;      // rows the writer has tried to commit, successfully or not
    bool m_writerRunning = false;
    bool m_stopWriter = false;
    bool m_flushWanted = false;  // somebody waits for the rows: no gathering
    std::thread m_writer;

    // Problems, under m_rowsLock: those not yet handed over, whether this opening has
    // reported a failure to save, the last commit's failure, rows lost since the open.
    std::string m_path;
    std::vector<HistoryProblem> m_problems;
    bool m_notSavedNoted = false;
    bool m_openFailed = false;  // an open that failed: inserts are lost, not ignored
    int m_commitError = 0;      // SQLite's primary code of the last failed commit, or 0
    std::string m_commitErrorText;
    uint64_t m_attempts = 0;  // commits the writer has tried
    uint64_t m_notWritten = 0;
    std::mutex m_handlerLock;
    HistoryProblemHandler m_handler;
};
