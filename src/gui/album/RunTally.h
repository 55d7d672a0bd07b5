#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "album/DownloadEngine.h"

// The counts of one download run as the engine reports them, for the window's progress
// pane. The engine calls from its worker; the window reads a snapshot on its own thread.
class RunTally : public DownloadObserver {
public:
    using Clock = std::chrono::steady_clock;

    // saved, skipped and failed as the engine counts them.
    struct Counts : RunCounts {
        int albums = 0;  // albums started
        int listed = 0;  // pictures listed so far
        // The pictures the run will have handled at its end: the counts the catalogue
        // announced for the ticked albums, each replaced by what its list really held once
        // the album was listed. Never below Done().
        int expected = 0;
        int missing = 0;            // on pages of the list that could not be read
        double bytesPerSecond = 0;  // of the pictures written lately
        // Missing pictures count as listed and done: the run will not fetch them.
        int Done() const { return saved + skipped + failed + missing; }
    };

    // Clears the counts for a new run that means to download `announced` pictures of each
    // of its albums (a count below 0 means unknown); `changed` runs after every later
    // change, on the thread that reported it.
    void Reset(const std::map<const AlbumInfo*, int>& announced = {});
    Counts Snapshot() const;

    std::function<void()> changed;
    // Replaceable for tests.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    void OnAlbumStart(const AlbumInfo& album, const std::string& dir) override;
    void OnPhotosListed(const AlbumInfo& album, int total) override;
    void OnPictureDone(const PhotoInfo& photo, const std::string& path,
                       PictureOutcome outcome) override;
    void OnPageUnreadable(const AlbumInfo& album, int page, int missing) override;

private:
    // The rate looks back this far, so that it follows the run instead of averaging a
    // slow start into every later figure.
    static constexpr std::chrono::seconds kRateWindow{5};

    void Changed();
    double RateLocked(Clock::time_point at) const;

    mutable std::mutex m_mutex;
    Counts m_counts;
    std::map<const AlbumInfo*, int> m_announced;
    int m_albumMissing = 0;  // of the album being listed
    Clock::time_point m_start;
    std::deque<std::pair<Clock::time_point, uint64_t>> m_written;
    uint64_t m_writtenBytes = 0;  // of m_written
};
