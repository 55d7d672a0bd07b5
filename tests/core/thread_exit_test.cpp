#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// What the destructor of a thread's thread_local saw of another thread_local of the same
// thread: it must still hold what the thread put there.
std::atomic<int> g_seen{-1};
thread_local int t_value = 0;

struct SeesTheOther {
    std::string text = "worker state";  // owns heap memory, as a transfer's state does
    ~SeesTheOther() { g_seen = t_value + static_cast<int>(text.size()); }
};
thread_local SeesTheOther t_state;

// A thread's thread_local variables are destroyed while its storage still exists (the
// core keeps per-thread transfer state in them).
TEST(ThreadExit, ThreadLocalDestructorsRunBeforeTheThreadsStorageGoes) {
    t_value = 1;
    for (int round = 0; round < 3; ++round) {
        g_seen = -1;
        std::thread([] {
            t_value = 42;
            t_state.text += "!";
        }).join();
        EXPECT_EQ(g_seen.load(), 42 + static_cast<int>(std::string("worker state!").size()));
    }
}

}  // namespace
