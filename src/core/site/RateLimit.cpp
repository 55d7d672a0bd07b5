/*
 * Keeps a byte budget that refills with time: Take charges bytes and may drive it below zero, and
 * Hold turns that debt into the wait that repays it. ParseRate reads a rate from text.
 */
#include "site/RateLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The rate is at least 1 because Hold divides by it; the cap, a tenth of a second's bytes, bounds
// the burst after idling.
RateLimit::RateLimit(uint64_t bytesPerSecond, Clock::time_point start)
    : m_rate(std::max<uint64_t>(1, bytesPerSecond)),
      m_capacity(static_cast<double>(m_rate) / 10),
      m_at(start) {}

double RateLimit::TokensAt(Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - m_at).count();
    if (seconds <= 0) return m_tokens;
    return std::min(m_capacity, m_tokens + seconds * static_cast<double>(m_rate));
}

void RateLimit::Take(uint64_t bytes, Clock::time_point now) {
    m_tokens = TokensAt(now) - static_cast<double>(bytes);
    // Never moves back, or the same span would refill twice.
    m_at = std::max(m_at, now);
}

RateLimit::Clock::duration RateLimit::Hold(Clock::time_point now) const {
    const double tokens = TokensAt(now);
    if (tokens >= 0) return Clock::duration::zero();
    // At 1000 bytes a second, -500 tokens give half a second.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(-tokens / static_cast<double>(m_rate)));
}

bool ParseRate(const std::string& text, uint64_t& bytesPerSecond) {
    // strtod alone would also take leading spaces, a sign, "inf" or "nan".
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return false;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    double factor = 1;
    const std::string unit(end);
    if (unit == "k" || unit == "K")
        factor = 1024;
    else if (unit == "m" || unit == "M")
        factor = 1024.0 * 1024;
    else if (unit == "g" || unit == "G")
        factor = 1024.0 * 1024 * 1024;
    else if (!unit.empty())
        return false;
    const double bytes = std::floor(number * factor);
    // "0.5" floors to 0 and is refused; "0.5k" gives 512.
    if (!std::isfinite(bytes) || bytes < 1 || bytes > 1e15) return false;
    bytesPerSecond = static_cast<uint64_t>(bytes);
    return true;
}
