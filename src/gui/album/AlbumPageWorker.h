#pragma once

#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RunTally.h"
#include "RunTexts.h"
#include "album/Coalescer.h"
#include "album/DownloadEngine.h"
#include "album/WindowRunWords.h"
#include "site/SiteClient.h"

class AlbumList;
class AppSettings;
struct RunContext;

// What a catalogue fetch is asked for: the account, and whether its albums become
// thumbnails (the icon view) written as "<tmpDir><catalogue position>.bmp".
struct FetchRequest {
    std::string account;
    bool thumbnails = false;
    std::string tmpDir;
    QSize square{200, 200};
    int jobs = 1;
};

// The one way between the album page and the core: a click becomes a value (a fetch
// request, or a run request made from a snapshot of the ticked rows), the value is worked
// on one thread of the worker's own, and what happens there comes back as events queued
// to the UI thread. The worker's thread never waits for the window: status texts go
// through the services, which show the latest, and the counts of a run are read by the
// window a few times a second. One fetch or one run at a time; the page owns the worker,
// which stops and joins its thread before it goes.
class AlbumPageWorker : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kShowEvery{100};
    // Thumbnails are decoded and scaled side by side with the transfers, by at most this
    // many threads, neither the UI thread nor the transfers' one.
    static constexpr int kDecoders = 2;

    AlbumPageWorker(RunContext& context, AppSettings& settings, QObject* parent = nullptr);
    ~AlbumPageWorker() override;

    // The run request of the ticked rows of `list`, in row order, with the settings' mode,
    // jobs, numbering and skipping as they are now; `announced` receives the picture count
    // the catalogue gave each album, which the progress counts against.
    RunRequest Snapshot(const AlbumList& list, const std::string& account, WorkerMode work,
                        std::map<const AlbumInfo*, int>& announced) const;

    // False while a fetch or a run is under way (its end not yet handed to the window).
    bool StartFetch(FetchRequest request);
    bool StartRun(RunRequest request, const std::map<const AlbumInfo*, int>& announced);
    bool IsBusy() const { return m_kind != Idle; }
    bool IsRunning() const { return m_kind == Running; }
    // Ends the fetch or run under way as soon as it can and joins its thread: transfers
    // are cancelled (a run keeps no partial file), a run's history is written and closed.
    // Its end event is not delivered; the page is told nothing more.
    void StopAndJoin();

    // The counts of the current or last run.
    const RunTally& Tally() const { return m_tally; }
    void SetPaused(bool paused) { m_tally.SetPaused(paused); }

signals:
    // The catalogue is read: the albums of the account in catalogue order, each with its
    // position as index. The page keeps them; the worker still fills their previews.
    void CatalogRead(const CatalogFetch& fetch, std::shared_ptr<AlbumCatalog> catalog);
    // Thumbnails of these catalogue positions are written (several at once, coalesced).
    void ThumbnailsReady(const std::vector<int>& positions);
    void FetchFinished();
    // The run's counts changed; a few times a second at most.
    void RunProgressed();
    void RunFinished();

private:
    enum Kind { Idle, Fetching, Running };

    void Start(Kind kind, std::function<void()> body);
    // Runs `fn` on the UI thread later, unless the worker is gone by then.
    void Post(std::function<void()> fn);
    void Ended();
    void FetchBody(const FetchRequest& request);
    void MakeThumbnails(TransferLoop& loop, const FetchRequest& request,
                        const std::vector<AlbumInfo*>& albums);
    void Decode(int position, const std::string& path, bool downloaded, QSize square);
    void TakeReadyThumbnails();

    RunContext& m_context;
    AppSettings& m_settings;
    Kind m_kind = Idle;
    std::thread m_thread;
    // A fetch's own cancel; a run's is the context's control.
    std::atomic<bool> m_cancel{false};
    // Each start counts up: an end event of a joined-away job finds the count moved on.
    std::atomic<unsigned> m_job{0};

    // Thumbnails written and not yet told to the page.
    std::mutex m_readyMutex;
    std::vector<int> m_ready;
    int m_readyCount = 0;
    int m_albumCount = 0;
    Coalescer m_thumbnails;
    QThreadPool m_decoders;

    WindowRunWords m_words;
    RunTally m_tally;
    RunStatusTexts m_runTexts;
    Coalescer m_progress;
};
