// The progress line's figures: the byte count with one picture at a time and with several
// whose transfers report from another thread at once, the total that follows the albums'
// lists, the percentage, the rate and time left of the last seconds; and the pictures that
// were not saved as asked.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "CliText.h"
#include "ConsoleReporter.h"

namespace {

PhotoInfo Photo(const std::string& title) {
    PhotoInfo photo;
    photo.title = title;
    return photo;
}

TEST(ConsoleReporterTest, OneJobCountsTheCurrentPictureAndTheSavedOnes) {
    ConsoleReporter reporter({}, Verbosity::Quiet);
    const PhotoInfo a = Photo("a"), b = Photo("b");
    reporter.OnPictureStart(a, 0, 2);
    reporter.OnPictureBytes(a, 300, 1000);
    EXPECT_EQ(reporter.bytesDone(), 300u);
    reporter.OnPictureBytes(a, 1000, 1000);
    reporter.OnPictureDone(a, "a.jpg", PictureOutcome::Saved);
    reporter.OnPictureStart(b, 1, 2);
    reporter.OnPictureBytes(b, 40, 0);
    EXPECT_EQ(reporter.bytesDone(), 1040u);
    reporter.OnPictureDone(b, "b.jpg", PictureOutcome::Failed);
    EXPECT_EQ(reporter.bytesDone(), 1000u);
}

TEST(ConsoleReporterTest, SeveralJobsSumTheTransfersUnderWay) {
    ConsoleReporter reporter({}, Verbosity::Quiet);
    const PhotoInfo a = Photo("a"), b = Photo("b"), c = Photo("c");
    for (const PhotoInfo* photo : {&a, &b, &c}) reporter.OnPictureStart(*photo, 0, 3);
    reporter.OnPictureBytes(a, 100, 500);
    reporter.OnPictureBytes(b, 50, 0);
    reporter.OnPictureBytes(c, 7, 0);
    EXPECT_EQ(reporter.bytesDone(), 157u);
    reporter.OnPictureBytes(a, 500, 500);
    EXPECT_EQ(reporter.bytesDone(), 557u);
    // A saved picture keeps its bytes, a failed one gives them up.
    reporter.OnPictureDone(a, "a.jpg", PictureOutcome::Saved);
    reporter.OnPictureDone(c, "c.jpg", PictureOutcome::Failed);
    EXPECT_EQ(reporter.bytesDone(), 550u);
    reporter.OnPictureDone(b, "b.jpg", PictureOutcome::SavedSmall);
    EXPECT_EQ(reporter.bytesDone(), 550u);
    EXPECT_EQ(reporter.saved(), 2);
    EXPECT_EQ(reporter.failed(), 1);
}

// Transfers report from another thread while the worker starts other pictures.
TEST(ConsoleReporterTest, BytesFromAnotherThreadAddUp) {
    ConsoleReporter reporter({}, Verbosity::Quiet);
    std::vector<PhotoInfo> photos(8);
    std::thread transfers([&] {
        for (uint64_t step = 1; step <= 1000; ++step)
            for (const PhotoInfo& photo : photos) reporter.OnPictureBytes(photo, step, 1000);
    });
    for (int k = 0; k < 1000; ++k) reporter.OnPictureStart(photos[0], k, 1000);
    transfers.join();
    EXPECT_EQ(reporter.bytesDone(), 8000u);
    for (const PhotoInfo& photo : photos)
        reporter.OnPictureDone(photo, "x.jpg", PictureOutcome::Saved);
    EXPECT_EQ(reporter.bytesDone(), 8000u);
    EXPECT_EQ(reporter.saved(), 8);
}

TEST(ConsoleReporterTest, ProgressLineFollowsTheRunAsItIsNow) {
    SetCliLanguage(UiLanguage::English);
    AlbumInfo first, second;
    first.name = "spring";
    second.name = "summer";
    ConsoleReporter reporter({{&first, 4}, {&second, 6}}, Verbosity::Quiet);
    const auto start = ConsoleReporter::Clock::now();
    std::vector<PhotoInfo> photos(20);
    EXPECT_EQ(reporter.ProgressText(start), "0/10 pictures (0%)  0 B");

    reporter.OnAlbumStart(first, "/s/a/1)spring/");
    // The list holds more than the catalogue said: the total grows with it.
    reporter.OnPhotosListed(first, 14);
    for (int i = 0; i < 5; ++i) {
        reporter.OnPictureStart(photos[i], i, 14);
        reporter.OnPictureBytes(photos[i], 1024 * 1024, 1024 * 1024);
        reporter.OnPictureDone(photos[i], "x.jpg", PictureOutcome::Saved);
    }
    // Two seconds after the start ten are done: 10 MB in 2 s, and 10 left at 5 a second.
    const std::string before = reporter.ProgressText(start + std::chrono::milliseconds(1));
    EXPECT_EQ(before.rfind("5/20 pictures (25%)  5.00 MB", 0), 0u) << before;
    for (int i = 5; i < 10; ++i) {
        reporter.OnPictureStart(photos[i], i, 14);
        reporter.OnPictureBytes(photos[i], 1024 * 1024, 1024 * 1024);
        reporter.OnPictureDone(photos[i], "x.jpg", PictureOutcome::Saved);
    }
    EXPECT_EQ(reporter.ProgressText(start + std::chrono::milliseconds(2001)),
              "10/20 pictures (50%)  10.00 MB  5.00 MB/s  0:02 left  album 1/2 spring");
    // Minutes later nothing has moved: the rate of the last seconds says so.
    const std::string stalled = reporter.ProgressText(start + std::chrono::seconds(120));
    EXPECT_NE(stalled.find("  0 B/s"), std::string::npos) << stalled;
    EXPECT_EQ(stalled.find("left"), std::string::npos) << stalled;
}

TEST(ConsoleReporterTest, PicturesNotSavedAsAskedAreKeptWithTheirReasons) {
    AlbumInfo album;
    album.name = "spring";
    ConsoleReporter reporter({{&album, 3}}, Verbosity::Quiet);
    PhotoInfo saved = Photo("a"), small = Photo("b"), failed = Photo("c");
    small.bigUrl = "http://x/b.jpg";
    failed.bigUrl = "http://x/c.jpg";
    reporter.OnAlbumStart(album, "/s/a/");
    reporter.OnPhotosListed(album, 3);
    for (const PhotoInfo* photo : {&saved, &small, &failed}) reporter.OnPictureStart(*photo, 0, 3);
    reporter.OnPictureDone(saved, "a.jpg", PictureOutcome::Saved);
    reporter.OnSmallPictureFallback(small, "HTTP 404 Not Found", false);
    reporter.OnPictureDone(small, "b.jpg", PictureOutcome::SavedSmall);
    reporter.OnSmallPictureFallback(failed, "HTTP 401 Unauthorized", false);
    reporter.OnPictureFailed(failed, "HTTP 401 Unauthorized");
    reporter.OnPictureDone(failed, "", PictureOutcome::Failed);
    reporter.OnPageUnreadable(album, 2, 20);

    EXPECT_EQ(reporter.saved(), 2);
    EXPECT_EQ(reporter.small(), 1);
    EXPECT_EQ(reporter.failed(), 21);
    const auto smalls = reporter.SmallPictures();
    ASSERT_EQ(smalls.size(), 1u);
    EXPECT_EQ(smalls[0].albumName, "spring");
    EXPECT_EQ(smalls[0].title, "b");
    EXPECT_EQ(smalls[0].bigUrl, "http://x/b.jpg");
    EXPECT_EQ(smalls[0].reason, "HTTP 404 Not Found");
    const auto failures = reporter.Failures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].title, "c");
    EXPECT_EQ(failures[0].reason, "HTTP 401 Unauthorized");
    EXPECT_EQ(failures[1].pictures, 20);
}

}  // namespace
