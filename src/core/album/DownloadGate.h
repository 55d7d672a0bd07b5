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

// The album worker's run state and the gate that holds a paused worker. Changed only by
// the three operations below (and the gate by every worker start); they work whether a
// worker runs or not, and tell nobody: the front end that calls them says so.
extern std::atomic<int32_t> DownloadState;
extern ManualResetEvent& DownloadGate;

void PauseDownload();
void ResumeDownload();
void StopDownload();

// True when a zero-time wait on the event does not succeed; false when there is no event.
bool IsGateClosed(const ManualResetEvent* event);

// True while a stop holds (without waiting at a pause), for loops that must not block.
bool StopRequested();

// The pause/stop checkpoint before every album row and every picture: true to go on,
// false to leave the loop it stands in.
bool PassCheckpoint();
