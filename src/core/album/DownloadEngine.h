#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "album/AlbumListSource.h"
#include "site/AlbumRecords.h"
#include "site/Http.h"

class AppSettings;

enum WorkerMode : int32_t { WORKER_DOWNLOAD = 0, WORKER_EXPORT = 1 };

// What happened to one picture, for front ends that count or show progress.
enum class PictureOutcome { Saved, SavedSmall, Skipped, Failed };

// Optional observer of a run; every call comes from the worker thread.
class DownloadObserver {
public:
    virtual ~DownloadObserver() = default;
    virtual void OnAlbumStart(const AlbumInfo& album, const std::string& dir) {}
    virtual void OnPhotosListed(const AlbumInfo& album, int total) {}
    virtual void OnPictureStart(const PhotoInfo& photo, int k, int total) {}
    virtual void OnPictureDone(const PhotoInfo& photo, const std::string& path,
                               PictureOutcome outcome) {}
    // A page of the album's picture list could not be read; `missing` is the number of
    // pictures the announced count put on it, none of which is listed.
    virtual void OnPageUnreadable(const AlbumInfo& album, int page, int missing) {}
    virtual void OnAddressExported(const std::string& address) {}
};

// The worker side of the album page: one run downloads or exports the ticked albums of
// an album list. The settings are read at the moment of use, so a change made during a
// run takes effect at its next use.
class DownloadEngine {
public:
    DownloadEngine(AlbumListSource& list, AppSettings& settings);
    virtual ~DownloadEngine() = default;

    // One worker run (on the calling thread): start hand-over to the UI thread, the
    // download loop or the export, end hand-over.
    void RunWorker(WorkerMode mode);

    // The start and end hand-overs; run on the UI thread.
    void OnWorkerStarting();
    void OnWorkerFinished();

    void DownloadTicked();
    bool DownloadPicture(std::string url, std::string path);
    void ExportAddresses();

    // The program's export file (ProgramFiles).
    static std::string ExportFilePath();
    // "savepath" (made absolute) joined with the account's safe folder name, ending with "/".
    std::string AccountDir() const;
    // "downtimeout", or the default where it is 0 or less: no setting means no time-out.
    int32_t TimeoutSeconds() const;

    std::string m_albumAccount;
    WorkerMode m_workerMode = WORKER_DOWNLOAD;
    PictureDownloader m_downloader = DownloadCached;

    // Injectable for tests: the pause before every attempt.
    std::function<void(std::chrono::milliseconds)> m_sleep;
    // Where the export writes (empty: ExportFilePath()), and whether its last run could
    // not write the whole file, with the system's reason.
    std::string m_exportPath;
    // Adds to the export file instead of starting it anew (a later account of one run).
    bool m_exportAppend = false;
    bool m_exportFailed = false;
    std::string m_exportError;
    DownloadObserver* m_observer = nullptr;

protected:
    // The site operation and the page's hooks; the album page may replace them.
    virtual void FetchPhotos(const AlbumInfo& album, PhotoList& photos);
    virtual void OnDownloadStart() {}
    virtual void OnDownloadDone() {}

private:
    // base + "N)" (with numbering) + the safe name + tail, with a GUID name part where the
    // path is too long or, without numbering, empty or taken.
    std::string NamedPath(const std::string& base, int number, const std::string& text,
                          const std::string& tail) const;

    AlbumListSource& m_list;
    AppSettings& m_settings;
    // The outcome of the last DownloadPicture call, for the observer.
    bool m_lastSkipped = false;
};

// The downloader a "downstyle" value selects.
PictureDownloader DownloaderForStyle(int32_t downstyle);
