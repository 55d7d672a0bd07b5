// What a download run says when it ends, and what it leaves on disk when pictures fail.
#include <gtest/gtest.h>

#include <filesystem>

#include "album/DownloadEngine.h"
#include "album/RunContext.h"
#include "platform/Services.h"
#include "support/EngineFixture.h"

namespace fs = std::filesystem;

namespace {

const char* kAccount = "member";

// An album whose pictures have one address for both sizes, so that a fault on the
// full-size pictures fails them outright.
SimAlbum FailingAlbum(const std::string& id, const std::string& name, int count) {
    std::vector<std::string> titles;
    for (int i = 1; i <= count; ++i) titles.push_back("p" + std::to_string(i));
    SimAlbum album = TextAlbum(id, name, titles);
    for (size_t i = 0; i < album.pictures.size(); ++i) {
        SimPicture& p = album.pictures[i];
        p.bigPath = p.smallPath = "/pic/" + id + "/" + std::to_string(i) + ".jpg";
    }
    return album;
}

class RunEndTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        saveRoot = Dir() + "pictures/";
        fs::create_directories(saveRoot);
        settings->SetSavePath(saveRoot);
        settings->downstyle = 2;
    }
    std::string AccountDir() const { return saveRoot + kAccount + "/"; }

    std::string saveRoot;
};

}  // namespace

TEST_F(RunEndTest, TextIconAndFoldersFollowTheOutcome) {
    struct Case {
        const char* name;
        bool failFirst, failSecond;
        int code;
        std::string text;  // before "图片保存在："
        bool firstFolder, secondFolder;
    } cases[] = {
        {"none failed", false, false, NOTICE_TEXT, "相册下载完毕，", true, true},
        {"some failed", true, false, NOTICE_RUN_INCOMPLETE,
         "相册下载完毕，但有 3 张图片下载失败。\n保存 2 张，跳过 0 张，失败 3 张\n", false, true},
        {"all failed", true, true, NOTICE_RUN_INCOMPLETE,
         "相册下载完毕，但有 5 张图片下载失败。\n保存 0 张，跳过 0 张，失败 5 张\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(AccountDir());
        notices.clear();
        opened.clear();
        sim.Faults().bigStatus = 404;
        auto album = [](bool fail, const std::string& id, const std::string& name, int count) {
            if (fail) return FailingAlbum(id, name, count);
            std::vector<std::string> titles;
            for (int i = 1; i <= count; ++i) titles.push_back("q" + std::to_string(i));
            return TextAlbum(id, name, titles);  // the small pictures come
        };
        Serve(kAccount, {album(c.failFirst, "a1", "first", 3),
                         album(c.failSecond, "a2", "second", 2), TextAlbum("a3", "empty", {})});
        LoadCatalog(kAccount);
        for (int jobs : {1, 3}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs));
            fs::remove_all(AccountDir());
            notices.clear();
            settings->downjobs = jobs;
            RunEngine(kAccount);
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].first, c.code);
            EXPECT_EQ(notices[0].second, c.text + "图片保存在：\n" + AccountDir());
            // A folder left empty by failures goes; an album without pictures keeps its own.
            EXPECT_EQ(fs::exists(AccountDir() + "1)first"), c.firstFolder);
            EXPECT_EQ(fs::exists(AccountDir() + "2)second"), c.secondFolder);
            EXPECT_TRUE(fs::is_directory(AccountDir() + "3)empty"));
        }
    }
}

TEST_F(RunEndTest, AFolderThatWasThereStaysWhenEverythingFails) {
    sim.Faults().bigStatus = 404;
    Serve(kAccount, {FailingAlbum("a1", "first", 2)});
    LoadCatalog(kAccount);
    fs::create_directories(AccountDir() + "1)first");
    RunEngine(kAccount);
    EXPECT_TRUE(fs::is_directory(AccountDir() + "1)first"));
}

TEST_F(RunEndTest, ARunAfterAStopFetchesInParallelAsUsual) {
    // The stop of an earlier run still stands in the run state; the new run opened the
    // gate, so its transfers must not take it for a stop of their own.
    context.control.Stop();
    settings->downjobs = 4;
    Serve(kAccount, {TextAlbum("a1", "alb", {"a", "b", "c", "d", "e", "f"})});
    LoadCatalog(kAccount);
    RunEngine(kAccount);
    EXPECT_EQ(recorder.Count(PictureOutcome::Saved), 6);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, NOTICE_TEXT);
}
