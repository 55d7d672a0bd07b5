#pragma once

#include <functional>

// Ctrl-C, and the end of the session (SIGTERM, SIGHUP; on Windows the console closing, the user
// logging off), handed to `onInterrupt` on a thread of its own, so that what it does runs
// in ordinary code and not in a signal handler. Call it once, before any other thread
// starts. Each interrupt calls `onInterrupt` again.
void WatchInterrupts(std::function<void()> onInterrupt);

// Writes to a closed pipe or socket fail with an error instead of ending the process, so
// that the program can end in order. Call it before any other thread starts.
void IgnoreBrokenPipes();
