// The run's rate limit: what it lets through over time, and the rates the option takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/RateLimit.h"

namespace {

using Clock = RateLimit::Clock;
using std::chrono::milliseconds;

// A receiver that takes whatever arrives in pieces of `piece` bytes whenever the limit
// lets it, on a clock of its own: the time it needs for `total` bytes.
double SecondsFor(uint64_t rate, uint64_t total, uint64_t piece) {
    const Clock::time_point start{};
    Clock::time_point now = start;
    RateLimit limit(rate, start);
    for (uint64_t received = 0; received < total; received += piece) {
        now += limit.Hold(now);
        limit.Take(piece, now);
    }
    // The last piece's debt is paid before the next transfer could read.
    now += limit.Hold(now);
    return std::chrono::duration<double>(now - start).count();
}

TEST(RateLimitTest, TheAverageNeverPassesTheRate) {
    struct Case {
        uint64_t rate, total, piece;
    };
    const std::vector<Case> cases = {
        {500 * 1024, 2 * 1024 * 1024, 16 * 1024},   // the option's example
        {500 * 1024, 2 * 1024 * 1024, 256 * 1024},  // pieces bigger than the bucket
        {1024, 64 * 1024, 16 * 1024},               // a trickle
        {10 * 1024 * 1024, 100 * 1024 * 1024, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " B/s, pieces of " + std::to_string(c.piece));
        const double seconds = SecondsFor(c.rate, c.total, c.piece);
        const double ideal = static_cast<double>(c.total) / static_cast<double>(c.rate);
        // At most a tenth of a second's worth comes ahead of the rate, and no more time
        // than the rate needs is lost.
        EXPECT_GE(seconds, ideal - 0.1 - 1e-6);
        EXPECT_LE(seconds, ideal + 1e-3);
    }
}

TEST(RateLimitTest, AnIdleStretchSavesNoMoreThanATenthOfASecond) {
    const Clock::time_point start{};
    RateLimit limit(1000, start);
    // An hour without traffic: the bucket is full, at 100 bytes.
    const Clock::time_point later = start + std::chrono::hours(1);
    limit.Take(100, later);
    EXPECT_EQ(limit.Hold(later), Clock::duration::zero());
    limit.Take(500, later);
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(limit.Hold(later)), milliseconds(500));
    EXPECT_EQ(limit.Hold(later + milliseconds(500)), Clock::duration::zero());
}

TEST(RateLimitTest, RatesAsDownloadProgramsWriteThem) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t bytes;
    };
    const std::vector<Case> cases = {
        {"500k", true, 512000},  {"500K", true, 512000},   {"2M", true, 2097152},
        {"1.5m", true, 1572864}, {"300000", true, 300000}, {"1g", true, 1073741824},
        {"0", false, 0},         {"0.1", false, 0},        {"", false, 0},
        {"k", false, 0},         {"5x", false, 0},         {"-2k", false, 0},
        {"2 M", false, 0},       {"1e400", false, 0},      {"nan", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t bytes = 0;
        EXPECT_EQ(ParseRate(c.text, bytes), c.ok);
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

}  // namespace
