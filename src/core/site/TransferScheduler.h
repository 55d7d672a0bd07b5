#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The one thread that drives every HTTP transfer of the process through one libcurl multi
// handle. Connections live in the multi handle, so every caller shares them: kept alive
// between requests, multiplexed over HTTP/2 where the server offers it, and at most
// kMaxConnectionsPerHost to one host however many transfers wait.
class TransferScheduler {
public:
    static constexpr long kMaxConnectionsPerHost = 16;

    static TransferScheduler& Instance();

    // Runs a prepared easy handle to its end and returns its result; blocks the calling
    // thread meanwhile. The handle's callbacks run on the scheduler thread. Called on the
    // scheduler thread itself (from a callback), the transfer runs on its own there.
    CURLcode Perform(CURL* easy);

private:
    struct Waiter;

    TransferScheduler();
    void Loop();
    void AddPendingLocked();

    CURLM* m_multi = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<Waiter*> m_pending;
    std::thread::id m_threadId;
};
