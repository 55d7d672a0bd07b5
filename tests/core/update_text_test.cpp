#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/TransferProgress.h"
#include "update/TransferText.h"

namespace {

TEST(TransferTextTest, DisplayNameRule) {
    struct Case {
        const char* object;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{{"/download/VeykaAlbum2.13.exe", "VeykaAlbum2.13.exe"},
                                           {"/a/b.exe?x=1", "b.exe?x=1"},
                                           {"dir\\file.bin", "file.bin"},
                                           {"/", "/"},
                                           {"/dir/", ""},
                                           {"plain", "plain"},
                                           {"", ""}})
        EXPECT_EQ(DisplayNameOf(c.object), c.name) << c.object;
}

// A 1,000,000-byte file read in blocks of 1024: the caption moves only on a new whole
// percent, the bar in KiB, the rate and time-left lines only after more than a second.
TEST(TransferProgressTest, WholePercentsAndOncePerSecond) {
    EXPECT_EQ(TransferProgress::RangeFor(1000000), 977);
    EXPECT_EQ(TransferProgress::RangeFor(511), 0);
    EXPECT_EQ(TransferProgress::RangeFor(512), 1);

    TransferProgress progress;
    progress.Start(5000, true, 1000000, "big.bin");
    uint64_t received = 0;
    int captions = 0;
    TransferProgress::Update::Caption firstCaption;
    uint64_t firstCaptionAt = 0;
    for (int block = 1; block <= 10; ++block) {
        received += 1024;
        auto update = progress.OnBlock(received, 5000 + static_cast<uint32_t>(block));
        EXPECT_FALSE(update.rate);
        EXPECT_FALSE(update.timeLeft);
        if (update.caption) {
            ++captions;
            firstCaption = *update.caption;
            firstCaptionAt = received;
            EXPECT_EQ(update.position, static_cast<int>(received / 1024));
        } else {
            EXPECT_FALSE(update.position);
        }
    }
    EXPECT_EQ(captions, 1);
    EXPECT_EQ(firstCaptionAt, 10240u);
    EXPECT_EQ(firstCaption.percent, 1);
    EXPECT_EQ(firstCaption.displayName, "big.bin");

    // Exactly 1000 ms after the start is not yet "more than a second".
    EXPECT_FALSE(progress.OnBlock(received, 6000).rate);
    // 2000 ms after the start, 10240 bytes: 5.12 bytes per ms; 989760 bytes left at
    // 2000 / 10240 ms per byte is 193 seconds.
    auto update = progress.OnBlock(received, 7000);
    ASSERT_TRUE(update.rate);
    EXPECT_DOUBLE_EQ(*update.rate, 5.12);
    ASSERT_TRUE(update.timeLeft);
    EXPECT_EQ(update.timeLeft->seconds, 193u);
    EXPECT_EQ(update.timeLeft->received, 10240u);
    EXPECT_EQ(update.timeLeft->length, 1000000u);
    // The next rate is measured from that display on.
    EXPECT_FALSE(progress.OnBlock(received + 1024, 7500).rate);
    update = progress.OnBlock(received + 2048, 8001);
    ASSERT_TRUE(update.rate);
    EXPECT_DOUBLE_EQ(*update.rate, 2048.0 / 1001.0);
}

TEST(TransferProgressTest, UnknownLengthShowsOnlyTheRate) {
    TransferProgress progress;
    progress.Start(100, false, 0, "x");
    auto update = progress.OnBlock(1024, 50);  // the tick wrapped: a huge interval
    EXPECT_FALSE(update.caption);
    EXPECT_FALSE(update.position);
    EXPECT_FALSE(update.timeLeft);
    EXPECT_TRUE(update.rate);
    update = progress.OnBlock(2048, 1200);
    EXPECT_FALSE(update.caption);
    ASSERT_TRUE(update.rate);
    EXPECT_FALSE(update.timeLeft);
}

TEST(TransferProgressTest, BodyLongerThanAnnouncedKeepsATimeOfZero) {
    TransferProgress progress;
    progress.Start(0, true, 1000, "x");
    auto update = progress.OnBlock(2048, 1500);
    ASSERT_TRUE(update.timeLeft);
    EXPECT_EQ(update.timeLeft->seconds, 0u);
    EXPECT_EQ(update.timeLeft->received, 2048u);
    EXPECT_EQ(update.timeLeft->length, 1000u);
}

}  // namespace
