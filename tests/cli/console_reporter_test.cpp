// The byte count of the progress line: one picture at a time, and several pictures whose
// transfers report from another thread at once.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ConsoleReporter.h"

namespace {

PhotoInfo Photo(const std::string& title) {
    PhotoInfo photo;
    photo.title = title;
    return photo;
}

TEST(ConsoleReporterTest, OneJobCountsTheCurrentPictureAndTheSavedOnes) {
    ConsoleReporter reporter(1, true);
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
    ConsoleReporter reporter(1, true);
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
    ConsoleReporter reporter(1, true);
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

}  // namespace
