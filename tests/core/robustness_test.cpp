// Fault tests of the whole download path (site client, HTTP layer, engine, history) against
// the simulator's faults. After every run the same invariants are checked: nothing
// crashed, each failed picture got its failure status, every file on disk is a finished
// picture byte-identical to what the server sent (or there is no file), and the history
// names no address whose file is missing or incomplete.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "SiteSim.h"
#include "album/DownloadEngine.h"
#include "album/DownloadGate.h"
#include "persistence/AppSettings.h"
#include "platform/Services.h"
#include "site/SiteClient.h"
#include "site/SiteHosts.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

const char* const kFailedText = "读取图片失败了，请先看看其他照片吧";

std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// An album of `count` pictures whose bodies are random bytes, distinct for every picture
// and for big and small, so that a file can be matched to exactly one server body.
SimAlbum RandomAlbum(const std::string& id, const std::string& name, int count, size_t size) {
    static uint32_t seed = 1;
    SimAlbum album;
    album.id = id;
    album.name = name;
    album.countText = std::to_string(count);
    for (int i = 0; i < count; ++i) {
        SimPicture p;
        p.id = id + "-" + std::to_string(i);
        p.title = std::to_string(i + 1);
        p.title.insert(0, 1, 'p');  // not "p" + text: g++ 12 warns falsely on it at -O3
        p.bigBody = RandomBytes(size, seed++);
        p.smallBody = RandomBytes(size / 4, seed++);
        album.pictures.push_back(p);
    }
    return album;
}

class TickedList : public AlbumListSource {
public:
    AlbumCatalog catalog;
    int RowCount() override { return static_cast<int>(catalog.size()); }
    bool IsRowTicked(int) override { return true; }
    const AlbumInfo* RowAlbum(int row) override { return catalog[static_cast<size_t>(row)].get(); }
};

struct Finished {
    PhotoInfo photo;
    std::string path;
    PictureOutcome outcome;
};

struct Recorder : DownloadObserver {
    std::vector<Finished> done;
    void OnPictureDone(const PhotoInfo& photo, const std::string& path,
                       PictureOutcome outcome) override {
        done.push_back({photo, path, outcome});
    }
};

class RobustnessTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        ResumeDownload();
        ASSERT_NE(sim.Start(0), 0);
        SiteHosts hosts;
        hosts.albumSite = sim.HostPort();
        SetHosts(hosts);
        settings = std::make_unique<AppSettings>();
        settings->dupfilter = 1;
        settings->downtimeout = 2;
        ServiceHandlers h;
        h.statusText = [this](const std::string& text, int) {
            std::lock_guard lock(mutex);
            statusTexts.push_back(text);
        };
        h.notice = [this](int code, const std::string&) {
            std::lock_guard lock(mutex);
            notices.push_back(code);
        };
        InstallServiceHandlers(h);
    }
    void TearDown() override {
        InstallServiceHandlers({});
        sim.Stop();
        SandboxTest::TearDown();
    }

    // Serves the albums under `account` and remembers every body by picture id.
    void Serve(const std::string& account, std::vector<SimAlbum> albums) {
        for (const SimAlbum& album : albums)
            for (const SimPicture& p : album.pictures) pictures[p.id] = p;
        SimAccount data;
        data.albums = std::move(albums);
        sim.SetAccount(account, data);
    }

    // One download run of every album of the account into a fresh save directory.
    void Run(const std::string& account, int downstyle) {
        list.catalog.clear();
        FetchCatalog(account, list.catalog);
        for (size_t i = 0; i < list.catalog.size(); ++i)
            list.catalog[i]->index = static_cast<int>(i);
        saveRoot = Dir() + "save-" + account + "/";
        fs::create_directories(saveRoot);
        settings->SetSavePath(saveRoot);
        settings->downstyle = downstyle;
        recorder.done.clear();
        statusTexts.clear();
        DownloadEngine engine(list, *settings);
        engine.m_albumAccount = account;
        engine.m_observer = &recorder;
        engine.m_sleep = [](std::chrono::milliseconds) {};
        engine.RunWorker(WORKER_DOWNLOAD);
    }

    // The server's body for an address, or null for an address the server never gave.
    const std::string* BodyFor(const std::string& url) {
        for (const Finished& f : recorder.done) {
            auto found = pictures.find(f.photo.id);
            if (found == pictures.end()) continue;
            if (url == f.photo.bigUrl) return &found->second.bigBody;
            if (url == f.photo.smallUrl) return &found->second.smallBody;
        }
        return nullptr;
    }

    // The invariants every run must leave behind, whatever failed.
    void CheckInvariants() {
        std::map<std::string, const std::string*> expected;  // path -> body or null (absent)
        for (const Finished& f : recorder.done) {
            auto known = pictures.find(f.photo.id);
            if (known == pictures.end()) {
                // A row the server made up (odd answers): it has no bytes to be saved.
                EXPECT_EQ(f.outcome, PictureOutcome::Failed) << f.path;
                expected[f.path] = nullptr;
                continue;
            }
            const SimPicture& p = known->second;
            switch (f.outcome) {
                case PictureOutcome::Saved:
                    expected[f.path] = &p.bigBody;
                    break;
                case PictureOutcome::SavedSmall:
                    expected[f.path] = &p.smallBody;
                    break;
                case PictureOutcome::Failed:
                    expected[f.path] = nullptr;
                    break;
                case PictureOutcome::Skipped:
                    break;
            }
        }
        const std::string canonicalRoot = fs::weakly_canonical(saveRoot).string();
        for (const auto& entry : fs::recursive_directory_iterator(saveRoot)) {
            if (entry.is_directory()) continue;
            const std::string path = entry.path().string();
            auto found = expected.find(path);
            ASSERT_NE(found, expected.end()) << "a file nobody asked for: " << path;
            ASSERT_NE(found->second, nullptr) << "a failed picture left a file: " << path;
            EXPECT_TRUE(ReadWholeFile(path) == *found->second)
                << "not the server's bytes: " << path;
        }
        for (const auto& [path, body] : expected) {
            EXPECT_EQ(fs::weakly_canonical(path).string().rfind(canonicalRoot, 0), 0u)
                << "outside the save directory: " << path;
            if (body) {
                EXPECT_TRUE(fs::exists(path)) << "a saved picture is missing: " << path;
            }
        }
        std::vector<HistoryRow> rows;
        settings->ListHistory(rows);
        for (const HistoryRow& row : rows) {
            const std::string* body = BodyFor(row.url);
            if (!body) continue;  // an address of an earlier run of another account
            EXPECT_TRUE(ReadWholeFile(row.file) == *body)
                << "the history names an incomplete file: " << row.file;
        }
        // Every failed picture said so.
        std::lock_guard lock(mutex);
        for (const Finished& f : recorder.done) {
            if (f.outcome == PictureOutcome::Failed) {
                EXPECT_NE(std::find(statusTexts.begin(), statusTexts.end(), kFailedText),
                          statusTexts.end());
            }
        }
    }

    int Count(PictureOutcome outcome) const {
        return static_cast<int>(
            std::count_if(recorder.done.begin(), recorder.done.end(),
                          [&](const Finished& f) { return f.outcome == outcome; }));
    }
    int HistoryRows() {
        std::vector<HistoryRow> rows;
        settings->ListHistory(rows);
        return static_cast<int>(rows.size());
    }

    SiteSim sim;
    std::unique_ptr<AppSettings> settings;
    TickedList list;
    Recorder recorder;
    std::map<std::string, SimPicture> pictures;
    std::string saveRoot;
    std::mutex mutex;
    std::vector<std::string> statusTexts;
    std::vector<int> notices;
};

// One fault of the transfer, in every download mode that it concerns.
struct TransferFault {
    const char* name;
    long cutAfter;  // -1: none
    int delayMs;    // before every answer; the run's time-out is 1 second
    int bigStatus;  // 0: none
    PictureOutcome expected;
    bool cachedToo;  // cache mode has its own time-out and ignores "downtimeout"
};

TEST_F(RobustnessTest, TransferFaultsLeaveOnlyWholePicturesAndAnHonestHistory) {
    const TransferFault faults[] = {
        {"cut", 1000, 0, 0, PictureOutcome::Failed, true},
        {"slow", -1, 1600, 0, PictureOutcome::Failed, false},
        {"big500", -1, 0, 500, PictureOutcome::SavedSmall, true},
        {"big404cut", 1000, 0, 404, PictureOutcome::Failed, true},
    };
    int serial = 0;
    for (const TransferFault& fault : faults) {
        for (int downstyle : {0, 1, 2}) {
            if (downstyle == 0 && !fault.cachedToo) continue;
            SCOPED_TRACE(std::string(fault.name) + " downstyle " + std::to_string(downstyle));
            const std::string account = "acct" + std::to_string(serial++);
            Serve(account, {RandomAlbum(account + "a", "album", 2, 64 * 1024)});
            settings->ClearHistory();
            // The delay holds the JSON answers too, but they have ten seconds; the
            // pictures have one.
            settings->downtimeout = fault.delayMs > 0 ? 1 : 2;
            sim.Faults().cutAfterBytes = fault.cutAfter;
            sim.Faults().delayMs = fault.delayMs;
            sim.Faults().bigStatus = fault.bigStatus;
            Run(account, downstyle);
            sim.Faults().delayMs = 0;
            ASSERT_EQ(recorder.done.size(), 2u);
            EXPECT_EQ(Count(fault.expected), 2);
            CheckInvariants();
            EXPECT_EQ(HistoryRows(), fault.expected == PictureOutcome::Failed ? 0 : 2);
        }
    }
    sim.Faults().cutAfterBytes = -1;
    sim.Faults().bigStatus = 0;
}

// A repeated run after a failed one fetches what failed and finds the rest in the history.
TEST_F(RobustnessTest, RunAfterCutTransfersCompletesTheAlbum) {
    Serve("member", {RandomAlbum("g", "album", 4, 200 * 1024)});
    settings->downstyle = 1;
    sim.Faults().cutAfterBytes = 150 * 1024;  // the big pictures are cut, the small ones not
    Run("member", 1);
    EXPECT_EQ(Count(PictureOutcome::SavedSmall), 4);
    CheckInvariants();

    sim.Faults().cutAfterBytes = -1;
    settings->ClearHistory();
    Run("member", 1);
    EXPECT_EQ(Count(PictureOutcome::Saved), 4);
    CheckInvariants();
    Run("member", 1);
    EXPECT_EQ(Count(PictureOutcome::Skipped), 4);
}

// Answers of the JSON interface that are not what the client expects: none may stop the
// program, each leaves records out.
TEST_F(RobustnessTest, GarbageAndHugeAnswersLeaveRecordsOut) {
    Serve("member", {RandomAlbum("g", "album", 3, 1024)});
    struct Case {
        const char* name;
        std::string body;
        size_t albums;  // albums the catalogue must hold afterwards; kAny: not fixed
    };
    constexpr size_t kAny = static_cast<size_t>(-1);
    static const char kRawNul[] = "{\"catalog\":[{\"id\":\"a\0b\",\"count\":\"1\"}]}";
    const std::string nested =
        "{\"catalog\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    std::string hugeValid = "{\"catalog\":[";
    for (int i = 0; i < 50000; ++i)
        hugeValid += std::string(i ? "," : "") + "{\"id\":\"x" + std::to_string(i) +
                     "\",\"name\":\"n\",\"count\":\"0\"}";
    hugeValid += "]}";
    const Case cases[] = {
        {"binary", RandomBytes(100000, 7), 0},
        {"marker then binary", std::string("{\"catalog\"") + RandomBytes(100000, 8), 0},
        {"raw nul byte", std::string(kRawNul, sizeof(kRawNul) - 1), kAny},
        {"escaped nul", "{\"catalog\":[{\"id\":\"a\\u0000b\",\"count\":\"1\"}]}", 1},
        {"deeply nested", nested, 0},
        {"wrong types", "{\"catalog\":{\"id\":5},\"list\":7}", 0},
        {"entries of every type",
         "{\"catalog\":[1,\"s\",null,true,[],{\"id\":{},\"name\":[1],\"count\":{\"a\":1}}]}", kAny},
        {"count beyond int", "{\"catalog\":[{\"id\":\"g\",\"count\":\"99999999999999999999\"}]}",
         1},
        {"over the text limit", "{\"catalog\":[]}" + std::string(HTTP_TEXT_LIMIT + 16, ' '), 0},
        {"50000 albums", hugeValid, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.SetRawAnswer("member", "0", 0, c.body);
        AlbumCatalog catalog;
        FetchCatalog("member", catalog);
        if (c.albums != kAny) {
            EXPECT_EQ(catalog.size(), c.albums);
        }
    }
    sim.ClearRawAnswers();

    // The same answers as a picture page: the album yields nothing and the run reports no
    // picture, but still ends properly.
    for (const Case& c : cases) {
        if (c.albums == 50000) continue;
        SCOPED_TRACE(c.name);
        sim.SetRawAnswer("member", "g", 1, c.body);
        Run("member", 2);
        EXPECT_TRUE(recorder.done.empty());
        CheckInvariants();
    }
    // A page whose rows carry odd members: entries that are not objects are left out,
    // odd leaves read as empty, and a picture without addresses fails cleanly.
    sim.SetRawAnswer("member", "g", 1,
                     "{\"catalog\":[],\"list\":{\"rows\":[7,{\"id\":\"g-0\",\"title\":[1],"
                     "\"big\":{},\"small\":null}]}}");
    Run("member", 2);
    for (const Finished& f : recorder.done) EXPECT_EQ(f.outcome, PictureOutcome::Failed);
    CheckInvariants();
}

// Names from the site are outside input: invalid UTF-8, names that try to climb out of
// the save directory or name a folder of their own, and names too long for a path.
TEST_F(RobustnessTest, HostileNamesStayInsideTheAccountFolder) {
    const std::vector<std::string> names = {"..",
                                            ".",
                                            "../../escape",
                                            "/etc/passwd",
                                            "..\\..\\windows",
                                            "a/../../b",
                                            "\xff\xfe\xfd",
                                            "ok\xc3",
                                            "\xe4\xb8",
                                            "\xc0\xaf\xc0\xae\xc0\xae",
                                            "...   ",
                                            std::string(300, 'x'),
                                            std::string(100, '\xe4') + "/" + std::string(200, 'y'),
                                            "CON",
                                            "nul\tname",
                                            " \r\n "};
    for (int needno : {1, 0}) {
        SCOPED_TRACE("needno " + std::to_string(needno));
        settings->needno = needno;
        std::vector<SimAlbum> albums;
        for (size_t i = 0; i < names.size(); ++i) {
            SimAlbum album = RandomAlbum("h" + std::to_string(needno) + "-" + std::to_string(i),
                                         names[i], 2, 512);
            for (size_t k = 0; k < album.pictures.size(); ++k)
                album.pictures[k].title = names[(i + k + 1) % names.size()];
            albums.push_back(album);
        }
        const std::string account = "names" + std::to_string(needno);
        Serve(account, albums);
        Run(account, 2);
        ASSERT_EQ(recorder.done.size(), names.size() * 2);
        EXPECT_EQ(Count(PictureOutcome::Saved), static_cast<int>(names.size() * 2));
        CheckInvariants();
        // Nothing but the account folder appeared in the save directory.
        for (const auto& entry : fs::directory_iterator(saveRoot))
            EXPECT_EQ(entry.path().filename().string(), account);
    }
}

// An account name that is itself a path climbs nowhere either.
TEST_F(RobustnessTest, HostileAccountNamesStayInsideTheSaveDirectory) {
    for (const std::string account : {"..", "../up", "a/b"}) {
        SCOPED_TRACE(account);
        const std::string id = "acc" + std::to_string(account.size());
        SimAlbum album = RandomAlbum(id, "album", 1, 256);
        // The simulator's own picture paths hold the account, and a client rightly folds
        // "/pic/../x" to "/x"; these paths keep the test about the save directory.
        album.pictures[0].bigPath = "/pic/" + id + "/big.jpg";
        album.pictures[0].smallPath = "/pic/" + id + "/small.jpg";
        Serve(account, {album});
        list.catalog.clear();
        FetchCatalog(account, list.catalog);
        ASSERT_EQ(list.catalog.size(), 1u);
        const std::string root = Dir() + "acc-save/";
        fs::create_directories(root);
        settings->SetSavePath(root);
        recorder.done.clear();
        DownloadEngine engine(list, *settings);
        engine.m_albumAccount = account;
        engine.m_observer = &recorder;
        engine.RunWorker(WORKER_DOWNLOAD);
        ASSERT_EQ(recorder.done.size(), 1u);
        EXPECT_EQ(recorder.done[0].outcome, PictureOutcome::Saved);
        const std::string path = fs::weakly_canonical(recorder.done[0].path).string();
        EXPECT_EQ(path.rfind(fs::weakly_canonical(root).string(), 0), 0u) << path;
        fs::remove_all(root);
    }
}

}  // namespace
