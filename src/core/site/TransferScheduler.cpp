#include "site/TransferScheduler.h"

#include <algorithm>
#include <condition_variable>

namespace {

// The longest the driver sleeps in its poll; libcurl's own timers wake it earlier.
constexpr int kIdlePollMs = 1000;

std::once_flag g_globalInit;

// Whether this thread drives the multi handle at the moment (and so cannot wait for it).
thread_local bool t_driving = false;

}  // namespace

struct TransferScheduler::Waiter {
    CURL* easy = nullptr;
    CURLcode code = CURLE_OK;
    bool finished = false;
    // Told when the transfer has finished, or when the multi handle needs a new driver.
    std::condition_variable wake;
};

TransferScheduler& TransferScheduler::Instance() {
    // Never destroyed: callers on other threads may still be waiting when the process ends.
    static TransferScheduler* scheduler = new TransferScheduler();
    return *scheduler;
}

TransferScheduler::TransferScheduler() {
    std::call_once(g_globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    if (m_multi) {
        curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
        curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, kMaxConnectionsPerHost * 2);
    }
}

CURLcode TransferScheduler::Perform(CURL* easy) {
    if (!m_multi || t_driving) return curl_easy_perform(easy);
    Waiter own;
    own.easy = easy;
    std::unique_lock lock(m_mutex);
    m_pending.push_back(&own);
    m_waiting.push_back(&own);
    // The driver adds the new transfer before it next sleeps in its poll.
    if (m_polling) curl_multi_wakeup(m_multi);
    while (!own.finished) {
        if (m_driven) {
            own.wake.wait(lock);
            continue;
        }
        m_driven = true;
        t_driving = true;
        Drive(lock, own);
        t_driving = false;
        m_driven = false;
        // Somebody else's transfer may still be under way: its caller drives on.
        if (!m_waiting.empty()) m_waiting.front()->wake.notify_one();
    }
    return own.code;
}

void TransferScheduler::FinishLocked(Waiter& waiter, CURLcode code) {
    waiter.code = code;
    waiter.finished = true;
    m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &waiter));
    waiter.wake.notify_one();
}

void TransferScheduler::AddPendingLocked() {
    for (Waiter* waiter : m_pending) {
        curl_easy_setopt(waiter->easy, CURLOPT_PRIVATE, waiter);
        if (curl_multi_add_handle(m_multi, waiter->easy) != CURLM_OK)
            FinishLocked(*waiter, CURLE_FAILED_INIT);
    }
    m_pending.clear();
}

void TransferScheduler::Drive(std::unique_lock<std::mutex>& lock, Waiter& own) {
    for (;;) {
        AddPendingLocked();
        if (own.finished) return;
        lock.unlock();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            Waiter* waiter = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&waiter));
            curl_multi_remove_handle(m_multi, easy);
            if (!waiter) continue;
            std::lock_guard finished(m_mutex);
            FinishLocked(*waiter, code);
        }
        lock.lock();
        // A transfer handed over meanwhile starts at once, not after the poll; one handed
        // over during the poll wakes it.
        if (own.finished || !m_pending.empty()) continue;
        m_polling = true;
        lock.unlock();
        curl_multi_poll(m_multi, nullptr, 0, kIdlePollMs, nullptr);
        lock.lock();
        m_polling = false;
    }
}
