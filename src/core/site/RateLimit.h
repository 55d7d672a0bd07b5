#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// A whole run's limit on the bytes received a second, shared by all its transfers: a
// bucket that fills at the rate and holds a tenth of a second's worth. What arrives is
// taken from it, into debt if need be; while it is in debt the loop that drives the
// transfers holds them, so that over any stretch longer than that tenth the run receives
// no more than the rate allows. Used from the loop's thread only.
class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimit(uint64_t bytesPerSecond, Clock::time_point start = Clock::now());

    void Take(uint64_t bytes, Clock::time_point now = Clock::now());
    // How long the transfers must wait until the debt is paid; zero when there is none.
    Clock::duration Hold(Clock::time_point now = Clock::now()) const;
    uint64_t BytesPerSecond() const { return m_rate; }

private:
    double TokensAt(Clock::time_point now) const;

    const uint64_t m_rate;
    const double m_capacity;
    double m_tokens = 0;  // below 0: the debt
    Clock::time_point m_at;
};

// "500k", "2M", "1.5m", "300000": bytes a second, with k = 1024 and M = 1024 × 1024 as
// download programs count them. False for anything else, for 0 and for a rate too high.
bool ParseRate(const std::string& text, uint64_t& bytesPerSecond);
