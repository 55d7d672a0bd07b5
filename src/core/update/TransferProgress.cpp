/*
 * Turns a running byte count and a clock into display figures, each set only when due. Start
 * resets the state that OnBlock compares against, so it has to run before each transfer's first
 * block.
 */
#include "update/TransferProgress.h"

void TransferProgress::Start(uint32_t nowMs, bool lengthKnown, uint64_t length,
                             std::string displayName) {
    m_displayName = std::move(displayName);
    m_lengthKnown = lengthKnown;
    m_length = lengthKnown ? length : 0;
    m_startMs = m_lastRateMs = nowMs;
    m_receivedAtLastRate = 0;
    m_lastPercent = 0;
}

// Rounds to the nearest KiB: 1535 bytes give 1, 1536 give 2.
int TransferProgress::RangeFor(uint64_t length) { return static_cast<int>((length + 512) / 1024); }

TransferProgress::Update TransferProgress::OnBlock(uint64_t received, uint32_t nowMs) {
    Update update;
    // A length of 0 has no percentages; a body longer than announced stops at its last one.
    if (m_lengthKnown && m_length > 0) {
        const int percent =
            static_cast<int>(static_cast<double>(received) * 100.0 / static_cast<double>(m_length));
        // The bar moves only together with the percentage, and nothing is sent while it is still
        // 0.
        if (percent != m_lastPercent) {
            update.caption = Update::Caption{percent, m_displayName};
            m_lastPercent = percent;
            update.position = static_cast<int>(received / 1024);
        }
    }
    // Unsigned arithmetic, so a tick count that wraps still gives the true interval.
    const uint32_t elapsed = nowMs - m_lastRateMs;
    if (elapsed > 1000) {
        const double rate =
            static_cast<double>(received - m_receivedAtLastRate) / static_cast<double>(elapsed);
        update.rate = rate;
        m_lastRateMs = nowMs;
        m_receivedAtLastRate = received;
        if (m_lengthKnown && received != 0) {
            // Unsigned subtraction would wrap to a huge value once more than the announced length
            // has arrived.
            const uint64_t left = m_length > received ? m_length - received : 0;
            // Uses the average since Start, not the latest rate: 50000 of 200000 bytes in 2000 ms
            // leaves 6 seconds.
            const double seconds = static_cast<double>(nowMs - m_startMs) /
                                   static_cast<double>(received) * static_cast<double>(left) /
                                   1000.0;
            update.timeLeft = Update::TimeLeft{static_cast<uint64_t>(seconds), received, m_length};
        }
    }
    return update;
}
