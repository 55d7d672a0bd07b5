#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/TransferProgress.h"
#include "update/TransferText.h"

namespace {

TEST(TransferTextTest, SizesTimesAndRates) {
    struct SizeCase {
        uint64_t bytes;
        const char* text;
    };
    for (const SizeCase& c : std::vector<SizeCase>{{0, "0 Bytes"},
                                                   {1023, "1023 Bytes"},
                                                   {1024, "1.0 KB"},
                                                   {1048575, "1024.0 KB"},
                                                   {1048576, "1.00 MB"},
                                                   {1000000, "976.6 KB"}})
        EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;

    struct TimeCase {
        uint64_t seconds;
        const char* text;
    };
    for (const TimeCase& c : std::vector<TimeCase>{
             {0, "0 sec"}, {59, "59 sec"}, {60, "1 min"}, {61, "1 min 1 sec"}, {3600, "60 min"}})
        EXPECT_EQ(FormatTimeLeft(c.seconds), c.text) << c.seconds;

    struct RateCase {
        double bytesPerMs;
        const char* text;
    };
    for (const RateCase& c : std::vector<RateCase>{{0.5, "512 Bytes/Sec"},
                                                   {0.0, "0 Bytes/Sec"},
                                                   {1.0, "1.00 KB/Sec"},
                                                   {2.5, "2.50 KB/Sec"},
                                                   {12.3, "12 KB/Sec"}})
        EXPECT_EQ(FormatRate(c.bytesPerMs), c.text) << c.bytesPerMs;
}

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

TEST(TransferTextTest, PlaceholdersAndLonePercent) {
    EXPECT_EQ(FormatText(IDS_PERCENT_COMPLETED, {"5", "a.exe"}), "5% of a.exe Completed");
    EXPECT_EQ(FormatText("%2-%1-%3-%", {"x", "y"}), "y-x--%");
    EXPECT_EQ(FormatText(IDS_ERROR_BAD_STATUS, {}),
              "Failed to receive a valid HTTP response from the server");
    EXPECT_EQ(FormatText(IDS_OVERWRITE_QUESTION, {"/tmp/f"}),
              "The file '/tmp/f' already exists.\nDo you want to replace it?");
    EXPECT_EQ(LoadTransferText(12345), "");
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
    std::string firstCaption;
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
    EXPECT_EQ(firstCaption, "1% of big.bin Completed");

    // Exactly 1000 ms after the start is not yet "more than a second".
    EXPECT_FALSE(progress.OnBlock(received, 6000).rate);
    // 2000 ms after the start, 10240 bytes: 5.12 bytes per ms; 989760 bytes left at
    // 2000 / 10240 ms per byte is 193 seconds.
    auto update = progress.OnBlock(received, 7000);
    ASSERT_TRUE(update.rate);
    EXPECT_EQ(*update.rate, "5.12 KB/Sec");
    ASSERT_TRUE(update.timeLeft);
    EXPECT_EQ(*update.timeLeft, "3 min 13 sec (10.0 KB of 976.6 KB copied)");
    // The next rate is measured from that display on.
    EXPECT_FALSE(progress.OnBlock(received + 1024, 7500).rate);
    update = progress.OnBlock(received + 2048, 8001);
    ASSERT_TRUE(update.rate);
    EXPECT_EQ(*update.rate, "2.05 KB/Sec");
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
    EXPECT_EQ(*update.timeLeft, "0 sec (2.0 KB of 1000 Bytes copied)");
}

}  // namespace
