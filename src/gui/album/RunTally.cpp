#include "album/RunTally.h"

#include <algorithm>

#include "platform/FileOps.h"

void RunTally::Reset(const std::map<const AlbumInfo*, int>& announced) {
    std::lock_guard lock(m_mutex);
    m_counts = {};
    m_announced = announced;
    m_albumMissing = 0;
    for (const auto& [album, count] : announced) m_counts.expected += std::max(0, count);
    m_written.clear();
    m_writtenBytes = 0;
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
        m_albumMissing = 0;
    }
    Changed();
}

void RunTally::OnPhotosListed(const AlbumInfo& album, int total) {
    {
        std::lock_guard lock(m_mutex);
        m_counts.listed += total;
        // The album's own list now says how many it holds; an album ticked after the start
        // was announced as none.
        const auto announced = m_announced.find(&album);
        const int before = announced == m_announced.end() ? 0 : std::max(0, announced->second);
        if (announced != m_announced.end()) m_announced.erase(announced);
        m_counts.expected += total + m_albumMissing - before;
        m_counts.expected = std::max(m_counts.expected, m_counts.Done());
    }
    Changed();
}

void RunTally::OnPageUnreadable(const AlbumInfo&, int, int missing) {
    {
        std::lock_guard lock(m_mutex);
        m_counts.listed += missing;
        m_counts.missing += missing;
        m_albumMissing += missing;
    }
    Changed();
}

void RunTally::OnPictureDone(const PhotoInfo&, const std::string& path, PictureOutcome outcome) {
    // The engine reports no byte counts; the size of the file written is what the user
    // received.
    uint64_t bytes = 0;
    const bool written = outcome == PictureOutcome::Saved || outcome == PictureOutcome::SavedSmall;
    // A file that cannot be read counts no bytes.
    if (written) fileops::FileSize(path, bytes);
    {
        std::lock_guard lock(m_mutex);
        m_counts.Count(outcome);
        const Clock::time_point at = now();
        m_written.emplace_back(at, bytes);
        m_writtenBytes += bytes;
        while (m_written.front().first + kRateWindow < at) {
            m_writtenBytes -= m_written.front().second;
            m_written.pop_front();
        }
        m_counts.bytesPerSecond = RateLocked(at);
    }
    Changed();
}

double RunTally::RateLocked(Clock::time_point at) const {
    // The pictures kept are those of the window (a running sum: a fast run ends thousands
    // of pictures within it).
    const Clock::time_point from = std::max(m_start, at - kRateWindow);
    const double seconds = std::chrono::duration<double>(at - from).count();
    return seconds > 0 ? static_cast<double>(m_writtenBytes) / seconds : 0;
}

void RunTally::Changed() {
    if (changed) changed();
}
