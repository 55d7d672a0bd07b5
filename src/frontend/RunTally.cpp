/*
 * Turns the engine's events into counts, failure lists and a download rate that another thread can
 * read. Each event handler updates the shared state under m_mutex, and the read methods return
 * copies taken under the same lock. Reset comes before a run and empties what the last one left.
 * Albums and pictures are keyed by their address, so those objects must stay in place while the
 * run lasts.
 */
#include "RunTally.h"

#include <algorithm>

#include "platform/FileOps.h"

// The callbacks and measureFiles survive a reset; only the run's own data is cleared. `changed` is
// not called from here.
void RunTally::Reset(const std::map<const AlbumInfo*, int>& announced) {
    std::lock_guard lock(m_mutex);
    m_counts = {};
    m_announced = announced;
    m_albumMissing = 0;
    m_listed.clear();
    m_album = nullptr;
    m_underWay.clear();
    m_failures.clear();
    m_fallbacks.clear();
    m_small.clear();
    m_finished = false;
    m_accountDir.clear();
    // Added onto the freshly zeroed counts. An unknown count adds nothing: announced counts of 30
    // and -1 expect 30 pictures.
    for (const auto& [album, count] : announced) m_counts.expected += std::max(0, count);
    m_written.clear();
    m_writtenBytes = 0;
    m_start = now();
}

RunTally::Counts RunTally::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_counts;
}

std::vector<RunTally::Failure> RunTally::Failures() const {
    std::lock_guard lock(m_mutex);
    return m_failures;
}

std::vector<RunTally::Failure> RunTally::SmallPictures() const {
    std::lock_guard lock(m_mutex);
    return m_small;
}

void RunTally::SetPaused(bool paused) {
    {
        std::lock_guard lock(m_mutex);
        // Going into a pause changes nothing and tells nobody; the last rate stays until the run
        // goes on.
        if (paused) return;
        m_written.clear();
        m_writtenBytes = 0;
        m_start = now();
        m_counts.bytesPerSecond = 0;
    }
    Changed();
}

void RunTally::OnAlbumStart(const AlbumInfo& album, const std::string&) {
    {
        std::lock_guard lock(m_mutex);
        ++m_counts.albums;
        // Counted per album, because OnPhotosListed sets it off against this album's list alone.
        m_albumMissing = 0;
        m_album = &album;
    }
    Changed();
}

void RunTally::OnPhotosListed(const AlbumInfo& album, int total) {
    {
        std::lock_guard lock(m_mutex);
        // The album's own list now says how many it holds, replacing what the catalogue
        // announced or what the list said before; an album ticked after the start was
        // announced as none.
        int before = -m_albumMissing;
        // A repeated listing adds only the difference: 20 at first and 24 later raises both listed
        // and expected by 4.
        if (const auto listed = m_listed.find(&album); listed != m_listed.end()) {
            before = listed->second;
            m_counts.listed -= before;
        } else if (const auto announced = m_announced.find(&album);
                   announced != m_announced.end()) {
            // Pages found unreadable before the list arrived stay expected on top of it. With 30
            // announced, 5 missing and 20 listed, before is 25, so expected goes from 30 to 25:
            // the 20 listed and the 5 missing.
            before += std::max(0, announced->second);
            m_announced.erase(announced);
        }
        m_listed[&album] = total;
        m_counts.listed += total;
        m_counts.expected += total - before;
        m_counts.expected = std::max(m_counts.expected, m_counts.Done());
    }
    Changed();
}

void RunTally::OnPageUnreadable(const AlbumInfo& album, int page, int missing) {
    {
        std::lock_guard lock(m_mutex);
        m_counts.listed += missing;
        m_counts.missing += missing;
        m_albumMissing += missing;
        // One entry stands for the whole page: the title is the page number, and album stays null
        // because there is no single picture to point to.
        Failure failure;
        failure.albumName = album.name;
        failure.title = std::to_string(page);
        failure.pictures = missing;
        m_failures.push_back(std::move(failure));
    }
    Changed();
}

void RunTally::OnRunFinished(const RunCounts& counts, const std::string& accountDir) {
    {
        std::lock_guard lock(m_mutex);
        // Only the stop flag is taken from the engine's counts; the others were built up here,
        // event by event. The flag, the end and the folder change under one lock, so whoever sees
        // Finished() also finds the folder.
        m_counts.stopped = counts.stopped;
        m_finished = true;
        m_accountDir = accountDir;
    }
    Changed();
}

bool RunTally::Finished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

std::string RunTally::AccountDir() const {
    std::lock_guard lock(m_mutex);
    return m_accountDir;
}

void RunTally::OnPictureStart(const PhotoInfo& photo, int, int) {
    std::lock_guard lock(m_mutex);
    // The album is bound now, since m_album may already name the next one when this picture ends.
    m_underWay[&photo] = m_album;
}

// The caller holds m_mutex and must call this before the picture leaves m_underWay. For a picture
// not found there, album stays null and the album name empty.
RunTally::Failure RunTally::PictureFailureLocked(const PhotoInfo& photo, std::string reason) const {
    Failure failure;
    const auto underWay = m_underWay.find(&photo);
    failure.album = underWay == m_underWay.end() ? nullptr : underWay->second;
    if (failure.album) failure.albumName = failure.album->name;
    failure.title = photo.title;
    failure.bigUrl = photo.bigUrl;
    failure.reason = std::move(reason);
    return failure;
}

void RunTally::OnSmallPictureFallback(const PhotoInfo& photo, const std::string& reason,
                                      bool timedOut) {
    std::lock_guard lock(m_mutex);
    // Kept until OnPictureDone knows how the small picture fared. The fixed text stands in only
    // for a time-out that came without a reason.
    m_fallbacks[&photo] = reason.empty() && timedOut ? "timed out" : reason;
}

void RunTally::OnPictureFailed(const PhotoInfo& photo, const std::string& reason) {
    std::lock_guard lock(m_mutex);
    m_failures.push_back(PictureFailureLocked(photo, reason));
}

void RunTally::OnPictureDone(const PhotoInfo& photo, const std::string& path,
                             PictureOutcome outcome) {
    // The engine reports no byte counts; the size of the file written is what the user
    // received.
    uint64_t bytes = 0;
    const bool written = outcome == PictureOutcome::Saved || outcome == PictureOutcome::SavedSmall;
    // A file that cannot be read counts no bytes.
    if (written && measureFiles) fileops::FileSize(path, bytes);
    {
        std::lock_guard lock(m_mutex);
        // The stored reason is used up by any outcome, but only a small picture that was saved
        // enters the list.
        if (const auto fallback = m_fallbacks.find(&photo); fallback != m_fallbacks.end()) {
            if (outcome == PictureOutcome::SavedSmall) {
                ++m_counts.small;
                m_small.push_back(PictureFailureLocked(photo, std::move(fallback->second)));
            }
            m_fallbacks.erase(fallback);
        }
        m_underWay.erase(&photo);
        m_counts.Count(outcome);
        const Clock::time_point at = now();
        m_written.emplace_back(at, bytes);
        m_writtenBytes += bytes;
        // The entry just added is never older than the window, so the loop stops before the deque
        // is empty. Pictures that wrote nothing are entered with 0 bytes.
        while (m_written.front().first + kRateWindow < at) {
            m_writtenBytes -= m_written.front().second;
            m_written.pop_front();
        }
        m_counts.bytesPerSecond = RateLocked(at);
    }
    Changed();
}

// The caller holds m_mutex. Early in a run the divisor is the time since m_start: 3,000,000 bytes
// after 2 seconds give 1,500,000 a second, while after 8 seconds the divisor is the 5 second
// window. No elapsed time gives 0 instead of a division by zero.
double RunTally::RateLocked(Clock::time_point at) const {
    // The pictures kept are those of the window (a running sum: a fast run ends thousands
    // of pictures within it).
    const Clock::time_point from = std::max(m_start, at - kRateWindow);
    const double seconds = std::chrono::duration<double>(at - from).count();
    return seconds > 0 ? static_cast<double>(m_writtenBytes) / seconds : 0;
}

// Call this with m_mutex released: the receiver may ask for a Snapshot(), and std::mutex cannot be
// locked twice by one thread.
void RunTally::Changed() {
    if (changed) changed();
}
