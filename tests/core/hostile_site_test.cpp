// Sites that misbehave in every way a run meets: the files, names, counts and history rows
// of a run with several jobs are those of one job, cut and reset answers are asked again,
// a 206 is never a picture, and a trickle ends by the stall rule.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "site/DownloadCache.h"
#include "site/Http.h"
#include "support/EngineFixture.h"
#include "support/SimSite.h"

namespace fs = std::filesystem;

namespace {

const char* kAccount = "hostile";

// The address of a picture of the served account (album and picture counted from 1).
std::string PicturePath(int album, int picture, bool big = true) {
    return "/pic/" + std::string(kAccount) + "/" + std::to_string(album) + "/" +
           std::to_string(picture) + (big ? "/b.jpg" : "/s.jpg");
}

SimTargetFault Fault(SimTargetFault::Kind kind, int count, long bytes = 0, int status = 503) {
    SimTargetFault fault;
    fault.kind = kind;
    fault.count = count;
    fault.bytes = bytes;
    fault.status = status;
    return fault;
}

class HostileSiteTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        settings->downstyle = 2;
        settings->downtimeout = 10;
    }

    // What a run leaves: its files, its counts and its history rows (paths relative to the
    // save folder, GUIDs made alike).
    struct Result {
        std::multiset<std::pair<std::string, std::string>> tree;
        std::map<PictureOutcome, int> counts;
        std::multiset<std::pair<std::string, std::string>> history;
    };

    Result RunInto(const std::string& name, int jobs) {
        const std::string root = Dir() + name + "/";
        fs::create_directories(root);
        settings->SetSavePath(root);
        settings->downjobs = jobs;
        settings->ClearHistory();
        recorder.Clear();
        RunEngine(kAccount);
        Result result;
        result.tree = Tree(root);
        for (PictureOutcome outcome : {PictureOutcome::Saved, PictureOutcome::SavedSmall,
                                       PictureOutcome::Skipped, PictureOutcome::Failed})
            result.counts[outcome] = recorder.Count(outcome);
        std::vector<HistoryRow> rows;
        settings->ListHistory(rows);
        for (const HistoryRow& row : rows)
            result.history.emplace(row.url, WithoutGuids(row.file.substr(root.size())));
        return result;
    }
};

struct HostileSite {
    const char* name;
    int needno;
    int dupfilter;
    std::vector<SimAlbum> albums;
    std::vector<std::pair<std::string, SimTargetFault>> faults;
};

// An album whose pictures all share one full-size address (and body).
SimAlbum SharedAddressAlbum(const std::string& id, int count) {
    std::vector<std::string> titles;
    for (int i = 1; i <= count; ++i) titles.push_back("same " + std::to_string(i % 2));
    SimAlbum album = TextAlbum(id, "shared", titles);
    for (SimPicture& p : album.pictures) {
        p.bigPath = "/pic/shared/b.jpg";
        p.bigBody = "BIG:shared";
    }
    return album;
}

TEST_F(HostileSiteTest, EveryJobCountLeavesTheFilesCountsAndHistoryOfOneJob) {
    const std::string page = "/?u=" + std::string(kAccount) + "&c=photo&a=getdata&gid=";
    const std::vector<HostileSite> sites = {
        {"names that collide",
         0,
         0,
         {TextAlbum("c1", "same", {"dup", "dup", "dup", "other", "dup"}),
          TextAlbum("c2", "same", {"dup", "dup"})},
         {}},
        {"empty names and names equal once made safe",
         0,
         0,
         {TextAlbum("e1", "a?b", {"", "", "a?b", "a*b", "ab", "a:b", "..."}),
          TextAlbum("e2", "ab", {"x", "x"})},
         {}},
        {"a failed picture before a same-titled one",
         0,
         0,
         {TextAlbum("f1", "alb", {"x", "x", "x", "y"})},
         {{PicturePath(1, 1), Fault(SimTargetFault::Status, -1, 0, 404)},
          {PicturePath(1, 1, false), Fault(SimTargetFault::Status, -1, 0, 404)}}},
        {"a failed picture before a same-titled one, history on",
         0,
         1,
         {TextAlbum("f2", "alb", {"x", "x", "x"})},
         {{PicturePath(1, 2), Fault(SimTargetFault::Status, -1, 0, 404)},
          {PicturePath(1, 2, false), Fault(SimTargetFault::Status, -1, 0, 404)}}},
        {"one address listed several times, history on",
         0,
         1,
         {SharedAddressAlbum("s1", 5), TextAlbum("s2", "other", {"a", "b", "c"})},
         {}},
        {"one address listed several times, numbering on", 1, 1, {SharedAddressAlbum("s3", 6)}, {}},
        {"cut bodies and resets",
         0,
         1,
         {TextAlbum("r1", "alb", {"p", "p", "q", "r", "s"})},
         {{PicturePath(1, 1), Fault(SimTargetFault::Cut, 1, 3)},
          {PicturePath(1, 2), Fault(SimTargetFault::Reset, 2, 3)},
          {PicturePath(1, 3), Fault(SimTargetFault::Cut, -1, 3)},
          {PicturePath(1, 4), Fault(SimTargetFault::Reset, -1, 3)},
          {PicturePath(1, 4, false), Fault(SimTargetFault::Reset, -1, 3)}}},
        {"206 to requests without a range",
         0,
         1,
         {TextAlbum("p1", "alb", {"a", "a", "b"})},
         {{PicturePath(1, 1), Fault(SimTargetFault::Partial, -1, 4)},
          {PicturePath(1, 3), Fault(SimTargetFault::Partial, -1, 4)},
          {PicturePath(1, 3, false), Fault(SimTargetFault::Partial, -1, 4)}}},
        {"503 pages",
         1,
         0,
         {TitledAlbum("g1", "three pages", 45), TitledAlbum("g2", "lost page", 45)},
         {{page + "g1&total=45&page=2", Fault(SimTargetFault::Status, 2)},
          {page + "g2&total=45&page=3", Fault(SimTargetFault::Status, -1)},
          {"/pic/" + std::string(kAccount) + "/1/1", Fault(SimTargetFault::Status, 1, 0, 429)}}},
    };
    // A short wait on every picture keeps several transfers in flight at once.
    sim.Faults().pictureDelayMs = 10;
    for (const HostileSite& site : sites) {
        SCOPED_TRACE(site.name);
        settings->needno = site.needno;
        settings->dupfilter = site.dupfilter;
        Serve(kAccount, site.albums);
        std::map<int, Result> results;
        for (int jobs : {1, 4, 16}) {
            // Every run meets the faults anew.
            sim.ClearTargetFaults();
            for (const auto& [prefix, fault] : site.faults) sim.SetTargetFault(prefix, fault);
            LoadCatalog(kAccount);
            results[jobs] = RunInto(std::string(site.name) + " " + std::to_string(jobs), jobs);
        }
        const Result& one = results[1];
        EXPECT_FALSE(one.tree.empty());
        for (int jobs : {4, 16}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs));
            EXPECT_EQ(results[jobs].tree, one.tree);
            EXPECT_EQ(results[jobs].counts, one.counts);
            EXPECT_EQ(results[jobs].history, one.history);
        }
    }
    sim.Faults().pictureDelayMs = 0;
    sim.ClearTargetFaults();
}

// What one job gives on a few of those sites, so that "the same as one job" is also the
// right answer: retried cuts and resets, one file per address with the history on, a page
// that answers 503 once.
TEST_F(HostileSiteTest, RetriedCutsAndSharedAddressesGiveTheRightFiles) {
    struct Case {
        const char* name;
        int dupfilter;
        SimAlbum album;
        std::vector<std::pair<std::string, SimTargetFault>> faults;
        std::map<PictureOutcome, int> counts;
        std::vector<long> pauses;
    };
    const std::vector<Case> cases = {
        {"a cut body is asked again",
         0,
         TextAlbum("a", "alb", {"p"}),
         {{PicturePath(1, 1), Fault(SimTargetFault::Cut, 1, 3)}},
         {{PictureOutcome::Saved, 1}},
         {1000}},
        {"a reset is asked again",
         0,
         TextAlbum("a", "alb", {"p"}),
         {{PicturePath(1, 1), Fault(SimTargetFault::Reset, 2, 3)}},
         {{PictureOutcome::Saved, 1}},
         {1000, 3000}},
        {"a body cut every time falls back",
         0,
         TextAlbum("a", "alb", {"p"}),
         {{PicturePath(1, 1), Fault(SimTargetFault::Cut, -1, 3)}},
         {{PictureOutcome::SavedSmall, 1}},
         {1000, 3000}},
        {"a 206 is no picture and not asked again",
         0,
         TextAlbum("a", "alb", {"p"}),
         {{PicturePath(1, 1), Fault(SimTargetFault::Partial, -1, 4)}},
         {{PictureOutcome::SavedSmall, 1}},
         {}},
        {"one address five times with the history on",
         1,
         SharedAddressAlbum("s", 5),
         {},
         {{PictureOutcome::Saved, 1}, {PictureOutcome::Skipped, 4}},
         {}},
    };
    for (int jobs : {1, 16}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
            settings->needno = 0;
            settings->dupfilter = c.dupfilter;
            Serve(kAccount, {c.album});
            sim.ClearTargetFaults();
            for (const auto& [prefix, fault] : c.faults) sim.SetTargetFault(prefix, fault);
            LoadCatalog(kAccount);
            {
                std::lock_guard lock(serviceMutex);
                sleeps.clear();
            }
            const Result result = RunInto(std::string(c.name) + std::to_string(jobs), jobs);
            for (const auto& [outcome, count] : c.counts)
                EXPECT_EQ(result.counts.at(outcome), count) << static_cast<int>(outcome);
            // Every saved file holds a whole body: the big one after a retry.
            for (const auto& [path, body] : result.tree) {
                const SimPicture& first = c.album.pictures[0];
                const bool small = result.counts.at(PictureOutcome::SavedSmall) > 0;
                EXPECT_EQ(body, small ? first.smallBody : first.bigBody) << path;
            }
            EXPECT_EQ(result.history.size(), c.dupfilter == 1 ? 1u : 0u);
            std::lock_guard lock(serviceMutex);
            EXPECT_EQ(sleeps, c.pauses);
        }
    }
    sim.ClearTargetFaults();
}

// A page that answers 503 is asked again like a picture; one that keeps answering it is
// reported unreadable after the same tries.
TEST_F(HostileSiteTest, PagesAnswering503AreAskedAgain) {
    const std::string page = "/?u=" + std::string(kAccount) + "&c=photo&a=getdata&gid=g&total=45";
    for (int failures : {2, -1}) {
        SCOPED_TRACE(failures);
        Serve(kAccount, {TitledAlbum("g", "three pages", 45)});
        sim.ClearTargetFaults();
        sim.SetTargetFault(page + "&page=2", Fault(SimTargetFault::Status, failures));
        LoadCatalog(kAccount);
        sim.ResetCounters();
        const Result result = RunInto("pages" + std::to_string(failures), 4);
        EXPECT_EQ(result.counts.at(PictureOutcome::Saved), failures < 0 ? 25 : 45);
        // Two 503s and the rows, or a 503 at every try.
        EXPECT_EQ(sim.RequestCount(page + "&page=2&"), kTransferTries);
    }
    sim.ClearTargetFaults();
}

// A 206 in cache mode is neither saved nor kept: the next run, with the whole picture on
// offer, saves the whole picture.
TEST_F(HostileSiteTest, A206IsNeverCached) {
    settings->downstyle = 0;
    settings->dupfilter = 0;
    settings->needno = 1;
    SimAlbum album = TextAlbum("c", "alb", {"p"});
    album.pictures[0].bigBody = RandomBytes(20000, 7);
    Serve(kAccount, {album});
    sim.SetTargetFault(PicturePath(1, 1), Fault(SimTargetFault::Partial, -1, 100));
    LoadCatalog(kAccount);
    Result first = RunInto("cut", 1);
    EXPECT_EQ(first.counts.at(PictureOutcome::SavedSmall), 1);
    ASSERT_EQ(recorder.done.size(), 1u);
    context.cache.WaitIdle();
    EXPECT_FALSE(
        fs::exists(context.cache.Dir() + DownloadCache::KeyOf(recorder.done[0].photo.bigUrl)));
    sim.ClearTargetFaults();
    Result second = RunInto("whole", 1);
    EXPECT_EQ(second.counts.at(PictureOutcome::Saved), 1);
    ASSERT_EQ(second.tree.size(), 1u);
    EXPECT_EQ(second.tree.begin()->second, album.pictures[0].bigBody);
}

// The stall rule: a trickle on a big picture ends after one span of kStallSpanFactor × the
// time-out, while a tiny picture sent byte by byte, each within the time-out, arrives.
TEST_F(HostileSiteTest, TrickleEndsByTheStallRuleWhileATinySlowPictureArrives) {
    SimAlbum album = TextAlbum("t", "alb", {"big", "tiny"});
    album.pictures[0].bigBody = RandomBytes(1 << 20, 3);
    album.pictures[1].bigBody = "tiny";
    Serve(kAccount, {album});
    sim.SetTargetFault(PicturePath(1, 1), Fault(SimTargetFault::Trickle, -1, 2));
    sim.SetTargetFault(PicturePath(1, 2), Fault(SimTargetFault::Trickle, -1, 1));

    const std::string base = "http://" + sim.HostPort();
    // Bytes every half second against a limit of 2 seconds without data: only the floor
    // can end it, after one span of 12 seconds.
    const int seconds = 2;
    TransferLoop loop;
    const HttpResult trickle =
        RunDownload(loop, DownloadMode::Direct, base + PicturePath(1, 1), Path("big.jpg"), seconds);
    EXPECT_FALSE(trickle.ok);
    EXPECT_EQ(trickle.reason, "less than " + std::to_string(kStallFloorBytesPerSecond) +
                                  " bytes a second over " +
                                  std::to_string(seconds * kStallSpanFactor) + " seconds");
    EXPECT_FALSE(IsRetryable(trickle));
    EXPECT_FALSE(fs::exists(Path("big.jpg")));

    EXPECT_EQ(DownloadOpenUrl(base + PicturePath(1, 2), Path("tiny.jpg"), 3), 200u);
    EXPECT_EQ(ReadWholeFile(Path("tiny.jpg")), "tiny");
    sim.ClearTargetFaults();
}

}  // namespace
