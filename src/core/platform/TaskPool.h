#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads for the parts of a run that may overlap. A task runs on a pool
// thread and returns its report, which runs later on the owner's thread (inside
// WaitUntil), so observers and status texts keep seeing one thread.
class TaskPool {
public:
    using Report = std::function<void()>;
    using Task = std::function<Report()>;

    // `threadStart` runs first on every pool thread.
    TaskPool(int threads, const std::function<void()>& threadStart);
    // Waits for the tasks already handed over; their reports are dropped.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void Submit(Task task);
    // Runs the reports of finished tasks, in the order they finished, until at most
    // `unfinished` tasks are still queued or running.
    void WaitUntil(size_t unfinished);

private:
    void Work(const std::function<void()>& threadStart);

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a task or the end for the pool threads
    std::condition_variable m_done;  // a finished task for the owner
    std::deque<Task> m_tasks;
    std::deque<Report> m_reports;
    size_t m_unfinished = 0;
    bool m_ending = false;
    std::vector<std::thread> m_threads;
};
