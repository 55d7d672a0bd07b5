#pragma once

#include <string>

#include "album/DownloadEngine.h"

// The words of a download run's texts. This one speaks the program's own Chinese; a front
// end with another language in use gives its own.
class RunWords {
public:
    virtual ~RunWords() = default;
    // "正在下载[album]：(k/total) title ……", with k counted from 1.
    virtual std::string PictureStart(const std::string& album, int k, int total,
                                     const std::string& title) const;
    virtual std::string SkippedPicture() const;
    virtual std::string SmallPicture() const;
    // The same after a failure that was no time-out; by default the text above.
    virtual std::string SmallPictureAfter(const std::string& reason) const;
    virtual std::string FailedPicture() const;
    virtual std::string ExportDone(const std::string& path) const;
    // The text that ends a run that reached an album: where the pictures are, and how many
    // failed when any did or that the run was stopped. A clean run keeps the short text.
    virtual std::string RunEnd(const RunCounts& counts, const std::string& accountDir) const;
    virtual std::string HistoryWait() const;
};

// The notice code of a run's end: NOTICE_TEXT for a clean run, NOTICE_RUN_INCOMPLETE for
// one with failures or a stop.
int RunEndNotice(const RunCounts& counts);

// Says what a run does as status texts (pane 2) and its end as a notice, through the
// front end's services, in `words` (the Chinese ones when null), and passes every event on
// to `next` (when given).
class RunStatusTexts : public DownloadObserver {
public:
    explicit RunStatusTexts(const Services& services, DownloadObserver* next = nullptr,
                            const RunWords* words = nullptr);

    void OnAlbumStart(const AlbumInfo& album, const std::string& dir) override;
    void OnPhotosListed(const AlbumInfo& album, int total) override;
    void OnPictureStart(const PhotoInfo& photo, int k, int total) override;
    void OnPictureBytes(const PhotoInfo& photo, uint64_t received, uint64_t total) override;
    void OnSmallPictureFallback(const PhotoInfo& photo, const std::string& reason,
                                bool timedOut) override;
    void OnPictureFailed(const PhotoInfo& photo, const std::string& reason) override;
    void OnPictureDone(const PhotoInfo& photo, const std::string& path,
                       PictureOutcome outcome) override;
    void OnPageUnreadable(const AlbumInfo& album, int page, int missing) override;
    void OnPagesRepeat(const AlbumInfo& album, int page) override;
    void OnAddressExported(const std::string& address) override;
    void OnAddressNotExported(const std::string& address) override;
    void OnExportDone(const std::string& path) override;
    void OnRunFinished(const RunCounts& counts, const std::string& accountDir) override;
    void OnHistoryWait() override;

    // Whether the end of a run is told as a notice; a front end that shows its own end
    // (the window, with its details and its retry) turns it off.
    bool m_noticeAtEnd = true;

private:
    const Services& m_services;
    DownloadObserver* m_next;
    const RunWords& m_words;
    std::string m_album;  // the album whose pictures are being started
};
