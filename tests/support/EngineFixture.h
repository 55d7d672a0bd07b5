#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SiteSim.h"
#include "album/DownloadEngine.h"
#include "persistence/AppSettings.h"
#include "support/Sandbox.h"

// An album whose pictures carry readable bodies "BIG:<id>:<i>" and "SMALL:<id>:<i>".
SimAlbum TextAlbum(const std::string& id, const std::string& name,
                   const std::vector<std::string>& titles);

// An album of `count` pictures titled "p1".. whose bodies are random bytes, distinct for
// every picture and for big and small, so that a file can be matched to exactly one body.
SimAlbum RandomAlbum(const std::string& id, const std::string& name, int count, size_t size);
std::string RandomBytes(size_t size, uint32_t seed);

// Names a site may send that try to climb out of the save folder, name a folder of their
// own, are no valid UTF-8, vanish when made safe or are too long for a path.
const std::vector<std::string>& HostileNames();

// Albums named after HostileNames(), each with two pictures named after the following
// names, ids starting with `idPrefix`.
std::vector<SimAlbum> HostileAlbums(const std::string& idPrefix);

// True for a lower-case GUID text as NewGuidName makes it.
bool IsGuid(const std::string& s);

// The album list of a page: the catalogue's rows, each ticked or not. Rows beyond the
// catalogue stand for the placeholder rows of a page.
struct TickedList {
    AlbumCatalog catalog;
    std::vector<bool> ticks;
    // The ticked rows' albums in row order, as a front end snapshots them at the start of a
    // run; a placeholder row gives null.
    std::vector<const AlbumInfo*> Ticked() const;
};

struct FinishedPicture {
    PhotoInfo photo;
    std::string path;
    PictureOutcome outcome;
};

// What a run reported to its observer; safe to read from another thread under `mutex`.
struct Recorder : DownloadObserver {
    std::mutex mutex;
    std::vector<std::string> started;  // titles
    std::vector<FinishedPicture> done;
    std::function<void(int count)> onDone;  // called after the n-th finished picture
    int listed = 0;                         // albums whose whole list the run told

    void OnPhotosListed(const AlbumInfo& album, int total) override;
    void OnPictureStart(const PhotoInfo& photo, int, int) override;
    void OnPictureDone(const PhotoInfo& photo, const std::string& path,
                       PictureOutcome outcome) override;
    void Clear();
    size_t StartedCount();
    size_t DoneCount();
    int Count(PictureOutcome outcome);
};

// A download run against the simulator: a sandbox, the site's hosts pointing at the
// simulator, fresh settings, and the service messages of the run recorded.
class EngineTest : public SandboxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves the albums under `account` and remembers every picture by id.
    void Serve(const std::string& account, std::vector<SimAlbum> albums);
    // Reads the account's catalogue into the list, every row ticked.
    void LoadCatalog(const std::string& account);
    // One run on this thread into the current save path.
    void RunEngine(const std::string& account, WorkerMode mode = WORKER_DOWNLOAD);
    // Every regular file below `root`, relative to `base`, sorted.
    static std::vector<std::string> FilesBelow(const std::string& root, const std::string& base);
    // Every file below `root` with its bytes; each GUID in a path reads "<guid>", since a
    // fresh one is drawn per run.
    static std::multiset<std::pair<std::string, std::string>> Tree(const std::string& root);
    // `path` with every GUID replaced by "<guid>".
    static std::string WithoutGuids(const std::string& path);

    RunContext context;
    SiteSim sim;
    std::unique_ptr<AppSettings> settings;
    TickedList list;
    Recorder recorder;
    std::map<std::string, SimPicture> pictures;
    std::vector<long> sleeps;  // every pause the engine asked for, in ms (under serviceMutex)
    std::mutex serviceMutex;
    std::vector<std::pair<int, std::string>> notices;
    std::vector<std::string> statusTexts;
    std::vector<std::string> opened;
};
