#include "platform/Interrupts.h"

#include <windows.h>

#include <utility>

namespace {

std::function<void()> g_onInterrupt;

// Windows runs the handler on a thread it makes for the event, so it may do ordinary work.
// For a closing console or session the system ends the process soon after the handler
// returns, as a second Ctrl-C would.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            g_onInterrupt();
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void WatchInterrupts(std::function<void()> onInterrupt) {
    g_onInterrupt = std::move(onInterrupt);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// A write to a closed pipe fails with an error here already: nothing ends the process.
void IgnoreBrokenPipes() {}
