#include "ConsoleReporter.h"

#include <cerrno>
#include <cstdio>

#include "CliText.h"
#include "TerminalText.h"
#include "platform/Console.h"
#include "platform/Services.h"

namespace {

std::string HumanBytes(double bytes) {
    char buf[32];
    if (bytes < 1024)
        std::snprintf(buf, sizeof(buf), "%.0f B", bytes);
    else if (bytes < 1024 * 1024)
        std::snprintf(buf, sizeof(buf), "%.1f KB", bytes / 1024);
    else
        std::snprintf(buf, sizeof(buf), "%.2f MB", bytes / (1024 * 1024));
    return buf;
}

// The text of a notice: the run's end brings its own, and the codes of nothing to do are the
// command line's.
std::string NoticeText(int code, const std::string& text) {
    switch (code) {
        case NOTICE_SAVE_DIR_MISSING:
            return CliText(CLI_SAVE_DIR_MISSING);
        case NOTICE_NOTHING_TICKED:
            return CliText(CLI_NOTHING_TICKED);
        case NOTICE_TEXT:
        case NOTICE_RUN_INCOMPLETE:
            return text;
        default:
            return {};
    }
}

}  // namespace

ConsoleReporter::ConsoleReporter(int albumsChosen, bool quiet)
    : m_albumsChosen(albumsChosen),
      m_quiet(quiet),
      m_terminal(StdoutIsTerminal()),
      m_start(std::chrono::steady_clock::now()) {}

void ConsoleReporter::OnStatusText(const std::string& text) {
    std::lock_guard lock(m_mutex);
    // On a terminal the progress line carries the same news; picture-start texts repeat it.
    if (m_quiet || m_terminal) return;
    std::printf("%s\n", Printable(text).c_str());
    CheckOutput();
}

void ConsoleReporter::CheckOutput() {
    if (!std::ferror(stdout) || errno != EPIPE || !m_outputClosed) return;
    auto closed = std::move(m_outputClosed);
    m_outputClosed = nullptr;
    closed();
}

void ConsoleReporter::OnNotice(int code, const std::string& text) {
    std::lock_guard lock(m_mutex);
    const std::string shown = Printable(NoticeText(code, text), true);
    if (m_lineOpen) {
        std::printf("\n");
        m_lineOpen = false;
    }
    if (code == NOTICE_SAVE_DIR_MISSING || code == NOTICE_NOTHING_TICKED) {
        m_nothingToDo = code;
        std::fprintf(stderr, "%s\n", shown.c_str());
    } else if (!m_quiet && !shown.empty()) {
        std::printf("%s\n", shown.c_str());
    }
    std::fflush(stdout);
    CheckOutput();
}

void ConsoleReporter::FinishLine() {
    std::lock_guard lock(m_mutex);
    if (m_lineOpen) std::printf("\n");
    m_lineOpen = false;
    std::fflush(stdout);
}

void ConsoleReporter::OnAlbumStart(const AlbumInfo& album, const std::string& dir) {
    std::lock_guard lock(m_mutex);
    ++m_albums;
    m_album = album.name;
    m_k = m_total = 0;
}

void ConsoleReporter::OnPhotosListed(const AlbumInfo& album, int total) {
    std::lock_guard lock(m_mutex);
    m_total = total;
}

void ConsoleReporter::OnPictureStart(const PhotoInfo& photo, int k, int total) {
    std::lock_guard lock(m_mutex);
    m_picture = photo.title;
    m_k = k + 1;
    m_total = total;
    if (m_terminal && !m_quiet) DrawLine();
}

void ConsoleReporter::OnPictureBytes(const PhotoInfo& photo, uint64_t received, uint64_t total) {
    std::lock_guard lock(m_mutex);
    m_inFlight[&photo] = received;
    auto now = std::chrono::steady_clock::now();
    if (m_terminal && !m_quiet && now - m_lastDraw > std::chrono::milliseconds(200)) DrawLine();
}

void ConsoleReporter::OnPictureDone(const PhotoInfo& photo, const std::string& path,
                                    PictureOutcome outcome) {
    std::lock_guard lock(m_mutex);
    uint64_t pictureBytes = 0;
    if (const auto flight = m_inFlight.find(&photo); flight != m_inFlight.end()) {
        pictureBytes = flight->second;
        m_inFlight.erase(flight);
    }
    switch (outcome) {
        case PictureOutcome::Saved:
        case PictureOutcome::SavedSmall:
            ++m_saved;
            m_bytes += pictureBytes;
            break;
        case PictureOutcome::Skipped:
            ++m_skipped;
            break;
        case PictureOutcome::Failed: {
            ++m_failed;
            if (m_lineOpen) std::printf("\n");
            m_lineOpen = false;
            std::string reason = "stopped";  // the one failure that is not told first
            if (const auto it = m_reasons.find(&photo); it != m_reasons.end()) {
                reason = std::move(it->second);
                m_reasons.erase(it);
            }
            std::fputs(CliFormat(CLI_FAILED_PICTURE, Printable(photo.title).c_str(),
                                 Printable(photo.bigUrl).c_str(), Printable(reason).c_str())
                           .c_str(),
                       stderr);
            break;
        }
    }
}

void ConsoleReporter::OnPictureFailed(const PhotoInfo& photo, const std::string& reason) {
    std::lock_guard lock(m_mutex);
    m_reasons[&photo] = reason;
}

void ConsoleReporter::OnAddressNotExported(const std::string& address) {
    std::lock_guard lock(m_mutex);
    if (m_lineOpen) std::printf("\n");
    m_lineOpen = false;
    std::fflush(stdout);
    std::fputs(CliFormat(CLI_NOT_EXPORTED, Printable(address).c_str()).c_str(), stderr);
}

void ConsoleReporter::OnAddressExported(const std::string& address) {
    std::lock_guard lock(m_mutex);
    ++m_addresses;
}

void ConsoleReporter::OnPageUnreadable(const AlbumInfo& album, int page, int missing) {
    std::lock_guard lock(m_mutex);
    m_missing += missing;
    if (m_lineOpen) std::printf("\n");
    m_lineOpen = false;
    std::fflush(stdout);
    std::fputs(CliFormat(CLI_UNREADABLE_PAGE, Printable(album.name).c_str(), page, missing).c_str(),
               stderr);
}

void ConsoleReporter::OnPagesRepeat(const AlbumInfo& album, int page) {
    std::lock_guard lock(m_mutex);
    if (m_lineOpen) std::printf("\n");
    m_lineOpen = false;
    std::fflush(stdout);
    std::fputs(CliFormat(CLI_PAGES_REPEAT, Printable(album.name).c_str(), page).c_str(), stderr);
}

void ConsoleReporter::DrawLine() {
    m_lastDraw = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(m_lastDraw - m_start).count();
    double done = static_cast<double>(BytesDoneLocked());
    std::string rate = seconds > 0.05 ? HumanBytes(done / seconds) + "/s" : "";
    const std::string counts = CliFormat(CLI_PROGRESS, m_albums, m_albumsChosen, m_k, m_total);
    const std::string line = counts + Printable(m_picture) + "  " + HumanBytes(done) + "  " + rate;
    // One column short of the width: a line that fills the last column wraps on some
    // terminals, and the next redraw would then start a line lower.
    std::printf("\r\033[K%s", FitColumns(line, TerminalColumns() - 1).c_str());
    std::fflush(stdout);
    m_lineOpen = true;
}

uint64_t ConsoleReporter::bytesDone() {
    std::lock_guard lock(m_mutex);
    return BytesDoneLocked();
}

uint64_t ConsoleReporter::BytesDoneLocked() const {
    uint64_t done = m_bytes;
    for (const auto& [photo, bytes] : m_inFlight) done += bytes;
    return done;
}
