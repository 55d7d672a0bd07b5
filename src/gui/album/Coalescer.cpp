#include "album/Coalescer.h"

#include <QMetaObject>

Coalescer::Coalescer(std::chrono::milliseconds interval, std::function<void()> fire,
                     QObject* parent)
    : QObject(parent), m_interval(interval), m_fire(std::move(fire)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { Fire(); });
}

void Coalescer::Poke() {
    if (m_poked.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { Due(); }, Qt::QueuedConnection);
}

void Coalescer::FlushNow() {
    if (!m_poked) return;
    m_timer.stop();
    Fire();
}

void Coalescer::Due() {
    // Already shown by FlushNow, or waiting for its timer.
    if (!m_poked || m_timer.isActive()) return;
    const auto since = std::chrono::milliseconds(m_last.isValid() ? m_last.elapsed() : 0);
    if (m_last.isValid() && since < m_interval) {
        m_timer.start(m_interval - since);
        return;
    }
    Fire();
}

void Coalescer::Fire() {
    // Cleared first: a poke that comes while `fire` reads the state is shown next time.
    m_poked = false;
    m_last.restart();
    m_fire();
}
