#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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
        int small = 0;              // of the saved: small pictures in place of full-size ones
        double bytesPerSecond = 0;  // of the pictures written lately, paused time left out
        // Missing pictures count as listed and done: the run will not fetch them.
        int Done() const { return saved + skipped + failed + missing; }
        // What a stopped run left: the pictures under way at the stop and those never
        // started (the albums not reached counted as the catalogue announced them).
        int NotDone() const { return Total() - Done(); }
        // What the bar and "k/n" count against: never below what is done.
        int Total() const { return std::max(expected, Done()); }
    };

    // A picture the run could not get, and why (the last transfer's reason).
    struct Failure {
        const AlbumInfo* album = nullptr;  // null for a page of an album's list
        std::string albumName;
        std::string title;
        std::string bigUrl;  // empty for a page that could not be read
        std::string reason;
        int pictures = 1;  // more than one for an unreadable page
    };

    // Clears the counts for a new run that means to download `announced` pictures of each
    // of its albums (a count below 0 means unknown); `changed` runs after every later
    // change, on the thread that reported it.
    void Reset(const std::map<const AlbumInfo*, int>& announced = {});
    Counts Snapshot() const;
    // The pictures that failed, in the order they failed, and the pages that could not be
    // read.
    std::vector<Failure> Failures() const;
    // The pictures saved as their small picture, with why the full-size one did not come.
    std::vector<Failure> SmallPictures() const;
    // A pause holds the run: the rate starts afresh when it goes on, instead of averaging
    // the paused seconds in.
    void SetPaused(bool paused);

    std::function<void()> changed;
    // Whether saved files are measured for the rate, one look at the file system each; a
    // front end that shows no rate turns it off.
    bool measureFiles = true;
    // Replaceable for tests.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    void OnAlbumStart(const AlbumInfo& album, const std::string& dir) override;
    void OnPhotosListed(const AlbumInfo& album, int total) override;
    void OnPictureStart(const PhotoInfo& photo, int k, int total) override;
    void OnSmallPictureFallback(const PhotoInfo& photo, const std::string& reason,
                                bool timedOut) override;
    void OnPictureFailed(const PhotoInfo& photo, const std::string& reason) override;
    void OnPictureDone(const PhotoInfo& photo, const std::string& path,
                       PictureOutcome outcome) override;
    void OnPageUnreadable(const AlbumInfo& album, int page, int missing) override;
    void OnRunFinished(const RunCounts& counts, const std::string& accountDir) override;

    // The run reached an album and ended (its end is to be told), in the account folder
    // AccountDir().
    bool Finished() const;
    std::string AccountDir() const;

private:
    // The rate looks back this far, so that it follows the run instead of averaging a
    // slow start into every later figure.
    static constexpr std::chrono::seconds kRateWindow{5};

    void Changed();
    Failure PictureFailureLocked(const PhotoInfo& photo, std::string reason) const;
    double RateLocked(Clock::time_point at) const;

    mutable std::mutex m_mutex;
    Counts m_counts;
    std::map<const AlbumInfo*, int> m_announced;
    // What each album's list said last: an album whose later pages turn up more pictures
    // than it first had is listed again, and only the difference counts.
    std::map<const AlbumInfo*, int> m_listed;
    int m_albumMissing = 0;              // of the album being listed
    const AlbumInfo* m_album = nullptr;  // the album whose pictures are being started
    // The album of every picture under way: the engine starts an album's pictures only
    // after it has entered it, but ends them in any order.
    std::map<const PhotoInfo*, const AlbumInfo*> m_underWay;
    std::vector<Failure> m_failures;
    // Why the full-size picture did not come, for each picture whose small one is under way.
    std::map<const PhotoInfo*, std::string> m_fallbacks;
    std::vector<Failure> m_small;
    bool m_finished = false;
    std::string m_accountDir;
    Clock::time_point m_start;
    std::deque<std::pair<Clock::time_point, uint64_t>> m_written;
    uint64_t m_writtenBytes = 0;  // of m_written
};
