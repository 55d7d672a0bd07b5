#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>

// Turns calls from any thread into calls of `fire` on the object's own (UI) thread, at most
// one every `interval`: a worker reports as often as it likes and never waits, the window
// shows the latest state a few times a second. `fire` reads that state itself.
class Coalescer : public QObject {
public:
    Coalescer(std::chrono::milliseconds interval, std::function<void()> fire,
              QObject* parent = nullptr);

    // Any thread: `fire` runs soon after, once for any number of pokes until then.
    void Poke();
    // UI thread: runs `fire` now when a poke is waiting, so that something shown next (the
    // end of a run) is not overwritten by an older state afterwards.
    void FlushNow();

private:
    void Due();
    void Fire();

    const std::chrono::milliseconds m_interval;
    std::function<void()> m_fire;
    std::atomic<bool> m_poked{false};
    QElapsedTimer m_last;
    QTimer m_timer;
};
