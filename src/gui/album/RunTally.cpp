#include "album/RunTally.h"

#include <sys/stat.h>

void RunTally::Reset() {
    std::lock_guard lock(m_mutex);
    m_counts = {};
    m_written.clear();
    m_start = now();
}

RunTally::Counts RunTally::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_counts;
}

void RunTally::OnAlbumStart(const AlbumInfo&, const std::string&) {
    {
        std::lock_guard lock(m_mutex);
        ++m_counts.albums;
    }
    Changed();
}

void RunTally::OnPhotosListed(const AlbumInfo&, int total) {
    {
        std::lock_guard lock(m_mutex);
        m_counts.listed += total;
    }
    Changed();
}

void RunTally::OnPageUnreadable(const AlbumInfo&, int, int missing) {
    {
        std::lock_guard lock(m_mutex);
        m_counts.listed += missing;
        m_counts.missing += missing;
    }
    Changed();
}

void RunTally::OnPictureDone(const PhotoInfo&, const std::string& path, PictureOutcome outcome) {
    // The engine reports no byte counts; the size of the file written is what the user
    // received.
    uint64_t bytes = 0;
    struct stat info {};
    const bool written = outcome == PictureOutcome::Saved || outcome == PictureOutcome::SavedSmall;
    if (written && ::stat(path.c_str(), &info) == 0) bytes = static_cast<uint64_t>(info.st_size);
    {
        std::lock_guard lock(m_mutex);
        switch (outcome) {
            case PictureOutcome::Saved:
            case PictureOutcome::SavedSmall:
                ++m_counts.saved;
                break;
            case PictureOutcome::Skipped:
                ++m_counts.skipped;
                break;
            case PictureOutcome::Failed:
                ++m_counts.failed;
                break;
        }
        const Clock::time_point at = now();
        m_written.emplace_back(at, bytes);
        while (m_written.front().first + kRateWindow < at) m_written.pop_front();
        m_counts.bytesPerSecond = RateLocked(at);
    }
    Changed();
}

double RunTally::RateLocked(Clock::time_point at) const {
    const Clock::time_point from = std::max(m_start, at - kRateWindow);
    uint64_t bytes = 0;
    for (const auto& [when, size] : m_written)
        if (when > from) bytes += size;
    const double seconds = std::chrono::duration<double>(at - from).count();
    return seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
}

void RunTally::Changed() {
    if (changed) changed();
}
