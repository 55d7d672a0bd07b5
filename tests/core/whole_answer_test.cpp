// A picture is a whole answer: a status line alone, headers that never end, an empty body
// or one shorter than its length is asked again as a cut body is, and never becomes a
// file, a history row or a cache entry, in every download mode.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "site/DownloadCache.h"
#include "support/EngineFixture.h"
#include "support/RawServer.h"

// The raw server is a POSIX one.
#ifndef _WIN32

namespace fs = std::filesystem;

namespace {

const char* kAccount = "whole";
const std::string kBody = "JPEG-BYTES-0123456789";

std::string WholeAnswer() {
    return "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
           std::to_string(kBody.size()) + "\r\nConnection: close\r\n\r\n" + kBody;
}

struct HostileAnswer {
    const char* name;
    std::string bytes;
};

const std::vector<HostileAnswer>& HostileAnswers() {
    static const std::vector<HostileAnswer> answers = {
        {"status line only", "HTTP/1.1 200 OK\r\n"},
        {"headers without their end",
         "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 5\r\n"},
        {"empty body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"empty body until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nJPEG"},
    };
    return answers;
}

class WholeAnswerTest : public EngineTest {
protected:
    // Picture 1 of the album is hostile at both addresses for ever; picture 2 only for its
    // first answer.
    void ServeThrough(RawServer& raw) {
        sim.SetPictureBase(raw.Base());
        SimAlbum album;
        album.id = "a1";
        album.name = "Album";
        for (int i = 1; i <= 2; ++i) {
            SimPicture picture;
            picture.id = "p" + std::to_string(i);
            picture.title = "p" + std::to_string(i);
            picture.bigBody = picture.smallBody = kBody;
            album.pictures.push_back(picture);
        }
        album.countText = "2";
        Serve(kAccount, {album});
        LoadCatalog(kAccount);
        ASSERT_EQ(list.catalog.size(), 1u);
    }
};

TEST_F(WholeAnswerTest, HostileAnswersAreRetriedAndNeverSavedRecordedOrCached) {
    for (const HostileAnswer& hostile : HostileAnswers()) {
        for (int style : {0, 1, 2}) {
            SCOPED_TRACE(std::string(hostile.name) + ", downstyle " + std::to_string(style));
            std::mutex mutex;
            std::map<std::string, int> asked;
            RawServer raw([&](const std::string& target) {
                std::lock_guard lock(mutex);
                const int n = ++asked[target];
                const bool always = target.find("/1/1/") != std::string::npos;
                return always || n == 1 ? hostile.bytes : WholeAnswer();
            });
            ASSERT_NE(raw.Start(), 0);
            ServeThrough(raw);
            const std::string root = Dir() + "run" + std::to_string(style) + "/";
            fs::remove_all(root);
            fs::create_directories(root);
            settings->SetSavePath(root);
            settings->downstyle = style;
            settings->dupfilter = 1;
            settings->ClearHistory();
            context.cache.Configure(Dir() + "cache" + std::to_string(style) + "/",
                                    DownloadCache::kDefaultLimit);
            for (int run = 1; run <= 2; ++run) {
                SCOPED_TRACE("run " + std::to_string(run));
                recorder.Clear();
                RunEngine(kAccount);
                EXPECT_EQ(recorder.Count(PictureOutcome::Failed), 1);
                EXPECT_EQ(
                    recorder.Count(PictureOutcome::Saved) + recorder.Count(PictureOutcome::Skipped),
                    1);
                // Every try of both addresses of the hostile picture reached the site again:
                // neither the history nor the cache took its answer.
                EXPECT_EQ(raw.Count("/pic/whole/1/1/"), run * 2 * DownloadEngine::kPictureTries);
            }
            std::vector<HistoryRow> rows;
            settings->ListHistory(rows);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_NE(rows[0].url.find("/1/2/b.jpg"), std::string::npos);
            for (const std::string& file : FilesBelow(root, root)) {
                EXPECT_EQ(file.find("p1"), std::string::npos) << file;
                EXPECT_EQ(fs::file_size(root + file), kBody.size()) << file;
            }
            EXPECT_EQ(FilesBelow(root, root).size(), 1u);
            raw.Stop();
        }
    }
}

TEST_F(WholeAnswerTest, CacheHandsOutNoEmptyEntry) {
    const std::string dir = Dir() + "cache/";
    fs::create_directories(dir);
    DownloadCache cache;
    cache.Configure(dir, DownloadCache::kDefaultLimit);
    const std::string address = "http://127.0.0.1:1/pic.jpg";
    { std::ofstream(dir + DownloadCache::KeyOf(address)); }  // an empty entry
    const std::string target = Dir() + "out.jpg";
    EXPECT_FALSE(cache.Fetch(address, target));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(dir + DownloadCache::KeyOf(address)));
    // Nor is an empty file ever kept as an entry.
    { std::ofstream(Dir() + "empty.jpg"); }
    cache.Store(address, Dir() + "empty.jpg");
    cache.WaitIdle();
    EXPECT_FALSE(fs::exists(dir + DownloadCache::KeyOf(address)));
}

}  // namespace

#endif
