// The export of the full-size addresses of the ticked albums, for an outside download
// manager. Runs on the album worker with the download's start/end protocol and checkpoints.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "album/DownloadEngine.h"
#include "platform/FileOps.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "site/Http.h"

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A download manager reads the file a line an address: only an address it can fetch as it
// reads it, on one line, goes in.
bool Exportable(const std::string& address) {
    for (const char c : address)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return IsHttpAddress(address);
}
}  // namespace

void DownloadEngine::ExportAddresses() {
    const std::string path = m_request.exportPath.empty() ? ExportFilePath() : m_request.exportPath;
    std::FILE* const stream = m_request.exportStream;
    m_exportFailed = false;
    if (m_request.exportPath.empty() && !stream) PrepareFolderOf(m_context.files, path);
    m_exportError.clear();
    auto fail = [this] {
        if (!m_exportFailed) m_exportError = std::strerror(errno);
        m_exportFailed = true;
    };
    // Text mode: each line ends as the platform's text files do.
    std::unique_ptr<std::FILE, FileCloser> file(
        stream ? stream : fileops::OpenStream(path, m_request.exportAppend ? "a" : "w+"));
    if (file) {
        std::optional<TransferLoop> own;
        TransferLoop& loop = RunLoop(own);
        for (const AlbumInfo* album : m_request.albums) {
            if (!m_control.PassCheckpoint()) break;
            if (album == nullptr) continue;
            if (m_observer) m_observer->OnAlbumStart(*album, path);
            // Each page's addresses are written as it comes, so that a long album is not
            // held whole; while a pause or a stop closes the gate they wait, and the
            // checkpoint below holds them as it held every address before.
            PhotoList waiting;
            int listed = 0;
            auto write = [&](const PhotoInfo& p) {
                if (!Exportable(p.bigUrl)) {
                    if (m_observer) m_observer->OnAddressNotExported(p.bigUrl);
                    return;
                }
                std::fputs(p.bigUrl.c_str(), file.get());
                std::fputc('\n', file.get());
                if (m_observer) m_observer->OnAddressExported(p.bigUrl);
            };
            const std::vector<UnreadablePage> unreadable = StreamPhotos(
                m_context.hosts, m_request.account, *album,
                [&](PhotoList& photos) {
                    listed += static_cast<int>(photos.size());
                    for (auto& p : photos) {
                        if (waiting.empty() && !m_control.GateClosed())
                            write(*p);
                        else
                            waiting.push_back(std::move(p));
                    }
                },
                [this] { return m_control.StopRequested(); }, Jobs(), &loop);
            ReportUnreadable(*album, unreadable);
            if (m_observer) m_observer->OnPhotosListed(*album, listed);
            // A stop leaves the rest unwritten; the checkpoint at the next album ends the run.
            for (const auto& p : waiting) {
                if (!m_control.PassCheckpoint()) break;
                write(*p);
            }
        }
        // A full disk shows up only here; the front end that cares reports it.
        if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) fail();
        std::FILE* const written = file.release();
        if (!stream && std::fclose(written) != 0) fail();
    } else {
        fail();
    }
    if (m_observer) m_observer->OnExportDone(path);
    if (!stream) m_context.services.OpenPath(path);
}
