// Runs with several pictures in flight: the same files as one at a time, pause and stop
// that hold, and the retries of a picture transfer.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "album/RunContext.h"
#include "support/EngineFixture.h"

namespace fs = std::filesystem;

namespace {

const char* kAccount = "member";

class ParallelEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        settings->downstyle = 2;
        settings->downtimeout = 10;
    }

    // A run of every album into a fresh save folder `name`; returns the folder.
    std::string RunInto(const std::string& name, int jobs) {
        const std::string root = Dir() + name + "/";
        fs::create_directories(root);
        settings->SetSavePath(root);
        settings->downjobs = jobs;
        recorder.Clear();
        RunEngine(kAccount);
        return root;
    }

    static std::vector<std::string> PartFiles(const std::string& root) {
        std::vector<std::string> parts;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.path().filename().string().find(".part") != std::string::npos)
                parts.push_back(e.path().string());
        return parts;
    }

    // An album of `count` pictures "p1".. with text bodies.
    static SimAlbum Numbered(const std::string& id, int count) {
        std::vector<std::string> titles;
        for (int i = 1; i <= count; ++i) titles.push_back("p" + std::to_string(i));
        return TextAlbum(id, "alb", titles);
    }
};

// The threads of this process, from /proc (0 where there is none).
int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return 0;
}

// Every transfer of a run is on the worker's one loop: a run starts no thread of its own
// however many albums and jobs it has.
TEST_F(ParallelEngineTest, ARunStartsNoThreadsWhateverItsAlbums) {
    if (ThreadCount() == 0) GTEST_SKIP() << "no /proc to count threads in";
    std::map<int, int> added;
    for (int albums : {2, 200}) {
        SCOPED_TRACE(albums);
        std::vector<SimAlbum> served;
        for (int i = 0; i < albums; ++i) served.push_back(Numbered("a" + std::to_string(i), 2));
        Serve(kAccount, served);
        LoadCatalog(kAccount);
        std::atomic<bool> running{true};
        std::atomic<int> most{0};
        std::atomic<int> before{0};
        std::thread sampler([&] {
            before = ThreadCount();  // the simulator's workers and this sampler included
            while (running) {
                most = std::max(most.load(), ThreadCount());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        while (before == 0) std::this_thread::yield();
        RunInto("threads" + std::to_string(albums), 16);
        running = false;
        sampler.join();
        ASSERT_EQ(recorder.DoneCount(), static_cast<size_t>(2 * albums));
        added[albums] = most - before;
    }
    EXPECT_EQ(added[2], added[200]);
    EXPECT_EQ(added[200], 0);
}

TEST_F(ParallelEngineTest, EightJobsWriteTheTreeOfOneJob) {
    struct Case {
        const char* name;
        int needno;
        int bigStatus;  // 0: the big pictures come
        std::vector<SimAlbum> albums;
    };
    const std::string longName(300, 'x');
    const std::vector<Case> cases = {
        {"clashes without numbering",
         0,
         0,
         {TextAlbum("c1", "same", {"dup", "dup", "dup", "other", "dup"}),
          TextAlbum("c2", "same", {"dup", "dup"})}},
        {"empty and dot names",
         0,
         0,
         {TextAlbum("e1", "...", {"", ".", "..", "***", ". .", "...   "}),
          TextAlbum("e2", "", {"", ""})}},
        {"over-long names",
         1,
         0,
         {TextAlbum("l1", longName, {longName, longName, "short"}),
          TextAlbum("l2", "ok", {longName, longName})}},
        {"over-long names without numbering",
         0,
         0,
         {TextAlbum("m1", "ok", {longName, longName, "short", "short"})}},
        {"small-picture fallbacks", 0, 404, {TextAlbum("f1", "alb", {"a", "a", "b", "", "a"})}},
        {"hostile names", 1, 0, HostileAlbums("h1-")},
        {"hostile names without numbering", 0, 0, HostileAlbums("h0-")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->needno = c.needno;
        sim.Faults().bigStatus = c.bigStatus;
        Serve(kAccount, c.albums);
        LoadCatalog(kAccount);
        // Roots of one length: an over-long name keeps as much as the whole path allows.
        const std::string one = RunInto(std::string("1job-") + c.name, 1);
        const size_t count = recorder.DoneCount();
        // A short wait on every picture keeps several transfers in flight at once.
        sim.Faults().pictureDelayMs = 20;
        const std::string eight = RunInto(std::string("8job-") + c.name, 8);
        sim.Faults().pictureDelayMs = 0;
        EXPECT_EQ(recorder.DoneCount(), count);
        EXPECT_EQ(Tree(eight), Tree(one));
        EXPECT_GT(FilesBelow(one, one).size(), 0u);
    }
    sim.Faults().bigStatus = 0;
}

TEST_F(ParallelEngineTest, PauseLetsTransfersInFlightEndAndStartsNoNewOne) {
    Serve(kAccount, {Numbered("a", 16)});
    LoadCatalog(kAccount);
    settings->SetSavePath(Dir());
    settings->downjobs = 4;
    sim.Faults().pictureDelayMs = 100;
    std::thread worker([&] { RunEngine(kAccount); });
    ASSERT_TRUE(WaitFor([&] { return recorder.StartedCount() >= 4; }));
    context.control.Pause();
    // Those in flight end and are reported while the run is paused.
    ASSERT_TRUE(WaitFor([&] { return recorder.DoneCount() == recorder.StartedCount(); }));
    const size_t started = recorder.StartedCount();
    EXPECT_FALSE(
        WaitFor([&] { return recorder.StartedCount() > started; }, std::chrono::milliseconds(500)));
    const std::string albumDir = Dir() + kAccount + "/1)alb/";
    EXPECT_TRUE(PartFiles(Dir()).empty());
    EXPECT_EQ(FilesBelow(albumDir, albumDir).size(), started);
    for (const std::string& f : FilesBelow(albumDir, albumDir))
        EXPECT_EQ(ReadWholeFile(albumDir + f).substr(0, 6), "BIG:a:") << f;
    EXPECT_LT(started, 16u);

    context.control.Resume();
    worker.join();
    sim.Faults().pictureDelayMs = 0;
    std::vector<std::string> titles;
    for (int i = 1; i <= 16; ++i) titles.push_back("p" + std::to_string(i));
    EXPECT_EQ(recorder.started, titles);
    EXPECT_EQ(recorder.Count(PictureOutcome::Saved), 16);
    EXPECT_EQ(FilesBelow(albumDir, albumDir).size(), 16u);
}

TEST_F(ParallelEngineTest, StopAbortsTransfersInFlightAndLeavesNoFile) {
    Serve(kAccount, {Numbered("a", 16)});
    LoadCatalog(kAccount);
    settings->SetSavePath(Dir());
    settings->downjobs = 4;
    // Every answer waits long enough that nothing can end before the stop.
    sim.Faults().pictureDelayMs = 60000;
    std::thread worker([&] { RunEngine(kAccount); });
    ASSERT_TRUE(WaitFor([&] { return sim.RequestCount("/pic/") >= 4; }));
    context.control.Stop();
    worker.join();  // would wait for the server's minute without the abort
    sim.Faults().pictureDelayMs = 0;
    EXPECT_EQ(recorder.StartedCount(), 4u);
    // The pictures under way at the stop are not downloaded, and no failure of the site's.
    EXPECT_EQ(recorder.DoneCount(), 0u);
    // The small pictures were never asked for: a stop starts no transfer.
    EXPECT_EQ(sim.RequestCount("/pic/"), 4);
    EXPECT_TRUE(FilesBelow(Dir() + kAccount, Dir()).empty());
    EXPECT_TRUE(PartFiles(Dir()).empty());
    // A stopped picture is no failure to announce.
    std::lock_guard lock(serviceMutex);
    EXPECT_EQ(
        std::count(statusTexts.begin(), statusTexts.end(), "读取图片失败了，请先看看其他照片吧"),
        0);
}

TEST_F(ParallelEngineTest, RetriesOnServerErrorsAndTooManyRequests) {
    struct Case {
        const char* name;
        int status;
        int failures;    // answers with the status before the picture comes
        int retryAfter;  // -1: no Retry-After
        std::vector<long> pauses;
        PictureOutcome outcome;
    };
    const Case cases[] = {
        {"503 once", 503, 1, -1, {1000}, PictureOutcome::Saved},
        {"503 twice", 503, 2, -1, {1000, 3000}, PictureOutcome::Saved},
        {"503 always", 503, -1, -1, {1000, 3000}, PictureOutcome::SavedSmall},
        {"429 with Retry-After", 429, 2, 7, {7000, 7000}, PictureOutcome::Saved},
        {"429 with a Retry-After past the cap", 429, 1, 3600, {30000}, PictureOutcome::Saved},
        {"404 is not retried", 404, 1, -1, {}, PictureOutcome::SavedSmall},
        {"403 is not retried", 403, 1, 5, {}, PictureOutcome::SavedSmall},
    };
    for (int jobs : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
            Serve(kAccount, {TextAlbum("r", "alb", {"p"})});
            LoadCatalog(kAccount);
            sim.Faults().bigStatus = c.status;
            sim.Faults().bigStatusCount = c.failures;
            sim.Faults().retryAfter = c.retryAfter;
            {
                std::lock_guard lock(serviceMutex);
                sleeps.clear();
            }
            sim.ResetCounters();
            RunInto("r" + std::to_string(jobs) + c.name, jobs);
            ASSERT_EQ(recorder.DoneCount(), 1u);
            EXPECT_EQ(recorder.done[0].outcome, c.outcome);
            std::lock_guard lock(serviceMutex);
            EXPECT_EQ(sleeps, c.pauses);
        }
    }
    sim.Faults().bigStatus = 0;
    sim.Faults().bigStatusCount = -1;
    sim.Faults().retryAfter = -1;
}

TEST_F(ParallelEngineTest, JobsSettingIsClampedAndAPauseMeansOneAtATime) {
    Serve(kAccount, {Numbered("a", 1)});
    LoadCatalog(kAccount);
    const struct {
        int downjobs, downsleep, jobs;
    } cases[] = {{1, 0, 1},   {8, 0, 8},   {0, 0, 1},     {-5, 0, 1},
                 {16, 0, 16}, {17, 0, 16}, {1000, 0, 16}, {8, 1, 1}};
    for (const auto& c : cases) {
        settings->downjobs = c.downjobs;
        settings->downsleep = c.downsleep;
        EXPECT_EQ(RunRequest::FromSettings(*settings).jobs, c.jobs)
            << c.downjobs << " " << c.downsleep;
    }
}

}  // namespace

// An album whose page is slow does not hold up the pages of the albums after it: they are
// asked in the jobs it leaves free, so that on a network with a round trip a catalogue of
// small albums does not go one page at a time.
TEST_F(ParallelEngineTest, ASlowPageDoesNotHoldUpTheNextAlbumsPages) {
    std::vector<SimAlbum> albums;
    for (int i = 1; i <= 8; ++i) albums.push_back(Numbered("a" + std::to_string(i), 1));
    Serve(kAccount, albums);
    LoadCatalog(kAccount);
    // As the command line reads the catalogue: no first page kept from a preview.
    for (auto& album : list.catalog) std::string().swap(album->firstPageAnswer);
    const std::string pages = std::string("/?u=") + kAccount + "&c=photo&a=getdata&gid=a";
    sim.ResetCounters();
    sim.SetTargetDelay(pages + "1&", 1500);
    std::atomic<long> asked{-1};
    recorder.onDone = [&](int count) {
        if (count == 1) asked = sim.RequestCount(pages);
    };
    RunInto("slow-page", 8);
    ASSERT_EQ(recorder.DoneCount(), 8u);
    // The first album's picture ends only after its slow page; by then every album's page
    // was asked.
    EXPECT_EQ(asked.load(), 8);
}

// An album's pictures start as soon as its first page is in: with its last page slow, its
// first pictures are saved before the run has the whole list, and the tree is the same as
// a run that waits for nothing.
TEST_F(ParallelEngineTest, PicturesStartBeforeTheLastPageIsIn) {
    Serve(kAccount, {Numbered("a", 60)});  // three pages of twenty
    LoadCatalog(kAccount);
    for (auto& album : list.catalog) std::string().swap(album->firstPageAnswer);
    const std::string lastPage =
        std::string("/?u=") + kAccount + "&c=photo&a=getdata&gid=a&total=60&page=3&";
    const std::string quick = RunInto("quick", 4);
    for (const int jobs : {1, 4, 16}) {
        SCOPED_TRACE(jobs);
        recorder.Clear();
        sim.SetTargetDelay(lastPage, 1500);
        std::atomic<int> listedAtFirst{-1};
        recorder.onDone = [&](int count) {
            if (count != 1) return;
            std::lock_guard lock(recorder.mutex);
            listedAtFirst = recorder.listed;
        };
        const std::string slow = RunInto("slow-last-page-" + std::to_string(jobs), jobs);
        sim.ClearTargetDelays();
        recorder.onDone = nullptr;
        EXPECT_EQ(recorder.DoneCount(), 60u);
        EXPECT_EQ(listedAtFirst.load(), 0);
        EXPECT_EQ(Tree(slow), Tree(quick));
    }
}
