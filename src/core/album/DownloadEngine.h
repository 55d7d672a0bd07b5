#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "album/RunContext.h"
#include "site/AlbumRecords.h"
#include "site/Http.h"
#include "site/SiteClient.h"

class AppSettings;

enum WorkerMode : int32_t { WORKER_DOWNLOAD = 0, WORKER_EXPORT = 1 };

// What happened to one picture, for front ends that count or show progress.
enum class PictureOutcome { Saved, SavedSmall, Skipped, Failed };

// What a download run did with the pictures of the albums it reached, for the report at
// its end.
struct RunCounts {
    int saved = 0;         // full-size or small picture written
    int skipped = 0;       // known to the download history
    int failed = 0;        // neither address came, or its page of the list could not be read
    bool stopped = false;  // the run left early at a stop

    void Count(PictureOutcome outcome);
};

// Optional observer of a run; every call comes from the worker thread, which runs every
// transfer of the run.
class DownloadObserver {
public:
    virtual ~DownloadObserver() = default;
    virtual void OnAlbumStart(const AlbumInfo& album, const std::string& dir) {}
    // Once an album, when its last page is in: `total` is what its pages listed, which may
    // be more or fewer than the catalogue's count (the pages are read until the album ends).
    virtual void OnPhotosListed(const AlbumInfo& album, int total) {}
    virtual void OnPictureStart(const PhotoInfo& photo, int k, int total) {}
    // Bytes received so far by the picture's transfer under way, and its announced total
    // (0 when unknown), about every 100 ms and once more when it is whole; always before
    // OnPictureDone of that picture.
    virtual void OnPictureBytes(const PhotoInfo& photo, uint64_t received, uint64_t total) {}
    // The full-size address failed (not by a stop), with the transfer's reason and whether
    // it timed out: the small picture is asked for next.
    virtual void OnSmallPictureFallback(const PhotoInfo& photo, const std::string& reason,
                                        bool timedOut) {}
    // Neither address came (not by a stop), with the last transfer's reason; OnPictureDone
    // with the outcome Failed follows.
    virtual void OnPictureFailed(const PhotoInfo& photo, const std::string& reason) {}
    virtual void OnPictureDone(const PhotoInfo& photo, const std::string& path,
                               PictureOutcome outcome) {}
    // A page of the album's picture list could not be read; `missing` is the number of
    // pictures the announced count put on it, none of which is listed.
    virtual void OnPageUnreadable(const AlbumInfo& album, int page, int missing) {}
    // The album's page `page` listed only pictures of earlier pages (the site's page list
    // loops back): the list ended there.
    virtual void OnPagesRepeat(const AlbumInfo& album, int page) {}
    virtual void OnAddressExported(const std::string& address) {}
    // An address the export leaves out: not http or https, or holding a control character
    // (a line break in it would make lines of its own in the file).
    virtual void OnAddressNotExported(const std::string& address) {}
    // The export of the addresses ended; its file is `path`.
    virtual void OnExportDone(const std::string& path) {}
    // A download run that reached an album ended, with its counts and the account's folder.
    virtual void OnRunFinished(const RunCounts& counts, const std::string& accountDir) {}
    // After the run, the history's rows wait for another program's lock on the file; the
    // wait lasts up to HistoryStore::kLockPatience.
    virtual void OnHistoryWait() {}
};

// One run's input, made by the front end when the user starts it (the window from a
// snapshot of its ticked rows, the command line from its options), so that nothing the
// user does to the list or the options during the run reaches the run.
struct RunRequest {
    std::string account;
    // The ticked albums in the order the run takes them; the front end's catalogue owns
    // them and outlives the run.
    std::vector<const AlbumInfo*> albums;
    WorkerMode work = WORKER_DOWNLOAD;
    DownloadMode mode = DownloadMode::Cached;
    int jobs = 1;
    bool numbering = true;
    bool skipDownloaded = false;
    // Where an export writes (empty: the program's export file), and whether it adds to
    // the file instead of starting it anew (a later account of one command line).
    std::string exportPath;
    bool exportAppend = false;
    // Where the addresses go instead of a file (the command line's standard output): left
    // open, and not shown to the user as a file.
    std::FILE* exportStream = nullptr;
    // Limits an album to the pictures with these full-size addresses (a retry of those
    // that failed); the pictures keep the numbers they have in the whole album. An album
    // not named here is taken whole.
    std::map<const AlbumInfo*, std::set<std::string>> onlyPictures;

    // Mode, jobs, numbering and skipping as the settings say now; no account or album.
    static RunRequest FromSettings(const AppSettings& settings);
};

// The worker side of a front end: one run downloads or exports the albums of its request,
// on the calling thread, reporting to its observer from that thread and never waiting for
// a window. The pause before every picture, the stall limit and the save folder are read
// from the settings at the moment of use. The front end's context holds the pause and stop.
class DownloadEngine {
public:
    DownloadEngine(RunContext& context, AppSettings& settings);
    virtual ~DownloadEngine();

    // One whole run: the history opened when the request skips known pictures, the
    // download loop or the export, the history's rows written and the history closed.
    void Run(const RunRequest& request);

    // How many pictures are fetched at once: "downjobs" within 1..kMaxJobs, and 1 whenever
    // "downsleep" asks for a pause before every picture.
    static constexpr int kMaxJobs = 16;
    static int JobsFor(const AppSettings& settings);
    static int JobsFor(int jobs, int sleepSeconds);
    // Tries of one picture address that fails with a connection error, a 5xx or a 429.
    static constexpr int kPictureTries = kTransferTries;

    // The program's export file (ProgramFiles).
    std::string ExportFilePath() const;
    // "savepath" (made absolute) joined with the account's safe folder name, ending with "/".
    std::string AccountDir(const std::string& account) const;
    // "downtimeout", or the default where it is 0 or less: no setting means no time-out.
    int32_t TimeoutSeconds() const;

    // Injectable for tests: the pause before every attempt and before every retry, made on
    // the worker thread. Without it the pause before an attempt ends early when the run is
    // stopped, and a retry waits inside the transfer loop while the other transfers go on.
    std::function<void(std::chrono::milliseconds)> m_sleep;
    // Whether the last export could not write the whole file, with the system's reason.
    bool m_exportFailed = false;
    std::string m_exportError;
    DownloadObserver* m_observer = nullptr;
    // The loop the front end fetched the catalogue on, for the run to go on with (null: the
    // run makes its own). Its kept-alive connections then serve the pictures: a run never
    // holds more connections to the site than its jobs, an idle one of the catalogue beside
    // those of the pictures. It must be driven by the thread that runs the engine.
    TransferLoop* m_frontLoop = nullptr;
    // The counts of the current or last download run.
    const RunCounts& LastRun() const { return m_run; }

private:
    struct AlbumRun;
    struct PictureRun;

    void DownloadTicked();
    void ExportAddresses();
    int Jobs() const;

    // The loop a run or an export goes on: the front end's, else one made in `own`.
    TransferLoop& RunLoop(std::optional<TransferLoop>& own);
    // A stop of the run, or the command line's cancel of every transfer.
    bool RunStopped() const;
    TransferAbortCheck StopCheck() const;

    // base + "N)" (with numbering) + the safe name + tail. A path or name too long for its
    // limit keeps as much of the name as fits, followed by a suffix made from the whole
    // name, so that a rerun comes to the same path. Without numbering the name alone tells
    // paths apart, and it is the same on every run, so that a rerun writes over what an
    // earlier one left instead of scattering copies: a name that is empty becomes a suffix
    // made from `key` (the album's or the picture's id), and a path `used` already in this
    // run (an earlier album or picture of the same name in catalogue order) takes that
    // suffix after the name.
    std::string NamedPath(const std::string& base, int number, const std::string& text,
                          const std::string& tail, const std::string& key,
                          std::set<std::string>& used);
    // Pages of an album's list that could not be read: counted with the failures and told
    // to the observer; returns the pictures missing from them.
    int ReportUnreadable(const AlbumInfo& album, const std::vector<UnreadablePage>& pages);
    // The run's steps, all on the worker thread: the next requests of album pages and
    // pictures while jobs are free, an album whose pages are all in, a picture's address
    // that ended.
    bool StartPages();
    void AskAheadOfPictures();
    void AskPage(AlbumRun& album, HttpRequest request, int page);
    bool StartPictures();
    void EnterAlbum(AlbumRun& album);
    void StartAddress(std::shared_ptr<PictureRun> picture);
    void AddressEnded(const std::shared_ptr<PictureRun>& picture, const HttpResult& result);
    void PictureEnded(PictureRun& picture, PictureOutcome outcome);
    // The pictures its pages listed since the last call move into the album's own list;
    // one whose picture has ended (or is not taken) leaves it.
    void TakeListed(AlbumRun& album);
    void Release(AlbumRun& album, int number);
    void LeaveAlbumWhenDone(AlbumRun& album);
    // Its folder is judged (one of failures only is removed) and its pictures freed.
    void LeaveAlbum(AlbumRun& album);
    void ReportDone(const PhotoInfo& photo, const std::string& path, PictureOutcome outcome);

    // The album folders named in this run (their pictures' names are each album's own).
    std::set<std::string> m_albumPaths;
    RunCounts m_run;
    // Both addresses of every picture under way.
    std::multiset<std::string> m_inFlight;

    // The run under way: its transfers, albums in catalogue order, the album whose pictures
    // are being started (m_current) and the next whose pages are to be asked for.
    TransferLoop* m_loop = nullptr;
    std::deque<std::unique_ptr<AlbumRun>> m_albums;
    size_t m_current = 0;
    size_t m_nextPages = 0;
    int m_underWay = 0;  // transfers of pages and pictures not yet ended
    std::string m_accountDir;

    RunRequest m_request;
    RunContext& m_context;
    RunControl& m_control;
    AppSettings& m_settings;
};
