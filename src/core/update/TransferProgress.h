#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The progress figures of the file download dialog, run after every block written. The
// clock comes from the caller (milliseconds of a monotonic tick), so the rules can be
// checked without waiting.
class TransferProgress {
public:
    // What changed after a block, in figures that the dialog puts into words; fields left
    // empty stay as they are on screen.
    struct Update {
        struct Caption {
            int percent = 0;
            std::string displayName;
        };
        struct TimeLeft {
            uint64_t seconds = 0;
            uint64_t received = 0;
            uint64_t length = 0;
        };
        std::optional<Caption> caption;    // the window's caption: percent of the file
        std::optional<int> position;       // progress bar, in KiB
        std::optional<double> rate;        // rate line, in bytes per millisecond
        std::optional<TimeLeft> timeLeft;  // time-left line
    };

    // A transfer begins: length 0 with lengthKnown false when the server sent none.
    void Start(uint32_t nowMs, bool lengthKnown, uint64_t length, std::string displayName);

    // The progress bar's upper end for a known length: (length + 512) / 1024.
    static int RangeFor(uint64_t length);

    // After `received` bytes in all have been written.
    Update OnBlock(uint64_t received, uint32_t nowMs);

private:
    std::string m_displayName;
    bool m_lengthKnown = false;
    uint64_t m_length = 0;
    uint32_t m_startMs = 0;
    uint32_t m_lastRateMs = 0;
    uint64_t m_receivedAtLastRate = 0;
    int m_lastPercent = 0;
};
