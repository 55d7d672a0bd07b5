#pragma once

#include <curl/curl.h>

#include <mutex>
#include <vector>

// Every HTTP transfer of the process runs through one libcurl multi handle. Connections
// live in the multi handle, so every caller shares them: kept alive between requests,
// multiplexed over HTTP/2 where the server offers it, and at most kMaxConnectionsPerHost to
// one host however many transfers wait.
//
// At any moment one thread drives the multi handle for everybody: one of the callers
// waiting in Perform, not a thread of its own. A lone caller (a one-at-a-time run) thus
// drives its own transfer without handing it to another thread and back, which on a near
// server costs as much as the transfer; with several callers, the driver hands the multi
// handle to another waiting caller when its own transfer ends.
class TransferScheduler {
public:
    static constexpr long kMaxConnectionsPerHost = 16;

    static TransferScheduler& Instance();

    // Runs a prepared easy handle to its end and returns its result; blocks the calling
    // thread meanwhile. The handle's callbacks may run on any thread that waits in
    // Perform at the time. Called from such a callback, the transfer runs on its own.
    CURLcode Perform(CURL* easy);

private:
    struct Waiter;

    TransferScheduler();
    // Drives the multi handle until `own` has finished; called and returns with `lock` held.
    void Drive(std::unique_lock<std::mutex>& lock, Waiter& own);
    void AddPendingLocked();
    void FinishLocked(Waiter& waiter, CURLcode code);

    CURLM* m_multi = nullptr;
    std::mutex m_mutex;
    std::vector<Waiter*> m_pending;  // handed over, not yet in the multi handle
    std::vector<Waiter*> m_waiting;  // every unfinished transfer, pending or running
    bool m_driven = false;
    bool m_polling = false;  // the driver sleeps in its poll
};
