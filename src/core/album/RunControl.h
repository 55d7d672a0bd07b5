#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A manual-reset event: once set it lets every waiter through until it is reset. A set
// immediately followed by a reset still wakes every thread that was waiting at the time
// (each set starts a new generation), which a plain flag and condition would miss.
class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet);
    void Set();
    void Reset();
    // A set immediately followed by a reset, done as one step: every waiter wakes, yet no
    // other thread can see the event open in between.
    void Pulse();
    bool IsSet() const;
    // Blocks until the event is set or has been set since the call began.
    void Wait();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set;
    uint64_t m_generation = 0;
};

enum DownloadRunState : int32_t { DOWNLOAD_RUNNING = 0, DOWNLOAD_PAUSED = 1, DOWNLOAD_STOPPED = 2 };

// The pause and stop of the runs of one front end, and the cancel of their transfers. The
// state and the gate are changed only by Pause, Resume and Stop (and the gate by every
// worker start); they work whether a worker runs or not, and tell nobody: the front end
// that calls them says so. Any thread may call any method.
class RunControl {
public:
    void Pause();
    void Resume();
    void Stop();
    // A worker's start: the gate opens for the new run, the state is left as it is.
    void OpenGate() { m_gate.Set(); }

    DownloadRunState State() const { return static_cast<DownloadRunState>(m_state.load()); }
    // True when a zero-time wait at the gate would not pass.
    bool GateClosed() const { return !m_gate.IsSet(); }
    // True while a pause holds the gate closed.
    bool Paused() const { return State() == DOWNLOAD_PAUSED && GateClosed(); }
    // True while a stop holds (without waiting at a pause), for loops that must not block.
    bool StopRequested() const { return State() == DOWNLOAD_STOPPED && GateClosed(); }
    // The pause/stop checkpoint before every album row and every picture: true to go on,
    // false to leave the loop it stands in.
    bool PassCheckpoint();

    // A stop that must not wait for the transfers in flight (the command line's Ctrl-C):
    // every transfer of a loop given CancelFlag() ends as failed within about a second,
    // its temporary file removed, and every later one fails at once, until AllowTransfers.
    void CancelTransfers() { m_cancelled = true; }
    void AllowTransfers() { m_cancelled = false; }
    bool TransfersCancelled() const { return m_cancelled; }
    const std::atomic<bool>& CancelFlag() const { return m_cancelled; }

private:
    std::atomic<int32_t> m_state{DOWNLOAD_RUNNING};
    ManualResetEvent m_gate{true};
    std::atomic<bool> m_cancelled{false};
};
