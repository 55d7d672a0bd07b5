#pragma once

#include <string>

#include "album/DownloadEngine.h"

// The texts of a download run, made from the engine's events, the same in the window and
// on the command line.
extern const char* const kSkippedPictureText;
extern const char* const kSmallPictureText;
extern const char* const kFailedPictureText;

// "正在下载[album]：(k/total) title ……", with k counted from 1.
std::string PictureStartText(const std::string& album, int k, int total, const std::string& title);
std::string ExportDoneText(const std::string& path);

// The text that ends a run that reached an album: where the pictures are, and how many
// failed when any did or that the run was stopped. A clean run keeps the short text.
std::string RunEndText(const RunCounts& counts, const std::string& accountDir);
// The notice code of that text: NOTICE_TEXT for a clean run, NOTICE_RUN_INCOMPLETE for one
// with failures or a stop.
int RunEndNotice(const RunCounts& counts);

// Says what a run does as status texts (pane 2) and its end as a notice, through the
// front end's services, and passes every event on to `next` (when given).
class RunStatusTexts : public DownloadObserver {
public:
    explicit RunStatusTexts(DownloadObserver* next = nullptr) : m_next(next) {}

    void OnAlbumStart(const AlbumInfo& album, const std::string& dir) override;
    void OnPhotosListed(const AlbumInfo& album, int total) override;
    void OnPictureStart(const PhotoInfo& photo, int k, int total) override;
    void OnPictureBytes(const PhotoInfo& photo, uint64_t received, uint64_t total) override;
    void OnSmallPictureFallback(const PhotoInfo& photo) override;
    void OnPictureFailed(const PhotoInfo& photo, const std::string& reason) override;
    void OnPictureDone(const PhotoInfo& photo, const std::string& path,
                       PictureOutcome outcome) override;
    void OnPageUnreadable(const AlbumInfo& album, int page, int missing) override;
    void OnAddressExported(const std::string& address) override;
    void OnExportDone(const std::string& path) override;
    void OnRunFinished(const RunCounts& counts, const std::string& accountDir) override;

private:
    DownloadObserver* m_next;
    std::string m_album;  // the album whose pictures are being started
};
