#include "platform/Interrupts.h"

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

void WatchInterrupts(std::function<void()> onInterrupt) {
    // Blocked before any thread starts, so every thread inherits the mask and the
    // watcher is the only one to receive them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, onInterrupt = std::move(onInterrupt)] {
        for (;;) {
            int sig = 0;
            if (sigwait(&signals, &sig) != 0) continue;
            onInterrupt();
        }
    }).detach();
}

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }
