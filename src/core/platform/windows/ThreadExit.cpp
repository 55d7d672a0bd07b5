// MinGW keeps thread_local variables in storage that libgcc frees from a thread-exit
// callback of winpthreads, and libstdc++ runs their destructors from another such
// callback; winpthreads calls those in the order in which they were registered. The
// storage's callback is registered at the first access to any thread_local, before the
// first destructor, so destructors ran on freed storage: a worker thread's transfer state
// crashed the program as the thread ended. Registering one destructor before main, before
// anything touches a thread_local, puts libstdc++'s callback first.

#include <cxxabi.h>

namespace {

void Nothing(void*) {}

__attribute__((constructor(101))) void DestructorsBeforeStorage() {
    __cxxabiv1::__cxa_thread_atexit(Nothing, nullptr, nullptr);
}

}  // namespace

// The build names this symbol as needed by every program that links the core, so that
// the linker keeps this file, which nothing else refers to.
extern "C" {
extern const int veyka_thread_exit_order;
const int veyka_thread_exit_order = 1;
}
