#include "ConsoleReporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "CliText.h"
#include "TerminalText.h"
#include "platform/Console.h"
#include "platform/Services.h"

namespace {

// The rate and the time left look back this far.
constexpr std::chrono::seconds kRateWindow{5};
// The progress line is drawn at most this often while bytes arrive.
constexpr std::chrono::milliseconds kRedrawInterval{200};

std::string HumanBytes(double bytes) {
    char buf[32];
    if (bytes < 1024)
        std::snprintf(buf, sizeof(buf), "%.0f B", bytes);
    else if (bytes < 1024 * 1024)
        std::snprintf(buf, sizeof(buf), "%.1f KB", bytes / 1024);
    else if (bytes < 1024.0 * 1024 * 1024)
        std::snprintf(buf, sizeof(buf), "%.2f MB", bytes / (1024 * 1024));
    else
        std::snprintf(buf, sizeof(buf), "%.2f GB", bytes / (1024.0 * 1024 * 1024));
    return buf;
}

std::string Duration(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char buf[32];
    if (whole >= 3600)
        std::snprintf(buf, sizeof(buf), "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(buf, sizeof(buf), "%lld:%02lld", whole / 60, whole % 60);
    return buf;
}

// A terminal that can take the line's redraw: "dumb" ones (an editor's shell buffer) show
// the escape sequence as text.
bool ShowsProgress(Verbosity verbosity) {
    if (verbosity == Verbosity::Quiet || !StderrIsTerminal()) return false;
    const char* term = std::getenv("TERM");
#ifdef _WIN32
    return !(term && std::strcmp(term, "dumb") == 0);
#else
    return term && *term && std::strcmp(term, "dumb") != 0;
#endif
}

// The text of a notice: the run's end brings its own, and the codes of nothing to do are the
// command line's.
std::string NoticeText(int code) {
    switch (code) {
        case NOTICE_SAVE_DIR_MISSING:
            return CliText(CLI_SAVE_DIR_MISSING);
        case NOTICE_NOTHING_TICKED:
            return CliText(CLI_NOTHING_TICKED);
        default:
            return {};
    }
}

}  // namespace

ConsoleReporter::ConsoleReporter(const std::map<const AlbumInfo*, int>& announced,
                                 Verbosity verbosity)
    : m_verbosity(verbosity),
      m_progress(ShowsProgress(verbosity)),
      m_albumsChosen(static_cast<int>(announced.size())) {
    // The bytes come from the transfers' own counts; only a window's rate needs the files.
    m_tally.measureFiles = false;
    m_tally.Reset(announced);
}

int ConsoleReporter::failed() const {
    const RunTally::Counts counts = m_tally.Snapshot();
    return counts.failed + counts.missing;
}

int ConsoleReporter::addresses() const {
    std::lock_guard lock(m_mutex);
    return m_addresses;
}

int ConsoleReporter::nothingToDoCode() const {
    std::lock_guard lock(m_mutex);
    return m_nothingToDo;
}

void ConsoleReporter::PrintLocked(const std::string& text) {
    // Above the progress line: it is taken away, the message printed, and the line drawn
    // again below it at the next event.
    std::string out = m_lineShown ? "\r\033[K" + text : text;
    m_lineShown = false;
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

void ConsoleReporter::Say(const std::string& line) {
    if (m_verbosity == Verbosity::Quiet) return;
    std::lock_guard lock(m_mutex);
    PrintLocked("veyka-album: " + Printable(line) + "\n");
}

void ConsoleReporter::OnNotice(int code, const std::string&) {
    std::lock_guard lock(m_mutex);
    // The run's end is the done: line's; only the reasons of nothing to do are told here.
    const std::string text = NoticeText(code);
    if (text.empty()) return;
    m_nothingToDo = code;
    PrintLocked("veyka-album: " + Printable(text) + "\n");
}

void ConsoleReporter::FinishLine() {
    std::lock_guard lock(m_mutex);
    if (m_lineShown) std::fputs("\r\033[K", stderr);
    m_lineShown = false;
    std::fflush(stderr);
}

void ConsoleReporter::OnAlbumStart(const AlbumInfo& album, const std::string& dir) {
    m_tally.OnAlbumStart(album, dir);
    std::lock_guard lock(m_mutex);
    ++m_albumIndex;
    m_album = album.name;
    if (m_verbosity == Verbosity::Verbose)
        PrintLocked(CliFormat(CLI_ALBUM_LINE, m_albumIndex, m_albumsChosen,
                              Printable(album.name).c_str(), album.count));
    if (m_progress) DrawLocked(Clock::now());
}

void ConsoleReporter::OnPhotosListed(const AlbumInfo& album, int total) {
    m_tally.OnPhotosListed(album, total);
}

void ConsoleReporter::OnPictureStart(const PhotoInfo& photo, int k, int total) {
    m_tally.OnPictureStart(photo, k, total);
    std::lock_guard lock(m_mutex);
    m_albumOf[&photo] = m_album;
}

void ConsoleReporter::OnPictureBytes(const PhotoInfo& photo, uint64_t received, uint64_t) {
    std::lock_guard lock(m_mutex);
    m_inFlight[&photo] = received;
    const auto now = Clock::now();
    if (m_progress && now - m_lastDraw >= kRedrawInterval) DrawLocked(now);
}

void ConsoleReporter::OnSmallPictureFallback(const PhotoInfo& photo, const std::string& reason,
                                             bool timedOut) {
    m_tally.OnSmallPictureFallback(photo, reason, timedOut);
    std::lock_guard lock(m_mutex);
    m_fallbacks[&photo] = reason;
    // The full-size picture's bytes are not the small one's.
    m_inFlight.erase(&photo);
}

void ConsoleReporter::OnPictureFailed(const PhotoInfo& photo, const std::string& reason) {
    m_tally.OnPictureFailed(photo, reason);
    std::lock_guard lock(m_mutex);
    PrintLocked(CliFormat(CLI_FAILED_PICTURE, Printable(photo.title).c_str(),
                          Printable(photo.bigUrl).c_str(), Printable(reason).c_str()));
}

void ConsoleReporter::OnPictureDone(const PhotoInfo& photo, const std::string& path,
                                    PictureOutcome outcome) {
    m_tally.OnPictureDone(photo, path, outcome);
    std::lock_guard lock(m_mutex);
    uint64_t pictureBytes = 0;
    if (const auto flight = m_inFlight.find(&photo); flight != m_inFlight.end()) {
        pictureBytes = flight->second;
        m_inFlight.erase(flight);
    }
    std::string fallback;
    if (const auto it = m_fallbacks.find(&photo); it != m_fallbacks.end()) {
        fallback = std::move(it->second);
        m_fallbacks.erase(it);
    }
    // The album's name is made printable only for a line that shows it.
    const auto albumOf = m_albumOf.find(&photo);
    std::string albumName;
    if (albumOf != m_albumOf.end()) {
        albumName = std::move(albumOf->second);
        m_albumOf.erase(albumOf);
    }
    const auto album = [&albumName] { return Printable(albumName); };
    const bool verbose = m_verbosity == Verbosity::Verbose;
    switch (outcome) {
        case PictureOutcome::Saved:
            m_bytes += pictureBytes;
            if (verbose)
                PrintLocked(CliFormat(CLI_SAVED_LINE, album().c_str(),
                                      Printable(photo.title).c_str(), Printable(path).c_str()));
            break;
        case PictureOutcome::SavedSmall:
            m_bytes += pictureBytes;
            // Saved, yet not what was asked for: told at every verbosity but Quiet.
            if (m_verbosity != Verbosity::Quiet)
                PrintLocked(CliFormat(CLI_SMALL_LINE, album().c_str(),
                                      Printable(photo.title).c_str(), Printable(fallback).c_str(),
                                      Printable(path).c_str()));
            break;
        case PictureOutcome::Skipped:
            if (verbose)
                PrintLocked(
                    CliFormat(CLI_SKIPPED_LINE, album().c_str(), Printable(photo.title).c_str()));
            break;
        case PictureOutcome::Failed:
            // Its failed: line came with its reason; a picture that a stop ended has none.
            break;
    }
    const auto now = Clock::now();
    // Thousands of small pictures a second would otherwise redraw the line as often.
    if (m_progress && now - m_lastDraw >= kRedrawInterval) DrawLocked(now);
    if (m_outputClosed && now - m_lastOutputCheck >= kRedrawInterval) {
        m_lastOutputCheck = now;
        if (StdoutReaderGone()) std::exchange(m_outputClosed, nullptr)();
    }
}

void ConsoleReporter::OnAddressNotExported(const std::string& address) {
    std::lock_guard lock(m_mutex);
    PrintLocked(CliFormat(CLI_NOT_EXPORTED, Printable(address).c_str()));
}

void ConsoleReporter::OnAddressExported(const std::string&) {
    std::lock_guard lock(m_mutex);
    ++m_addresses;
}

void ConsoleReporter::OnPageUnreadable(const AlbumInfo& album, int page, int missing) {
    m_tally.OnPageUnreadable(album, page, missing);
    std::lock_guard lock(m_mutex);
    PrintLocked(CliFormat(CLI_UNREADABLE_PAGE, Printable(album.name).c_str(), page, missing));
}

void ConsoleReporter::OnPagesRepeat(const AlbumInfo& album, int page) {
    std::lock_guard lock(m_mutex);
    PrintLocked(CliFormat(CLI_PAGES_REPEAT, Printable(album.name).c_str(), page));
}

void ConsoleReporter::OnHistoryWait() {
    if (m_verbosity == Verbosity::Quiet) return;
    std::lock_guard lock(m_mutex);
    PrintLocked(std::string("veyka-album: ") + CliText(CLI_HISTORY_WAIT) + "\n");
}

std::string ConsoleReporter::ProgressText(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    return ProgressTextLocked(now);
}

std::string ConsoleReporter::ProgressTextLocked(Clock::time_point now) {
    const RunTally::Counts counts = m_tally.Snapshot();
    const int done = counts.Done();
    const int total = counts.Total();
    const uint64_t bytes = BytesDoneLocked();
    m_samples.push_back({now, bytes, done});
    // The oldest sample kept is the last one at or before the window's start, so that a
    // run that stopped moving shows a rate of nothing rather than none.
    while (m_samples.size() > 1 && m_samples[1].at + kRateWindow <= now) m_samples.pop_front();
    const int percent = total > 0 ? static_cast<int>(100LL * done / total) : 0;
    std::string line = CliFormat(CLI_PROGRESS, done, total, percent);
    line += "  " + HumanBytes(static_cast<double>(bytes));
    const Sample& first = m_samples.front();
    const double seconds = std::chrono::duration<double>(now - first.at).count();
    if (seconds >= 0.5) {
        const double rate = static_cast<double>(bytes - first.bytes) / seconds;
        line += "  " + HumanBytes(rate) + "/s";
        const double perSecond = (done - first.done) / seconds;
        if (perSecond > 0 && total > done)
            line += "  " + CliFormat(CLI_TIME_LEFT, Duration((total - done) / perSecond).c_str());
    }
    if (!m_album.empty())
        line += "  " + CliFormat(CLI_PROGRESS_ALBUM, m_albumIndex, m_albumsChosen,
                                 Printable(m_album).c_str());
    return line;
}

void ConsoleReporter::DrawLocked(Clock::time_point now) {
    m_lastDraw = now;
    // One column short of the width: a line that fills the last column wraps on some
    // terminals, and the next redraw would then start a line lower.
    const std::string line =
        "\r\033[K" + FitColumns(ProgressTextLocked(now), TerminalColumns() - 1);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    m_lineShown = true;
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
