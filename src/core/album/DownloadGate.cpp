#include "album/DownloadGate.h"

ManualResetEvent::ManualResetEvent(bool initiallySet) : m_set(initiallySet) {}

void ManualResetEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        ++m_generation;
    }
    m_cond.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

void ManualResetEvent::Pulse() {
    {
        std::lock_guard lock(m_mutex);
        m_set = false;
        ++m_generation;
    }
    m_cond.notify_all();
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
}

void ManualResetEvent::Wait() {
    std::unique_lock lock(m_mutex);
    const uint64_t start = m_generation;
    m_cond.wait(lock, [&] { return m_set || m_generation != start; });
}

std::atomic<int32_t> DownloadState{DOWNLOAD_RUNNING};
// Never destroyed: the command line's signal watcher may still stop the run while the main
// thread leaves main(), and must not find the gate's condition variable gone.
ManualResetEvent& DownloadGate = *new ManualResetEvent(true);

void PauseDownload() {
    DownloadState = DOWNLOAD_PAUSED;
    DownloadGate.Reset();
}

void ResumeDownload() {
    DownloadState = DOWNLOAD_RUNNING;
    DownloadGate.Set();
}

void StopDownload() {
    DownloadState = DOWNLOAD_STOPPED;
    // Wakes a paused worker, which then finds the stop. Opening the gate for a moment
    // instead would let a worker that checks it between the two steps go on past the stop.
    DownloadGate.Pulse();
}

bool IsGateClosed(const ManualResetEvent* event) { return event != nullptr && !event->IsSet(); }

bool StopRequested() { return DownloadState == DOWNLOAD_STOPPED && IsGateClosed(&DownloadGate); }

bool PassCheckpoint() {
    if (!IsGateClosed(&DownloadGate)) return true;
    if (DownloadState == DOWNLOAD_PAUSED) {
        DownloadGate.Wait();
        return DownloadState != DOWNLOAD_STOPPED;
    }
    return DownloadState != DOWNLOAD_STOPPED;
}
