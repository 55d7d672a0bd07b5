#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "RunTally.h"
#include "album/DownloadEngine.h"

// How much a run tells on standard error.
enum class Verbosity { Quiet, Normal, Verbose };

// Shows a run on standard error and counts its outcomes. Where standard error is a terminal
// (and TERM is not "dumb") it keeps one progress line there, redrawn and cut to the
// terminal's width so that it never scrolls: pictures k/n with a percentage, bytes, the
// rate of the last seconds, the time left and the album at hand. Messages (failures, small
// pictures, and with Verbose every picture) are printed above it, each starting with
// "veyka-album:". Standard output is left to what scripts read. Every text that holds
// words of the site is printed through Printable.
class ConsoleReporter : public DownloadObserver {
public:
    using Clock = std::chrono::steady_clock;

    // `announced`: the chosen albums with the picture counts the catalogue gave them.
    ConsoleReporter(const std::map<const AlbumInfo*, int>& announced, Verbosity verbosity);

    void OnNotice(int code, const std::string& text);
    // A line of the front end's own, printed above the progress line unless Quiet.
    void Say(const std::string& line);
    // Takes the progress line away so that the next output starts on a clean line.
    void FinishLine();

    void OnAlbumStart(const AlbumInfo& album, const std::string& dir) override;
    void OnPhotosListed(const AlbumInfo& album, int total) override;
    void OnPictureStart(const PhotoInfo& photo, int k, int total) override;
    void OnPictureBytes(const PhotoInfo& photo, uint64_t received, uint64_t total) override;
    void OnSmallPictureFallback(const PhotoInfo& photo, const std::string& reason,
                                bool timedOut) override;
    void OnPictureFailed(const PhotoInfo& photo, const std::string& reason) override;
    void OnPictureDone(const PhotoInfo& photo, const std::string& path,
                       PictureOutcome outcome) override;
    void OnAddressExported(const std::string& address) override;
    void OnAddressNotExported(const std::string& address) override;
    void OnPageUnreadable(const AlbumInfo& album, int page, int missing) override;
    void OnPagesRepeat(const AlbumInfo& album, int page) override;
    void OnHistoryWait() override;

    int albums() const { return m_tally.Snapshot().albums; }
    int saved() const { return m_tally.Snapshot().saved; }
    int skipped() const { return m_tally.Snapshot().skipped; }
    // Failed pictures, and those an unreadable page kept from being listed.
    int failed() const;
    int small() const { return m_tally.Snapshot().small; }
    int addresses() const;
    // What the run did not save as asked: the failed pictures and unreadable pages, and the
    // pictures saved small.
    std::vector<RunTally::Failure> Failures() const { return m_tally.Failures(); }
    std::vector<RunTally::Failure> SmallPictures() const { return m_tally.SmallPictures(); }
    // The bytes the progress line shows: those of the saved pictures and of every
    // transfer under way.
    uint64_t bytesDone();
    // The last notice of code 3 or 4 (nothing to do), for the exit status.
    int nothingToDoCode() const;

    // Called once when standard output's reader is found gone (looked for at most every
    // fifth of a second, as pictures end).
    std::function<void()> m_outputClosed;

    // The progress line's text at `now` (without its redraw), for the tests.
    std::string ProgressText(Clock::time_point now);

private:
    // Prints `text` (which ends with a line feed) on standard error above the progress line.
    void PrintLocked(const std::string& text);
    void DrawLocked(Clock::time_point now);
    std::string ProgressTextLocked(Clock::time_point now);
    uint64_t BytesDoneLocked() const;

    const Verbosity m_verbosity;
    // Whether standard error shows a progress line.
    const bool m_progress;
    RunTally m_tally;
    mutable std::mutex m_mutex;
    std::string m_album;
    int m_albumIndex = 0;
    const int m_albumsChosen;
    uint64_t m_bytes = 0;
    // The bytes of each picture whose transfer is under way, and its album's name.
    std::map<const PhotoInfo*, uint64_t> m_inFlight;
    std::map<const PhotoInfo*, std::string> m_albumOf;
    // Why each picture whose small picture is under way lost its full-size one.
    std::map<const PhotoInfo*, std::string> m_fallbacks;
    // Samples of (time, bytes, pictures done) of the last seconds: the rate and the time
    // left follow the run as it is now, not its average since the start.
    struct Sample {
        Clock::time_point at;
        uint64_t bytes;
        int done;
    };
    std::deque<Sample> m_samples;
    Clock::time_point m_lastDraw{};
    Clock::time_point m_lastOutputCheck{};
    bool m_lineShown = false;
    int m_addresses = 0;
    int m_nothingToDo = 0;
};
