#include "album/DownloadEngine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "album/DownloadGate.h"
#include "album/FileNames.h"
#include "persistence/AppSettings.h"
#include "platform/AppDir.h"
#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "platform/SystemPaths.h"
#include "platform/TaskPool.h"
#include "platform/Utf8Path.h"
#include "site/SiteClient.h"

namespace {

bool Exists(const std::string& path) { return fileops::PathExists(path); }

bool IsDirectory(const std::string& path) { return fileops::IsFolder(path); }

void MakeOneFolder(const std::string& dir) { fileops::MakeFolder(dir); }

// What killed runs left in the account folder and every album folder of it, also those
// this run does not write to: a run without numbering gives its albums new folders when the
// old ones are there. Temporary files of a run still under way are locked and stay.
void RemoveStaleFilesOfAccount(const std::string& accountDir) {
    AtomicFile::RemoveStaleFiles(accountDir);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(accountDir), ec)) {
        std::error_code kind;
        if (entry.is_directory(kind) && !entry.is_symlink(kind))
            AtomicFile::RemoveStaleFiles(Utf8Text(entry.path()));
    }
}

std::string Numbered(int n) { return std::to_string(n) + ")"; }

// A stop of the run, or the command line's cancel of every transfer. The state alone keeps
// saying "stopped" after the run it stopped has ended (a new run only opens the gate), so
// the stop counts only while it holds the gate closed.
bool Stopped() { return StopRequested() || TransfersCancelled(); }

// A pause that a stop cuts short, so that a long Retry-After does not hold a stopped run.
void PauseUnlessStopped(std::chrono::milliseconds ms) { PauseUnless(ms, Stopped); }

const char kBigFailedText[] = "该图片下载超时，正在尝试为您下载小图片";
const char kFailedText[] = "读取图片失败了，请先看看其他照片吧";
const char kSkippedText[] =
    "该图片之前已经下载过此处不再下载，您也可以设置配置选项不过滤重复下载的图片";

}  // namespace

std::string RunEndText(const RunCounts& counts, const std::string& accountDir) {
    const std::string where = "图片保存在：\n" + accountDir;
    if (counts.failed == 0 && !counts.stopped) return "相册下载完毕，" + where;
    const std::string tally = "保存 " + std::to_string(counts.saved) + " 张，跳过 " +
                              std::to_string(counts.skipped) + " 张，失败 " +
                              std::to_string(counts.failed) + " 张\n";
    if (counts.stopped) return "相册下载已停止。\n" + tally + where;
    return "相册下载完毕，但有 " + std::to_string(counts.failed) + " 张图片下载失败。\n" + tally +
           where;
}

int RunEndNotice(const RunCounts& counts) {
    return counts.failed == 0 && !counts.stopped ? NOTICE_TEXT : NOTICE_RUN_INCOMPLETE;
}

PictureDownloader DownloaderForStyle(int32_t downstyle) {
    switch (downstyle) {
        case 0:
            return DownloadCached;
        case 1:
            return DownloadSteady;
        default:
            return DownloadOpenUrl;
    }
}

DownloadEngine::DownloadEngine(AlbumListSource& list, AppSettings& settings)
    : m_sleep(PauseUnlessStopped), m_list(list), m_settings(settings) {}

void DownloadEngine::RunWorker(WorkerMode mode) {
    m_workerMode = mode;
    RunOnUiThread([this] { OnWorkerStarting(); });
    if (m_workerMode == WORKER_DOWNLOAD)
        DownloadTicked();
    else if (m_workerMode == WORKER_EXPORT)
        ExportAddresses();
    // Waiting for another program's lock on the history happens here, where it holds up
    // neither the window nor the close that follows.
    m_settings.FlushHistory();
    RunOnUiThread([this] { OnWorkerFinished(); });
}

void DownloadEngine::OnWorkerStarting() {
    OnDownloadStart();
    DownloadGate.Set();
    // Opening the gate must not undo a stop that came before the run could start: one
    // that cancelled the transfers still holds.
    if (TransfersCancelled()) StopDownload();
    if (m_settings.dupfilter == 1) m_settings.OpenHistory();
    m_downloader = DownloaderForStyle(m_settings.downstyle);
}

void DownloadEngine::OnWorkerFinished() {
    OnDownloadDone();
    m_settings.CloseHistory();
}

void DownloadEngine::FetchPhotos(const AlbumInfo& album, PhotoList& photos) {
    ReportUnreadable(album, ::FetchPhotos(m_albumAccount, album, photos, StopRequested, Jobs()));
}

void DownloadEngine::ReportUnreadable(const AlbumInfo& album,
                                      const std::vector<UnreadablePage>& pages) {
    for (const UnreadablePage& page : pages) {
        m_run.failed += page.missing;
        if (m_observer) m_observer->OnPageUnreadable(album, page.page, page.missing);
    }
}

int32_t DownloadEngine::TimeoutSeconds() const {
    const int32_t seconds = m_settings.downtimeout;
    return seconds > 0 ? seconds : kDefaultDownloadTimeout;
}

std::string DownloadEngine::AccountDir() const {
    std::string root = m_settings.SavePath();
    // The history keeps the files' paths, and a relative one would mean another file as
    // soon as a run starts from another folder.
    if (!root.empty() && RootLength(root) == 0) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(Utf8Path(root), ec);
        if (!ec) root = Utf8Text(absolute);
    }
    // A typed save directory may lack its trailing separator; the account folder is
    // joined to it, never glued onto the folder's name. The account's folder name is made
    // safe like every other name, so no account text places files outside the root.
    std::string account = MakeFileName(m_albumAccount);
    if (account.empty()) return JoinPath(root, "");
    return JoinPath(root, account) + "/";
}

int DownloadEngine::Jobs() const { return JobsFor(m_settings); }

int DownloadEngine::JobsFor(const AppSettings& settings) {
    if (settings.downsleep > 0) return 1;
    return std::clamp<int>(settings.downjobs, 1, kMaxJobs);
}

std::string DownloadEngine::NamedPath(const std::string& base, int number, const std::string& text,
                                      const std::string& tail) {
    // With numbering the number keeps paths apart, so only the length is checked; without
    // it an empty name or an existing path would mix two albums or overwrite a picture.
    const bool numbering = m_settings.needno == 1;
    const std::string prefix = numbering ? Numbered(number) : std::string();
    std::string name = MakeFileName(text);
    std::string path = base + prefix + name + tail;
    // The name's own component: a folder's tail is only its separator.
    const std::string ending =
        !tail.empty() && tail.back() == '/' ? tail.substr(0, tail.size() - 1) : tail;
    if (LegacyPathBytes(path) > kMaxEnginePathBytes ||
        prefix.size() + name.size() + ending.size() > kMaxNameComponentBytes) {
        const size_t fixedLegacy = LegacyPathBytes(base + prefix + tail);
        const size_t fixedBytes = prefix.size() + ending.size();
        name = ShortenedName(
            name, fixedLegacy < kMaxEnginePathBytes ? kMaxEnginePathBytes - fixedLegacy : 0,
            fixedBytes < kMaxNameComponentBytes ? kMaxNameComponentBytes - fixedBytes : 0);
        path = base + prefix + name + tail;
    }
    // A name held by a transfer still under way is only taken if that transfer succeeds,
    // as a run of one job would find it: its end is waited for (rare: names seldom clash).
    if (!numbering && m_pool && m_reserved.count(path) && !Exists(path)) m_pool->WaitUntil(0);
    if (!numbering && (name.empty() || Exists(path) || m_reserved.count(path))) {
        NewGuidName(name);
        path = base + prefix + name + tail;
    }
    if (m_reserveNames) m_reserved.insert(path);
    return path;
}

void DownloadEngine::DownloadTicked() {
    std::string root = m_settings.SavePath();
    PrepareDefaultSaveDir(root);
    if (root.empty() || !IsDirectory(root)) {
        MainNotice(NOTICE_SAVE_DIR_MISSING);
        return;
    }
    const std::string accountDir = AccountDir();
    if (!Exists(accountDir)) MakeOneFolder(accountDir);
    RemoveStaleFilesOfAccount(accountDir);

    // One at a time, every picture runs on this thread as it always did; in parallel the
    // pool's threads run the transfers while this thread decides every name in order.
    const int jobs = Jobs();
    m_reserved.clear();
    m_inFlight.clear();
    m_reserveNames = jobs > 1;
    std::unique_ptr<TaskPool> pool;
    if (jobs > 1) {
        // A stop ends the transfers in flight, not only the loop that starts them.
        pool = std::make_unique<TaskPool>(jobs, TransferThreadStart(Stopped));
    }
    m_pool = pool.get();

    m_run = {};
    bool anyAlbum = false;
    for (int i = 0; i < m_list.RowCount(); ++i) {
        if (!PassCheckpoint()) {
            m_run.stopped = true;
            break;
        }
        if (!m_list.IsRowTicked(i)) continue;
        const AlbumInfo* album = m_list.RowAlbum(i);
        if (album == nullptr) continue;
        anyAlbum = true;

        const std::string dir = NamedPath(accountDir, album->index + 1, album->name, "/");
        const bool madeHere = !Exists(dir);
        MakeOneFolder(dir);
        if (m_observer) m_observer->OnAlbumStart(*album, dir);
        const RunCounts before = m_run;
        DownloadAlbum(*album, dir, pool.get());
        // A folder this run made and filled with nothing but failures would only look like
        // a download; an album with no pictures at all keeps its (empty) folder.
        if (madeHere && m_run.failed > before.failed && m_run.saved == before.saved) {
            std::error_code notEmpty;  // a file of somebody else's keeps the folder
            std::filesystem::remove(Utf8Path(dir), notEmpty);
        }
    }
    m_pool = nullptr;
    pool.reset();
    m_reserved.clear();
    m_inFlight.clear();

    if (anyAlbum) {
        MainNotice(RunEndNotice(m_run), RunEndText(m_run, accountDir));
        OpenPath(accountDir);
    } else {
        MainNotice(NOTICE_NOTHING_TICKED);
    }
}

void DownloadEngine::DownloadAlbum(const AlbumInfo& album, const std::string& dir, TaskPool* pool) {
    PhotoList photos;
    FetchPhotos(album, photos);
    const int total = static_cast<int>(photos.size());
    if (m_observer) m_observer->OnPhotosListed(album, total);
    const size_t slots = static_cast<size_t>(Jobs());
    for (int k = 0; k < total; ++k) {
        // A pause lets the transfers in flight end (and be reported) before it holds.
        if (pool && IsGateClosed(&DownloadGate)) pool->WaitUntil(0);
        if (!PassCheckpoint()) {
            m_run.stopped = true;
            break;
        }
        const PhotoInfo& p = *photos[static_cast<size_t>(k)];
        char head[64];
        std::snprintf(head, sizeof(head), "(%d/%d) ", k + 1, total);
        SetStatusText("正在下载[" + album.name + "]：" + head + p.title + " ……", 2);
        if (m_observer) m_observer->OnPictureStart(p, k, total);

        const std::string f = NamedPath(dir, k + 1, p.title, ".jpg");
        if (!pool) {
            const PictureOutcome outcome =
                FetchPicture(p, f, [](const std::string& text) { SetStatusText(text, 2); });
            // A cancelled transfer is no failure of the site's: it is not reported.
            if (outcome == PictureOutcome::Failed && TransfersCancelled()) {
                m_run.stopped = true;
                break;
            }
            ReportDone(p, f, outcome);
            continue;
        }
        // With the history on, an address under way counts as known, as it would once
        // its transfer had ended: the picture waits for that end before it asks.
        if (m_settings.dupfilter == 1 &&
            (m_inFlight.count(p.bigUrl) != 0 || m_inFlight.count(p.smallUrl) != 0))
            pool->WaitUntil(0);
        m_inFlight.insert(p.bigUrl);
        m_inFlight.insert(p.smallUrl);
        pool->Submit([this, &p, f]() -> TaskPool::Report {
            auto texts = std::make_shared<std::vector<std::string>>();
            // Several pictures are under way at once, so their bytes go out per picture.
            if (DownloadObserver* observer = m_observer)
                SetThreadDownloadProgress([observer, &p](uint64_t received, uint64_t size) {
                    observer->OnPictureBytes(p, received, size);
                });
            const PictureOutcome outcome =
                FetchPicture(p, f, [texts](const std::string& text) { texts->push_back(text); });
            SetThreadDownloadProgress({});
            return [this, &p, f, outcome, texts] {
                Release(p, f, outcome);
                if (outcome == PictureOutcome::Failed && TransfersCancelled()) {
                    m_run.stopped = true;
                    return;
                }
                for (const std::string& text : *texts) SetStatusText(text, 2);
                ReportDone(p, f, outcome);
            };
        });
        pool->WaitUntil(slots - 1);
    }
    // The pictures refer to the list: every transfer ends before it is freed.
    if (pool) pool->WaitUntil(0);
    FreePhotoList(photos);
}

void DownloadEngine::Release(const PhotoInfo& photo, const std::string& path,
                             PictureOutcome outcome) {
    m_inFlight.erase(m_inFlight.find(photo.bigUrl));
    m_inFlight.erase(m_inFlight.find(photo.smallUrl));
    // A failed or skipped picture leaves its name free, as it leaves no file there.
    if (outcome == PictureOutcome::Failed || outcome == PictureOutcome::Skipped)
        m_reserved.erase(path);
}

void RunCounts::Count(PictureOutcome outcome) {
    switch (outcome) {
        case PictureOutcome::Saved:
        case PictureOutcome::SavedSmall:
            ++saved;
            break;
        case PictureOutcome::Skipped:
            ++skipped;
            break;
        case PictureOutcome::Failed:
            ++failed;
            break;
    }
}

void DownloadEngine::ReportDone(const PhotoInfo& photo, const std::string& path,
                                PictureOutcome outcome) {
    m_run.Count(outcome);
    if (m_observer) m_observer->OnPictureDone(photo, path, outcome);
}

PictureOutcome DownloadEngine::FetchPicture(const PhotoInfo& p, const std::string& f,
                                            const StatusSink& status) {
    bool skipped = false;
    if (TryAddress(p.bigUrl, f, skipped, status))
        return skipped ? PictureOutcome::Skipped : PictureOutcome::Saved;
    if (Stopped()) return PictureOutcome::Failed;  // ended by the stop: no second address
    status(kBigFailedText);
    if (TryAddress(p.smallUrl, f, skipped, status))
        return skipped ? PictureOutcome::Skipped : PictureOutcome::SavedSmall;
    if (!Stopped()) status(kFailedText);
    return PictureOutcome::Failed;
}

bool DownloadEngine::TryAddress(const std::string& url, const std::string& path, bool& skipped,
                                const StatusSink& status) {
    skipped = false;
    const int32_t sleepSeconds = m_settings.downsleep;
    if (sleepSeconds != 0) m_sleep(std::chrono::milliseconds(int64_t{sleepSeconds} * 1000));
    const bool filter = m_settings.dupfilter == 1;
    if (filter && m_settings.IsInHistory(url)) {
        status(kSkippedText);
        skipped = true;
        return true;
    }
    for (int attempt = 1;; ++attempt) {
        ResetLastHttpResult();
        if (m_downloader(url, path, TimeoutSeconds()) != HTTP_FAILED) {
            if (filter) m_settings.AddHistory(url, path);
            return true;
        }
        const HttpResult& result = LastHttpResult();
        if (attempt >= kPictureTries || Stopped() || !IsRetryable(result)) return false;
        m_sleep(RetryPause(result, attempt));
        if (Stopped()) return false;
    }
}

bool DownloadEngine::DownloadPicture(std::string url, std::string path) {
    bool skipped = false;
    return TryAddress(url, path, skipped, [](const std::string& text) { SetStatusText(text, 2); });
}

std::string DownloadEngine::ExportFilePath() { return CurrentProgramFiles().exportFile; }
