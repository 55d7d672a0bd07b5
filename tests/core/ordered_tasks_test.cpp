// Tasks that end in any order are reported in index order, with no more running and no
// more waiting than the jobs allow, and a report can end the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/OrderedTasks.h"

namespace {

struct Case {
    int jobs;
    int tasks;
    int endAfter;  // the report of this index ends the run; -1: none does
};

TEST(OrderedTasksTest, ReportsFollowTheIndexWithinTheLimits) {
    const Case cases[] = {{1, 12, -1}, {2, 12, -1}, {4, 40, -1}, {16, 40, -1},
                          {4, 40, 9},  {1, 12, 3},  {3, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", tasks " + std::to_string(c.tasks) +
                     ", end after " + std::to_string(c.endAfter));
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> running{0}, mostRunning{0};
        int started = 0, mostAhead = 0;
        std::vector<int> reported;
        bool reportsOnCaller = true;
        RunInOrder(c.jobs, {}, [&](int index) -> OrderedTask {
            if (index >= c.tasks) return {};
            EXPECT_EQ(index, started);
            ++started;
            mostAhead = std::max(mostAhead, started - static_cast<int>(reported.size()));
            return [&, index]() -> OrderedReport {
                const int now = ++running;
                int most = mostRunning.load();
                while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
                }
                // Every fifth task takes long, so that the later ones end first and fill
                // the window while it runs.
                std::this_thread::sleep_for(std::chrono::milliseconds(index % 5 == 0 ? 20 : 1));
                --running;
                return [&, index] {
                    reportsOnCaller = reportsOnCaller && std::this_thread::get_id() == caller;
                    reported.push_back(index);
                    return index != c.endAfter;
                };
            };
        });
        const int expected = c.endAfter >= 0 ? c.endAfter + 1 : c.tasks;
        ASSERT_EQ(static_cast<int>(reported.size()), expected);
        for (int i = 0; i < expected; ++i) EXPECT_EQ(reported[static_cast<size_t>(i)], i);
        EXPECT_TRUE(reportsOnCaller);
        EXPECT_LE(mostRunning.load(), std::max(c.jobs, 1));
        EXPECT_LE(mostAhead, c.jobs <= 1 ? 1 : 2 * c.jobs);
        // After an ending report, no task beyond those already started is asked for.
        if (c.endAfter >= 0) {
            EXPECT_LE(started, c.endAfter + 1 + 2 * c.jobs);
        }
    }
}

}  // namespace
