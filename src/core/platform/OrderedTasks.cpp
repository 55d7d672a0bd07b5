#include "platform/OrderedTasks.h"

#include <map>

#include "platform/TaskPool.h"

void RunInOrder(int jobs, const std::function<void()>& threadStart,
                const std::function<OrderedTask(int index)>& next) {
    if (jobs <= 1) {
        for (int index = 0;; ++index) {
            const OrderedTask task = next(index);
            if (!task) return;
            const OrderedReport report = task();
            if (report && !report()) return;
        }
    }

    const int window = 2 * jobs;
    std::map<int, OrderedReport> ready;
    int running = 0;
    int started = 0;
    int reported = 0;
    bool allStarted = false;
    // Last, so that it is destroyed first: the tasks still running end before the state
    // their reports would touch goes.
    TaskPool pool(jobs, threadStart);
    for (;;) {
        // Only as many tasks as threads: one handed over never waits in the queue, so a
        // stop that `next` has heard holds back every task not yet running.
        while (!allStarted && running < jobs && started - reported < window) {
            OrderedTask task = next(started);
            if (!task) {
                allStarted = true;
                break;
            }
            const int index = started++;
            ++running;
            pool.Submit([task = std::move(task), index, &ready, &running]() -> TaskPool::Report {
                OrderedReport report = task();
                return [report = std::move(report), index, &ready, &running] {
                    ready.emplace(index, report);
                    --running;
                };
            });
        }
        for (auto it = ready.find(reported); it != ready.end(); it = ready.find(reported)) {
            const OrderedReport report = std::move(it->second);
            ready.erase(it);
            ++reported;
            if (report && !report()) return;
        }
        if (running == 0) {
            // Every task started has been reported; a full window may have held back more.
            if (allStarted) return;
            continue;
        }
        pool.WaitUntil(static_cast<size_t>(running - 1));
    }
}
