#include "album/RunControl.h"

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

void RunControl::Pause() {
    m_state = DOWNLOAD_PAUSED;
    m_gate.Reset();
}

void RunControl::Resume() {
    m_state = DOWNLOAD_RUNNING;
    m_gate.Set();
}

void RunControl::Stop() {
    m_state = DOWNLOAD_STOPPED;
    // Wakes a paused worker, which then finds the stop. Opening the gate for a moment
    // instead would let a worker that checks it between the two steps go on past the stop.
    m_gate.Pulse();
}

bool RunControl::PassCheckpoint() {
    if (!GateClosed()) return true;
    if (State() == DOWNLOAD_PAUSED) {
        m_gate.Wait();
        return State() != DOWNLOAD_STOPPED;
    }
    return State() != DOWNLOAD_STOPPED;
}
