// Fault tests of the whole download path (site client, HTTP layer, engine, history) against
// the simulator's faults. After every run the same invariants are checked: nothing
// crashed, each failed picture got its failure status, every file on disk is a finished
// picture byte-identical to what the server sent (or there is no file), and the history
// names no address whose file is missing or incomplete.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/Utf8Path.h"
#include "site/SiteClient.h"
#include "support/EngineFixture.h"

namespace fs = std::filesystem;

namespace {

// One spelling per file, whichever separators the name was written with ("\\" and "/"
// both separate on Windows).
std::string Normal(const std::string& path) {
    const std::u8string text = Utf8Path(path).lexically_normal().generic_u8string();
    return std::string(text.begin(), text.end());
}

const char* const kFailedText = "读取图片失败了，请先看看其他照片吧";

class RobustnessTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        settings->dupfilter = 1;
        settings->downtimeout = 2;
    }

    // One download run of every album of the account into a fresh save directory.
    void Run(const std::string& account, int downstyle) {
        LoadCatalog(account);
        saveRoot = Dir() + "save-" + account + "/";
        fs::create_directories(saveRoot);
        settings->SetSavePath(saveRoot);
        settings->downstyle = downstyle;
        recorder.Clear();
        {
            std::lock_guard lock(serviceMutex);
            statusTexts.clear();
        }
        RunEngine(account);
    }

    // The server's body for an address, or null for an address the server never gave.
    const std::string* BodyFor(const std::string& url) {
        for (const FinishedPicture& f : recorder.done) {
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
        for (const FinishedPicture& f : recorder.done) {
            auto known = pictures.find(f.photo.id);
            if (known == pictures.end()) {
                // A row the server made up (odd answers): it has no bytes to be saved.
                EXPECT_EQ(f.outcome, PictureOutcome::Failed) << f.path;
                expected[Normal(f.path)] = nullptr;
                continue;
            }
            const SimPicture& p = known->second;
            switch (f.outcome) {
                case PictureOutcome::Saved:
                    expected[Normal(f.path)] = &p.bigBody;
                    break;
                case PictureOutcome::SavedSmall:
                    expected[Normal(f.path)] = &p.smallBody;
                    break;
                case PictureOutcome::Failed:
                    expected[Normal(f.path)] = nullptr;
                    break;
                case PictureOutcome::Skipped:
                    break;
            }
        }
        const std::string canonicalRoot = fs::weakly_canonical(saveRoot).string();
        for (const auto& entry : fs::recursive_directory_iterator(saveRoot)) {
            if (entry.is_directory()) continue;
            const std::string path = Normal(Utf8Text(entry.path()));
            auto found = expected.find(path);
            ASSERT_NE(found, expected.end()) << "a file nobody asked for: " << path;
            ASSERT_NE(found->second, nullptr) << "a failed picture left a file: " << path;
            EXPECT_TRUE(ReadWholeFile(path) == *found->second)
                << "not the server's bytes: " << path;
        }
        for (const auto& [path, body] : expected) {
            EXPECT_EQ(fs::weakly_canonical(Utf8Path(path)).string().rfind(canonicalRoot, 0), 0u)
                << "outside the save directory: " << path;
            if (body) {
                EXPECT_TRUE(fs::exists(Utf8Path(path))) << "a saved picture is missing: " << path;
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
        std::lock_guard lock(serviceMutex);
        for (const FinishedPicture& f : recorder.done) {
            if (f.outcome == PictureOutcome::Failed) {
                EXPECT_NE(std::find(statusTexts.begin(), statusTexts.end(), kFailedText),
                          statusTexts.end());
            }
        }
    }

    int Count(PictureOutcome outcome) { return recorder.Count(outcome); }
    int HistoryRows() {
        std::vector<HistoryRow> rows;
        settings->ListHistory(rows);
        return static_cast<int>(rows.size());
    }

    std::string saveRoot;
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
        FetchCatalog(context.hosts, "member", catalog);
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
    for (const FinishedPicture& f : recorder.done) EXPECT_EQ(f.outcome, PictureOutcome::Failed);
    CheckInvariants();
}

// Names from the site are outside input: invalid UTF-8, names that try to climb out of
// the save directory or name a folder of their own, and names too long for a path.
TEST_F(RobustnessTest, HostileNamesStayInsideTheAccountFolder) {
    const size_t names = HostileNames().size();
    for (int needno : {1, 0}) {
        SCOPED_TRACE("needno " + std::to_string(needno));
        settings->needno = needno;
        const std::string account = "names" + std::to_string(needno);
        Serve(account, HostileAlbums("h" + std::to_string(needno) + "-"));
        Run(account, 2);
        ASSERT_EQ(recorder.done.size(), names * 2);
        EXPECT_EQ(Count(PictureOutcome::Saved), static_cast<int>(names * 2));
        CheckInvariants();
        // No name was cut short by a NUL or kept a control character.
        for (const auto& entry : fs::recursive_directory_iterator(saveRoot)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file()) {
                EXPECT_EQ(entry.path().extension(), ".jpg") << name;
            }
            for (char c : name)
                EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << name;
        }
        // Nothing but the account folder appeared in the save directory, and below it
        // every file sits in its album's folder.
        for (const auto& entry : fs::directory_iterator(saveRoot))
            EXPECT_EQ(entry.path().filename().string(), account);
        for (const std::string& f : FilesBelow(saveRoot, saveRoot + account + "/")) {
            for (const auto& part : fs::path(f)) EXPECT_NE(part, "..") << f;
            EXPECT_EQ(std::count(f.begin(), f.end(), '/'), 1) << f;
        }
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
        LoadCatalog(account);
        ASSERT_EQ(list.catalog.size(), 1u);
        const std::string root = Dir() + "acc-save/";
        fs::create_directories(root);
        settings->SetSavePath(root);
        recorder.Clear();
        RunEngine(account);
        ASSERT_EQ(recorder.done.size(), 1u);
        EXPECT_EQ(recorder.done[0].outcome, PictureOutcome::Saved);
        const std::string path = fs::weakly_canonical(recorder.done[0].path).string();
        EXPECT_EQ(path.rfind(fs::weakly_canonical(root).string(), 0), 0u) << path;
        fs::remove_all(root);
    }
}

}  // namespace
