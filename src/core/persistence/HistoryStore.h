#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "persistence/HistoryDb.h"

// One row of the history as the viewer shows it: id, url, file, tm.
struct HistoryRow {
    std::string id, url, file, tm;
};

// The download history: a table "downhis" of downloaded picture addresses in an SQLite
// file, opened for a download run with one transaction that the run's close commits.
//
// Living beside a run. The GUI thread opens the store when a download run starts and closes
// it when the run ends; the viewer and the clear command open and close it around their own
// work and may come while a run holds it. Opens are therefore counted: an open of a store
// that is already open only adds to the count, a close only takes one away, and the
// outermost close commits and closes. So the viewer reads on the run's connection (and sees
// the run's rows not yet committed), and a clear during a run deletes the rows inside the
// run's transaction and leaves the compaction, which SQLite refuses inside a transaction, to
// the run's final close, after its commit. Until then ids already start again at 1, since
// an empty table numbers from 1.
//
// Two threads use the store, one call at a time: the GUI thread (open, close, list, clear)
// and the download worker (lookup, insert). A lock around the connection keeps the
// viewer's or the clear's statements from running at the same moment as the worker's.
//
// Every failure is silent: a store that cannot be opened answers every lookup with false
// (the picture is downloaded) and drops every insert.
class HistoryStore {
public:
    // The schema, run only when the database file did not exist before the open.
    static const char* const kSchema;

    HistoryStore() = default;
    // Waits for a call in progress, then closes a connection still open; its transaction
    // is rolled back as the end of the process would. Workers are not waited for at exit,
    // and one that calls afterwards finds a closed store.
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

    mutable std::mutex m_lock;
    HistoryDb m_db;
    int m_opens = 0;               // opens not yet matched by a close
    bool m_vacuumPending = false;  // a clear came while a transaction was active
};
