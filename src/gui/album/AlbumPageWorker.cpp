#include "album/AlbumPageWorker.h"

#include <QMetaObject>

#include "album/AlbumList.h"
#include "album/AlbumPage.h"
#include "album/RunContext.h"
#include "album/Thumbnail.h"
#include "app/AnsiText.h"
#include "app/MessageBoxes.h"
#include "persistence/AppSettings.h"
#include "site/Http.h"

namespace {

void StatusOf(RunContext& context, const QString& text, bool tip = false) {
    context.services.SetStatusText(ToAnsi(text), 2);
    if (tip) context.services.ShowTrayTip(ToAnsi(text), ToAnsi(ProgramTitle()));
}

}  // namespace

AlbumPageWorker::AlbumPageWorker(RunContext& context, AppSettings& settings, QObject* parent)
    : QObject(parent),
      m_context(context),
      m_settings(settings),
      m_thumbnails(
          kShowEvery, [this] { TakeReadyThumbnails(); }, this),
      m_runTexts(context.services, &m_tally, &m_words),
      m_progress(
          kShowEvery, [this] { emit RunProgressed(); }, this) {
    m_decoders.setMaxThreadCount(kDecoders);
    // The counts are exact under the tally's lock; the window only looks at them now and
    // then, so the run never stands still for a repaint.
    m_tally.changed = [this] { m_progress.Poke(); };
    // The page tells the run's end itself, with the failed pictures and a retry.
    m_runTexts.m_noticeAtEnd = false;
}

AlbumPageWorker::~AlbumPageWorker() { StopAndJoin(); }

RunRequest AlbumPageWorker::Snapshot(const AlbumList& list, const std::string& account,
                                     WorkerMode work,
                                     std::map<const AlbumInfo*, int>& announced) const {
    RunRequest request = RunRequest::FromSettings(m_settings);
    request.account = account;
    request.work = work;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const AlbumRow* row = list.GetItemData(i);
        if (!row || !row->album || !list.GetCheck(i)) continue;
        request.albums.push_back(row->album);
        announced[row->album] = row->album->count;
    }
    return request;
}

void AlbumPageWorker::Start(Kind kind, std::function<void()> body) {
    m_kind = kind;
    m_cancel = false;
    ++m_job;
    m_thread = std::thread([this, body = std::move(body)] {
        body();
        Post([this] { Ended(); });
    });
}

void AlbumPageWorker::Post(std::function<void()> fn) {
    // What a stopped job still posts is for nobody: StopAndJoin has moved the count on.
    const unsigned job = m_job;
    QMetaObject::invokeMethod(
        this,
        [this, job, fn = std::move(fn)] {
            if (job == m_job) fn();
        },
        Qt::QueuedConnection);
}

void AlbumPageWorker::Ended() {
    // The thread's last act was to post this; joining it costs nothing.
    if (m_thread.joinable()) m_thread.join();
    const Kind kind = m_kind;
    m_kind = Idle;
    if (kind == Fetching) {
        m_thumbnails.FlushNow();
        emit FetchFinished();
    } else if (kind == Running) {
        m_progress.FlushNow();
        emit RunFinished();
    }
}

void AlbumPageWorker::StopAndJoin() {
    if (!m_thread.joinable()) {
        m_kind = Idle;
        return;
    }
    // The end event, still queued or not yet posted, is for a job nobody waits for.
    ++m_job;
    m_cancel = true;
    if (m_kind == Running) {
        m_context.control.CancelTransfers();
        m_context.control.Stop();
    }
    // A fetch waits for its decoders before its thread ends.
    m_thread.join();
    if (m_kind == Running) m_context.control.AllowTransfers();
    m_kind = Idle;
}

// ---- The catalogue fetch ----

bool AlbumPageWorker::StartFetch(FetchRequest request) {
    if (IsBusy()) return false;
    {
        std::lock_guard lock(m_readyMutex);
        m_ready.clear();
        m_readyCount = 0;
        m_albumCount = 0;
    }
    Start(Fetching, [this, request = std::move(request)] { FetchBody(request); });
    return true;
}

void AlbumPageWorker::FetchBody(const FetchRequest& request) {
    auto catalog = std::make_shared<AlbumCatalog>();
    TransferLoop loop(&m_cancel);
    const CatalogFetch fetch = ReadCatalog(m_context.hosts, request.account, *catalog, loop);
    std::vector<AlbumInfo*> albums;
    for (size_t i = 0; i < catalog->size(); ++i) {
        (*catalog)[i]->index = static_cast<int32_t>(i);
        albums.push_back((*catalog)[i].get());
    }
    Post([this, fetch, catalog] { emit CatalogRead(fetch, catalog); });
    if (!request.thumbnails || albums.empty() || m_cancel) return;

    StatusOf(m_context, AlbumPage::tr("%1 共有 %n 个相册，正在获取预览图……", nullptr,
                                      static_cast<int>(albums.size()))
                            .arg(FromAnsi(request.account)));
    StatusOf(m_context, AlbumPageBase::tr("正在显示相册，请稍等……"), true);
    MakeThumbnails(loop, request, albums);
    if (!m_cancel)
        StatusOf(m_context, AlbumPageBase::tr("相册显示完毕，请选择您要想下载的相册进行下载"),
                 true);
}

void AlbumPageWorker::MakeThumbnails(TransferLoop& loop, const FetchRequest& request,
                                     const std::vector<AlbumInfo*>& albums) {
    {
        std::lock_guard lock(m_readyMutex);
        m_albumCount = static_cast<int>(albums.size());
    }
    // Each album takes one job from its preview's look-up to the end of the preview's
    // download; the albums after it fill the jobs as they come free. Nothing is shown
    // from here: the decoders make the thumbnail and tell the page.
    const int total = static_cast<int>(albums.size());
    const int jobs = std::max(1, request.jobs);
    int next = 0;
    int underWay = 0;
    auto downloaded = [this, &underWay, &request](int n, const std::string& path, bool ok) {
        --underWay;
        Decode(n, path, ok, request.square);
    };
    auto start = [&](int n) {
        AlbumInfo& album = *albums[static_cast<size_t>(n)];
        const std::string path = request.tmpDir + std::to_string(n) + ".bmp";
        ++underWay;
        auto fetchPreview = [&, n, path](const std::string& address) {
            if (address.empty() || m_cancel) {
                downloaded(n, path, false);
                return;
            }
            // The preview becomes its thumbnail in place once downloaded.
            DownloadHooks hooks;
            hooks.rewritesFile = true;
            hooks.cache = &m_context.cache;
            StartDownload(loop, DownloadMode::Cached, address, path, 0, std::move(hooks),
                          [&, n, path](HttpResult result) { downloaded(n, path, result.ok); });
        };
        // An album without pictures has no preview to look up.
        if (album.count < 1) {
            loop.Post({}, [fetchPreview](HttpResult) { fetchPreview({}); });
            return;
        }
        loop.Start(PreviewRequest(m_context.hosts, request.account, album),
                   [&album, fetchPreview](HttpResult result) {
                       TakePreview(album, result);
                       fetchPreview(album.previewUrl);
                   });
    };
    while (next < total || underWay > 0) {
        while (underWay < jobs && next < total && !m_cancel) start(next++);
        if (m_cancel && underWay == 0) break;
        loop.Step();
    }
    m_decoders.waitForDone();
}

void AlbumPageWorker::Decode(int position, const std::string& path, bool downloaded, QSize square) {
    m_decoders.start([this, position, path, downloaded, square] {
        if (m_cancel) return;
        const QString file = FromAnsi(path);
        // A failed download leaves whatever an earlier fetch wrote at this path; it must
        // not be shown for this album, so only a fresh download is decoded.
        const QImage thumbnail = MakeThumbnail(downloaded ? file : QString(), square);
        const bool written = WriteThumbnailBitmap(thumbnail, file);
        {
            // A row whose bitmap could not be written keeps no picture, rather than what
            // an earlier fetch left in the file; it still counts as shown.
            std::lock_guard lock(m_readyMutex);
            if (written)
                m_ready.push_back(position);
            else
                ++m_readyCount;
        }
        m_thumbnails.Poke();
    });
}

void AlbumPageWorker::TakeReadyThumbnails() {
    std::vector<int> ready;
    int shown = 0, total = 0;
    {
        std::lock_guard lock(m_readyMutex);
        ready.swap(m_ready);
        m_readyCount += static_cast<int>(ready.size());
        shown = m_readyCount;
        total = m_albumCount;
    }
    m_context.services.SetStatusText(
        ToAnsi(AlbumPageBase::tr("正在显示第 %1/%2 个相册……").arg(shown).arg(total)), 2);
    if (!ready.empty()) emit ThumbnailsReady(ready);
}

// ---- The download run and the export ----

bool AlbumPageWorker::StartRun(RunRequest request,
                               const std::map<const AlbumInfo*, int>& announced) {
    if (IsBusy()) return false;
    m_tally.Reset(announced);
    Start(Running, [this, request = std::move(request)] {
        DownloadEngine engine(m_context, m_settings);
        engine.m_observer = &m_runTexts;
        engine.Run(request);
    });
    return true;
}
