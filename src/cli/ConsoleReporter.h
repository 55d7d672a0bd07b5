#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "album/DownloadEngine.h"

// Shows a run on the terminal and counts its outcomes. On a terminal it keeps one progress
// line (album i/n, picture k/total, name, bytes, rate), cut to the terminal's width so that
// it never scrolls; otherwise the status texts are printed as lines, as a log. Every text
// that holds words of the site is printed through Printable.
class ConsoleReporter : public DownloadObserver {
public:
    ConsoleReporter(int albumsChosen, bool quiet);

    void OnStatusText(const std::string& text);
    void OnNotice(int code, const std::string& text);
    // Ends the progress line so that the next output starts on a fresh line.
    void FinishLine();

    void OnAlbumStart(const AlbumInfo& album, const std::string& dir) override;
    void OnPhotosListed(const AlbumInfo& album, int total) override;
    void OnPictureStart(const PhotoInfo& photo, int k, int total) override;
    void OnPictureBytes(const PhotoInfo& photo, uint64_t received, uint64_t total) override;
    void OnPictureDone(const PhotoInfo& photo, const std::string& path,
                       PictureOutcome outcome) override;
    void OnPictureFailed(const PhotoInfo& photo, const std::string& reason) override;
    void OnAddressExported(const std::string& address) override;
    void OnAddressNotExported(const std::string& address) override;
    void OnPageUnreadable(const AlbumInfo& album, int page, int missing) override;
    void OnPagesRepeat(const AlbumInfo& album, int page) override;

    int albums() const { return m_albums; }
    int saved() const { return m_saved; }
    int skipped() const { return m_skipped; }
    // Failed pictures, and those an unreadable page kept from being listed.
    int failed() const { return m_failed + m_missing; }
    int addresses() const { return m_addresses; }
    // The bytes the progress line shows: those of the saved pictures and of every
    // transfer under way.
    uint64_t bytesDone();
    // The last notice of code 3 or 4 (nothing to do), for the exit status.
    int nothingToDoCode() const { return m_nothingToDo; }

    // Called once when a write to standard output finds its reader gone.
    std::function<void()> m_outputClosed;

private:
    void DrawLine();
    void CheckOutput();
    uint64_t BytesDoneLocked() const;

    const int m_albumsChosen;
    const bool m_quiet;
    const bool m_terminal;
    std::mutex m_mutex;
    std::string m_album;
    std::string m_picture;
    int m_k = 0, m_total = 0;
    uint64_t m_bytes = 0;
    // The bytes of each picture whose transfer is under way.
    std::map<const PhotoInfo*, uint64_t> m_inFlight;
    // Why each picture that failed failed, until its failed: line is printed.
    std::map<const PhotoInfo*, std::string> m_reasons;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
    bool m_lineOpen = false;
    int m_albums = 0, m_saved = 0, m_skipped = 0, m_failed = 0, m_missing = 0, m_addresses = 0;
    int m_nothingToDo = 0;
};
