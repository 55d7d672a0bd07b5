/*
 * Runs tasks on worker threads and brings their reports back to the thread that calls WaitUntil.
 * One mutex guards both queues, the unfinished count and the ending flag; tasks and reports
 * themselves run with it released, so a report may call Submit.
 */
#include "platform/TaskPool.h"

TaskPool::TaskPool(int threads, const std::function<void()>& threadStart) {
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this, threadStart] { Work(threadStart); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void TaskPool::Submit(Task task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        ++m_unfinished;
    }
    m_wake.notify_one();
}

void TaskPool::WaitUntil(size_t unfinished) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_reports.empty()) {
            Report report = std::move(m_reports.front());
            m_reports.pop_front();
            lock.unlock();
            if (report) report();
            lock.lock();
        }
        if (m_unfinished <= unfinished) return;
        // Even an empty report is queued, because its arrival is what ends this wait.
        m_done.wait(lock, [&] { return !m_reports.empty(); });
    }
}

void TaskPool::Work(const std::function<void()>& threadStart) {
    if (threadStart) threadStart();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_ending || !m_tasks.empty(); });
        if (m_tasks.empty()) return;  // ending, and every task handed over has run
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        Report report = task();
        lock.lock();
        // Queued under the same lock that lowers the count, so WaitUntil(0) cannot see zero while
        // a report is still on its way.
        m_reports.push_back(std::move(report));
        --m_unfinished;
        m_done.notify_one();  // only the owner waits for it
    }
}
