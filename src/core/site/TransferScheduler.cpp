#include "site/TransferScheduler.h"

#include <mutex>

namespace {

constexpr int kIdlePollMs = 1000;

std::once_flag g_globalInit;

}  // namespace

struct TransferScheduler::Waiter {
    CURL* easy = nullptr;
    CURLcode code = CURLE_OK;
    bool finished = false;
};

TransferScheduler& TransferScheduler::Instance() {
    // Never destroyed: callers on other threads may still be waiting when the process
    // ends, and the thread only ever sleeps in its poll.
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
    std::thread thread([this] { Loop(); });
    m_threadId = thread.get_id();
    thread.detach();
}

CURLcode TransferScheduler::Perform(CURL* easy) {
    if (!m_multi || std::this_thread::get_id() == m_threadId) return curl_easy_perform(easy);
    Waiter waiter;
    waiter.easy = easy;
    std::unique_lock lock(m_mutex);
    m_pending.push_back(&waiter);
    curl_multi_wakeup(m_multi);
    m_done.wait(lock, [&] { return waiter.finished; });
    return waiter.code;
}

void TransferScheduler::AddPendingLocked() {
    while (!m_pending.empty()) {
        Waiter* waiter = m_pending.front();
        m_pending.pop_front();
        curl_easy_setopt(waiter->easy, CURLOPT_PRIVATE, waiter);
        CURLMcode added = curl_multi_add_handle(m_multi, waiter->easy);
        if (added != CURLM_OK) {
            waiter->code = CURLE_FAILED_INIT;
            waiter->finished = true;
            m_done.notify_all();
        }
    }
}

void TransferScheduler::Loop() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            AddPendingLocked();
        }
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
            std::lock_guard lock(m_mutex);
            waiter->code = code;
            waiter->finished = true;
            m_done.notify_all();
        }
        curl_multi_poll(m_multi, nullptr, 0, kIdlePollMs, nullptr);
    }
}
