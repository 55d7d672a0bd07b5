#include "album/DownloadEngine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "album/FileNames.h"
#include "persistence/AppSettings.h"
#include "platform/AppDir.h"
#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "platform/SystemPaths.h"
#include "platform/Utf8Path.h"
#include "site/SiteClient.h"

namespace {

bool Exists(const std::string& path) { return fileops::PathExists(path); }

bool IsDirectory(const std::string& path) { return fileops::IsFolder(path); }

void MakeOneFolder(const std::string& dir) { fileops::MakeFolder(dir); }

// What killed runs left in the account folder and every album folder of it, also those
// this run does not write to. Temporary files of a run still under way are locked and stay.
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

// How many albums may have their pages asked for ahead of the album whose pictures are
// being started, in jobs: enough to keep every job busy across the ends of small albums,
// few enough that a long catalogue is not held in memory as lists of pictures.
constexpr size_t kPagesAheadPerJob = 4;

}  // namespace

// One ticked album of the run, from its pages' requests to its last picture's end.
struct DownloadEngine::AlbumRun {
    const AlbumInfo* album = nullptr;
    std::unique_ptr<AlbumPages> pages;
    int pagesUnderWay = 0;
    bool entered = false;  // its folder is named and its pictures are being started
    bool listed = false;   // every page is in, the pictures are known
    std::string dir;
    bool madeHere = false;
    // Its pictures from number `first` on, taken out of its pages as they come and each
    // released once its picture has ended, so that a long album is never held whole.
    std::deque<std::unique_ptr<PhotoInfo>> photos;
    int first = 0;
    std::set<std::string> pictureNames;  // the pictures' paths named so far
    int total = 0;
    int next = 0;  // the next picture to start
    // The pictures the run takes, when the request names some (null: all of them), and
    // how many of those listed so far it names.
    const std::set<std::string>* only = nullptr;
    int chosen = 0;
    int picturesUnderWay = 0;
    RunCounts counts;
    bool left = false;

    // The pictures its pages have listed so far.
    int Listed() const { return first + static_cast<int>(photos.size()); }
};

// One picture under way: the full-size address, then the small one into the same file.
struct DownloadEngine::PictureRun {
    AlbumRun* album = nullptr;
    const PhotoInfo* photo = nullptr;
    int number = 0;  // in the album, from 0
    std::string path;
    bool small = false;  // the small picture's address is under way
};

RunRequest RunRequest::FromSettings(const AppSettings& settings) {
    RunRequest request;
    request.mode = DownloadModeForStyle(settings.downstyle);
    request.jobs = DownloadEngine::JobsFor(settings);
    request.numbering = settings.needno == 1;
    request.skipDownloaded = settings.dupfilter == 1;
    return request;
}

DownloadEngine::DownloadEngine(RunContext& context, AppSettings& settings)
    : m_context(context), m_control(context.control), m_settings(settings) {}

TransferLoop& DownloadEngine::RunLoop(std::optional<TransferLoop>& own) {
    if (m_frontLoop) return *m_frontLoop;
    return own.emplace(&m_control.CancelFlag());
}

// The state alone keeps saying "stopped" after the run it stopped has ended (a new run only
// opens the gate), so the stop counts only while it holds the gate closed.
bool DownloadEngine::RunStopped() const {
    return m_control.StopRequested() || m_control.TransfersCancelled();
}

TransferAbortCheck DownloadEngine::StopCheck() const {
    return [this] { return RunStopped(); };
}

DownloadEngine::~DownloadEngine() = default;

void DownloadEngine::Run(const RunRequest& request) {
    m_request = request;
    m_control.OpenGate();
    // Opening the gate must not undo a stop that came before the run could start: one
    // that cancelled the transfers still holds.
    if (m_control.TransfersCancelled()) m_control.Stop();
    if (m_request.skipDownloaded) m_settings.OpenHistory();
    if (m_request.work == WORKER_DOWNLOAD)
        DownloadTicked();
    else if (m_request.work == WORKER_EXPORT)
        ExportAddresses();
    // Waiting for another program's lock on the history happens here, on the run's own
    // thread, where it holds up neither the window nor the close that follows.
    m_settings.FlushHistory(HistoryStore::kLockPatience, [this] {
        if (m_observer) m_observer->OnHistoryWait();
    });
    m_settings.CloseHistory();
    // The albums belong to the front end's catalogue, which may be replaced after the run.
    m_request.albums.clear();
}

int DownloadEngine::ReportUnreadable(const AlbumInfo& album,
                                     const std::vector<UnreadablePage>& pages) {
    int missing = 0;
    for (const UnreadablePage& page : pages) {
        missing += page.missing;
        if (m_observer) m_observer->OnPageUnreadable(album, page.page, page.missing);
    }
    m_run.failed += missing;
    return missing;
}

int32_t DownloadEngine::TimeoutSeconds() const {
    const int32_t seconds = m_settings.downtimeout;
    return seconds > 0 ? seconds : kDefaultDownloadTimeout;
}

std::string DownloadEngine::AccountDir(const std::string& accountName) const {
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
    std::string account = MakeFileName(accountName);
    if (account.empty()) return JoinPath(root, "");
    return JoinPath(root, account) + "/";
}

int DownloadEngine::Jobs() const { return JobsFor(m_request.jobs, m_settings.downsleep); }

int DownloadEngine::JobsFor(const AppSettings& settings) {
    return JobsFor(settings.downjobs, settings.downsleep);
}

int DownloadEngine::JobsFor(int jobs, int sleepSeconds) {
    return sleepSeconds > 0 ? 1 : std::clamp(jobs, 1, kMaxJobs);
}

std::string DownloadEngine::NamedPath(const std::string& base, int number, const std::string& text,
                                      const std::string& tail, const std::string& key,
                                      std::set<std::string>& used) {
    // With numbering the number keeps paths apart, so only the length is checked.
    const bool numbering = m_request.numbering;
    const std::string prefix = numbering ? Numbered(number) : std::string();
    // The name's own component: a folder's tail is only its separator.
    const std::string ending =
        !tail.empty() && tail.back() == '/' ? tail.substr(0, tail.size() - 1) : tail;
    auto fitted = [&](std::string name) {
        std::string path = base + prefix + name + tail;
        if (EnginePathBytes(path) > kMaxEnginePathBytes ||
            prefix.size() + name.size() + ending.size() > kMaxNameComponentBytes) {
            const size_t fixedPath = EnginePathBytes(base + prefix + tail);
            const size_t fixedBytes = prefix.size() + ending.size();
            name = ShortenedToFit(
                name, fixedPath < kMaxEnginePathBytes ? kMaxEnginePathBytes - fixedPath : 0,
                fixedBytes < kMaxNameComponentBytes ? kMaxNameComponentBytes - fixedBytes : 0);
            path = base + prefix + name + tail;
        }
        return path;
    };
    const std::string name = MakeFileName(text);
    if (numbering) return fitted(name);
    std::string path = fitted(name.empty() ? StableNameSuffix(key) : name);
    // Two of one run with the same name (or the same id besides): the later in catalogue
    // order takes a suffix, the same on every run.
    for (int n = 1; used.count(path) != 0; ++n)
        path = fitted(name + StableNameSuffix(n == 1 ? key : key + "#" + std::to_string(n)));
    used.insert(path);
    return path;
}

void DownloadEngine::DownloadTicked() {
    std::string root = m_settings.SavePath();
    PrepareDefaultSaveDir(m_context.files, root);
    if (root.empty() || !IsDirectory(root)) {
        m_context.services.MainNotice(NOTICE_SAVE_DIR_MISSING);
        return;
    }
    m_accountDir = AccountDir(m_request.account);
    if (!Exists(m_accountDir)) MakeOneFolder(m_accountDir);
    RemoveStaleFilesOfAccount(m_accountDir);

    // Every transfer of the run goes through this one loop, driven by this thread: the
    // pictures of the album at hand and, in the jobs they leave free, the pages of the
    // albums after it. Every name is still decided here, in catalogue order.
    std::optional<TransferLoop> own;
    TransferLoop& loop = RunLoop(own);
    if (m_sleep) loop.m_retryPause = m_sleep;
    m_loop = &loop;
    m_albumPaths.clear();
    m_inFlight.clear();
    m_albums.clear();
    m_current = m_nextPages = 0;
    m_underWay = 0;
    m_run = {};

    for (const AlbumInfo* album : m_request.albums) {
        if (album == nullptr) continue;
        auto run = std::make_unique<AlbumRun>();
        run->album = album;
        m_albums.push_back(std::move(run));
    }
    const bool anyAlbum = !m_albums.empty();

    for (;;) {
        const bool workLeft = m_current < m_albums.size() || m_underWay > 0;
        if (!workLeft) break;
        if (RunStopped()) {
            m_run.stopped = true;
        } else if (m_control.GateClosed()) {
            // A pause lets the transfers in flight end (and be reported) before it holds.
            if (m_underWay == 0 && !m_control.PassCheckpoint()) m_run.stopped = true;
        } else {
            AskAheadOfPictures();
            StartPictures();
            StartPages();
        }
        if (m_run.stopped && m_underWay == 0) break;
        loop.Step();
    }
    // A stop leaves albums entered and not finished; their folders are judged all the same.
    for (auto& album : m_albums)
        if (album->entered && !album->left) LeaveAlbum(*album);
    m_albums.clear();
    m_loop = nullptr;
    m_albumPaths.clear();
    m_inFlight.clear();

    if (anyAlbum) {
        if (m_observer) m_observer->OnRunFinished(m_run, m_accountDir);
        m_context.services.OpenPath(m_accountDir);
    } else {
        m_context.services.MainNotice(NOTICE_NOTHING_TICKED);
    }
}

void DownloadEngine::AskAheadOfPictures() {
    if (m_current >= m_albums.size()) return;
    AlbumRun& album = *m_albums[m_current];
    // Before its pictures take every free job: the next pages of the album whose pictures
    // are under way, two at a time, once fewer of its listed pictures wait than there are
    // jobs, so that its list stays ahead of them without holding back a picture that could
    // start (with one job, a page asked early would).
    if (!album.entered || album.listed || !album.pages) return;
    TakeListed(album);
    const int jobs = Jobs();
    const int waiting = album.Listed() - album.next;
    if (waiting >= jobs) return;
    HttpRequest request;
    int page = 0;
    while (m_underWay < jobs && album.pagesUnderWay < 2 &&
           album.pages->NextRequest(request, page, 2 * jobs))
        AskPage(album, std::move(request), page);
}

void DownloadEngine::AskPage(AlbumRun& album, HttpRequest request, int page) {
    ++m_underWay;
    ++album.pagesUnderWay;
    m_loop->Start(std::move(request), [this, &album, page](HttpResult result) {
        --m_underWay;
        --album.pagesUnderWay;
        album.pages->Take(page, result);
    });
}

bool DownloadEngine::StartPages() {
    const size_t jobs = static_cast<size_t>(Jobs());
    bool started = false;
    // An album that must wait for an answer before it may ask again (past its announced
    // pages the next is asked only once the one before it is in) does not hold up the
    // albums after it: on a network with a round trip, one album's page at a time made a
    // catalogue of small albums as slow as one job.
    for (size_t i = m_nextPages; static_cast<size_t>(m_underWay) < jobs && i < m_albums.size();
         ++i) {
        // Not too far ahead: the lists of pictures read ahead are held until their turn.
        if (i > m_current + jobs * kPagesAheadPerJob) break;
        AlbumRun& album = *m_albums[i];
        if (!album.listed && !album.pages)
            album.pages = std::make_unique<AlbumPages>(m_context.hosts, m_request.account,
                                                       *album.album, StopCheck());
        // Listed already (the last page may have been the one that told the list had
        // ended), or every page asked for: passed for good once the albums before are.
        if (album.listed || !album.pages->MoreToAsk()) {
            if (i == m_nextPages) ++m_nextPages;
            continue;
        }
        HttpRequest request;
        int page = 0;
        // Past a count that is not believed, the first empty page ends the list: pages are
        // read at most two per job ahead of the first one not taken.
        while (static_cast<size_t>(m_underWay) < jobs &&
               album.pages->NextRequest(request, page, static_cast<int>(2 * jobs))) {
            AskPage(album, std::move(request), page);
            started = true;
        }
    }
    return started;
}

void DownloadEngine::EnterAlbum(AlbumRun& album) {
    album.entered = true;
    album.dir = NamedPath(m_accountDir, album.album->index + 1, album.album->name, "/",
                          album.album->id, m_albumPaths);
    album.madeHere = !Exists(album.dir);
    MakeOneFolder(album.dir);
    const auto chosen = m_request.onlyPictures.find(album.album);
    if (chosen != m_request.onlyPictures.end()) album.only = &chosen->second;
    if (m_observer) m_observer->OnAlbumStart(*album.album, album.dir);
}

bool DownloadEngine::StartPictures() {
    const int jobs = Jobs();
    bool started = false;
    while (m_current < m_albums.size()) {
        AlbumRun& album = *m_albums[m_current];
        const bool pagesIn = album.pages && album.pages->Done() && album.pagesUnderWay == 0;
        if (!album.entered) {
            // The album before it must have ended first unless this one can start its
            // pictures at once: one job thus reports albums strictly one after another.
            const bool previousLeft = m_current == 0 || m_albums[m_current - 1]->left;
            if (!previousLeft && !pagesIn) return started;
            EnterAlbum(album);
        }
        if (album.pages) TakeListed(album);
        if (!album.listed && pagesIn) {
            const std::vector<UnreadablePage> unreadable = album.pages->Unreadable();
            const int repeated = album.pages->RepeatedPage();
            album.pages.reset();
            if (repeated != 0 && m_observer) m_observer->OnPagesRepeat(*album.album, repeated);
            album.listed = true;
            album.total = album.Listed();
            album.counts.failed += ReportUnreadable(*album.album, unreadable);
            if (m_observer)
                m_observer->OnPhotosListed(*album.album, album.only ? album.chosen : album.total);
        }
        if (!album.listed && !album.pages) return started;  // its first page not yet asked
        // The pictures start as their pages come in, in page order (the list only grows at
        // its end), and the names are still given one after another.
        const int listed = album.Listed();
        // Until the whole list is in, its size is at least what the catalogue announced.
        const int total = album.listed ? album.total : std::max(listed, album.album->count);
        while (album.next < listed) {
            if (m_underWay >= jobs || RunStopped() || m_control.GateClosed()) return started;
            const PhotoInfo& p = *album.photos[static_cast<size_t>(album.next - album.first)];
            if (album.only && album.only->count(p.bigUrl) == 0) {
                Release(album, album.next++);
                continue;
            }
            // With the history on, an address under way counts as known, as it would once
            // its transfer had ended: the picture waits for that end before it asks.
            if (m_request.skipDownloaded &&
                (m_inFlight.count(p.bigUrl) != 0 || m_inFlight.count(p.smallUrl) != 0))
                return started;
            const int k = album.next++;
            if (m_observer) m_observer->OnPictureStart(p, k, total);
            auto picture = std::make_shared<PictureRun>();
            picture->album = &album;
            picture->photo = &p;
            picture->number = k;
            ++album.picturesUnderWay;
            picture->path = NamedPath(album.dir, k + 1, p.title, ".jpg",
                                      p.id.empty() ? p.bigUrl : p.id, album.pictureNames);
            m_inFlight.insert(p.bigUrl);
            m_inFlight.insert(p.smallUrl);
            StartAddress(std::move(picture));
            started = true;
        }
        // More pictures to come with the pages under way.
        if (!album.listed) return started;
        // Every picture is under way: the next album may start beside this one's last.
        ++m_current;
        LeaveAlbumWhenDone(album);
    }
    return started;
}

void DownloadEngine::StartAddress(std::shared_ptr<PictureRun> picture) {
    const PhotoInfo& photo = *picture->photo;
    const std::string url = picture->small ? photo.smallUrl : photo.bigUrl;
    const int32_t sleepSeconds = m_settings.downsleep;
    if (sleepSeconds != 0) {
        const auto pause = std::chrono::milliseconds(int64_t{sleepSeconds} * 1000);
        if (m_sleep)
            m_sleep(pause);
        else
            PauseUnless(pause, StopCheck());
    }
    ++m_underWay;
    if (m_request.skipDownloaded && m_settings.IsInHistory(url)) {
        m_loop->Post({}, [this, picture](HttpResult) {
            --m_underWay;
            PictureEnded(*picture, PictureOutcome::Skipped);
        });
        return;
    }
    DownloadHooks hooks;
    hooks.tries = kPictureTries;
    hooks.abort = StopCheck();
    if (m_request.mode == DownloadMode::Steady) hooks.credentials = m_context.credentials;
    hooks.cache = &m_context.cache;
    if (DownloadObserver* observer = m_observer)
        hooks.progress = [observer, &photo](uint64_t received, uint64_t total) {
            observer->OnPictureBytes(photo, received, total);
        };
    // The transfer's `done` holds the picture until its address has ended.
    StartDownload(*m_loop, m_request.mode, url, picture->path, TimeoutSeconds(), std::move(hooks),
                  [this, picture](HttpResult result) {
                      --m_underWay;
                      AddressEnded(picture, result);
                  });
}

void DownloadEngine::AddressEnded(const std::shared_ptr<PictureRun>& picture,
                                  const HttpResult& result) {
    const PhotoInfo& photo = *picture->photo;
    if (result.ok) {
        if (m_request.skipDownloaded)
            m_settings.AddHistory(picture->small ? photo.smallUrl : photo.bigUrl, picture->path);
        PictureEnded(*picture, picture->small ? PictureOutcome::SavedSmall : PictureOutcome::Saved);
        return;
    }
    // Ended by the stop: no second address, and no failure to announce.
    if (RunStopped()) {
        PictureEnded(*picture, PictureOutcome::Failed);
        return;
    }
    if (!picture->small) {
        if (m_observer) m_observer->OnSmallPictureFallback(photo, result.reason, result.timedOut);
        picture->small = true;
        StartAddress(picture);
        return;
    }
    if (m_observer) m_observer->OnPictureFailed(photo, result.reason);
    PictureEnded(*picture, PictureOutcome::Failed);
}

void DownloadEngine::PictureEnded(PictureRun& picture, PictureOutcome outcome) {
    const PhotoInfo& photo = *picture.photo;
    AlbumRun& album = *picture.album;
    m_inFlight.erase(m_inFlight.find(photo.bigUrl));
    m_inFlight.erase(m_inFlight.find(photo.smallUrl));
    --album.picturesUnderWay;
    // A transfer ended by a stop is no failure of the site's: it is not reported, and the
    // picture counts as not downloaded.
    if (outcome == PictureOutcome::Failed && RunStopped()) {
        m_run.stopped = true;
    } else {
        album.counts.Count(outcome);
        ReportDone(photo, picture.path, outcome);
    }
    Release(album, picture.number);
    LeaveAlbumWhenDone(album);
}

void DownloadEngine::TakeListed(AlbumRun& album) {
    PhotoList& listed = album.pages->Photos();
    for (auto& photo : listed) {
        if (album.only && album.only->count(photo->bigUrl) != 0) ++album.chosen;
        album.photos.push_back(std::move(photo));
    }
    listed.clear();
}

void DownloadEngine::Release(AlbumRun& album, int number) {
    album.photos[static_cast<size_t>(number - album.first)].reset();
    // Pictures end in any order; the list is cut at its front only.
    while (!album.photos.empty() && !album.photos.front()) {
        album.photos.pop_front();
        ++album.first;
    }
}

void DownloadEngine::LeaveAlbumWhenDone(AlbumRun& album) {
    if (album.left || !album.listed || album.next < album.total || album.picturesUnderWay > 0)
        return;
    LeaveAlbum(album);
}

void DownloadEngine::LeaveAlbum(AlbumRun& album) {
    album.left = true;
    // A folder this run made and filled with nothing but failures would only look like a
    // download; an album with no pictures at all keeps its (empty) folder.
    if (album.madeHere && album.counts.failed > 0 && album.counts.saved == 0) {
        std::error_code notEmpty;  // a file of somebody else's keeps the folder
        std::filesystem::remove(Utf8Path(album.dir), notEmpty);
    }
    album.photos.clear();
    album.pictureNames.clear();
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

std::string DownloadEngine::ExportFilePath() const { return m_context.files.exportFile; }
