#include "album/DownloadEngine.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "album/DownloadGate.h"
#include "album/FileNames.h"
#include "persistence/AppSettings.h"
#include "platform/AppDir.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "site/HttpTargetFile.h"
#include "site/SiteClient.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeOneFolder(const std::string& dir) { ::mkdir(dir.c_str(), 0777); }

std::string Numbered(int n) { return std::to_string(n) + ")"; }

}  // namespace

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
    : m_sleep([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }),
      m_list(list),
      m_settings(settings) {}

void DownloadEngine::RunWorker(WorkerMode mode) {
    m_workerMode = mode;
    RunOnUiThread([this] { OnWorkerStarting(); });
    if (m_workerMode == WORKER_DOWNLOAD)
        DownloadTicked();
    else if (m_workerMode == WORKER_EXPORT)
        ExportAddresses();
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
    const auto unreadable = ::FetchPhotos(m_albumAccount, album, photos, StopRequested);
    if (m_observer)
        for (const UnreadablePage& page : unreadable)
            m_observer->OnPageUnreadable(album, page.page, page.missing);
}

int32_t DownloadEngine::TimeoutSeconds() const {
    const int32_t seconds = m_settings.downtimeout;
    return seconds > 0 ? seconds : kDefaultDownloadTimeout;
}

std::string DownloadEngine::AccountDir() const {
    std::string root = m_settings.SavePath();
    // The history keeps the files' paths, and a relative one would mean another file as
    // soon as a run starts from another folder.
    if (!root.empty() && root.front() != '/') {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(root, ec);
        if (!ec) root = absolute.string();
    }
    // A typed save directory may lack its trailing separator; the account folder is
    // joined to it, never glued onto the folder's name. The account's folder name is made
    // safe like every other name, so no account text places files outside the root.
    std::string account = MakeFileName(m_albumAccount);
    if (account.empty()) return JoinPath(root, "");
    return JoinPath(root, account) + "/";
}

std::string DownloadEngine::NamedPath(const std::string& base, int number, const std::string& text,
                                      const std::string& tail) const {
    // With numbering the number keeps paths apart, so only the length is checked; without
    // it an empty name or an existing path would mix two albums or overwrite a picture.
    const bool numbering = m_settings.needno == 1;
    const std::string prefix = numbering ? Numbered(number) : std::string();
    std::string name = MakeFileName(text);
    std::string path = base + prefix + name + tail;
    const bool clash = !numbering && (name.empty() || Exists(path));
    if (path.size() > kMaxEnginePathBytes || clash) {
        NewGuidName(name);
        path = base + prefix + name + tail;
    }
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

    bool anyAlbum = false;
    for (int i = 0; i < m_list.RowCount(); ++i) {
        if (!PassCheckpoint()) break;
        if (!m_list.IsRowTicked(i)) continue;
        const AlbumInfo* album = m_list.RowAlbum(i);
        if (album == nullptr) continue;
        anyAlbum = true;

        const std::string dir = NamedPath(accountDir, album->index + 1, album->name, "/");
        MakeOneFolder(dir);
        // What a killed run left behind; the temporary files of a run still under way stay.
        HttpTargetFile::RemoveStaleFiles(dir);
        if (m_observer) m_observer->OnAlbumStart(*album, dir);

        PhotoList photos;
        FetchPhotos(*album, photos);
        const int total = static_cast<int>(photos.size());
        if (m_observer) m_observer->OnPhotosListed(*album, total);
        for (int k = 0; k < total; ++k) {
            if (!PassCheckpoint()) break;
            const PhotoInfo& p = *photos[static_cast<size_t>(k)];
            char head[64];
            std::snprintf(head, sizeof(head), "(%d/%d) ", k + 1, total);
            SetStatusText("正在下载[" + album->name + "]：" + head + p.title + " ……", 2);
            if (m_observer) m_observer->OnPictureStart(p, k, total);

            const std::string f = NamedPath(dir, k + 1, p.title, ".jpg");
            PictureOutcome outcome = PictureOutcome::Saved;
            bool ok = DownloadPicture(p.bigUrl, f);
            // A cancelled transfer is no failure of the site's and gets no second try.
            if (!ok && TransfersCancelled()) break;
            if (ok && m_lastSkipped) outcome = PictureOutcome::Skipped;
            if (!ok) {
                SetStatusText("该图片下载超时，正在尝试为您下载小图片", 2);
                ok = DownloadPicture(p.smallUrl, f);
                if (!ok && TransfersCancelled()) break;
                outcome =
                    !ok ? PictureOutcome::Failed
                        : (m_lastSkipped ? PictureOutcome::Skipped : PictureOutcome::SavedSmall);
                if (!ok) SetStatusText("读取图片失败了，请先看看其他照片吧", 2);
            }
            if (m_observer) m_observer->OnPictureDone(p, f, outcome);
        }
        FreePhotoList(photos);
    }

    if (anyAlbum) {
        MainNotice(NOTICE_TEXT, "相册下载完毕，图片保存在：\n" + accountDir);
        OpenPath(accountDir);
    } else {
        MainNotice(NOTICE_NOTHING_TICKED);
    }
}

bool DownloadEngine::DownloadPicture(std::string url, std::string path) {
    m_lastSkipped = false;
    const int32_t sleepSeconds = m_settings.downsleep;
    if (sleepSeconds != 0) m_sleep(std::chrono::milliseconds(int64_t{sleepSeconds} * 1000));
    uint32_t r;
    if (m_settings.dupfilter == 1) {
        if (m_settings.IsInHistory(url)) {
            SetStatusText(
                "该图片之前已经下载过此处不再下载，您也可以设置配置选项不过滤重复下载的图片", 2);
            m_lastSkipped = true;
            return true;
        }
        r = m_downloader(url, path, TimeoutSeconds());
        if (r != HTTP_FAILED) m_settings.AddHistory(url, path);
    } else {
        r = m_downloader(url, path, TimeoutSeconds());
    }
    return r != HTTP_FAILED;
}

std::string DownloadEngine::ExportFilePath() { return CurrentProgramFiles().exportFile; }
