// Picture pages and preview look-ups fetched several at once: the same rows, unreadable
// pages and previews in the same order as one at a time, whatever order the answers
// arrive in; the stop and the cap on a huge count still hold.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "SiteSim.h"
#include "platform/Services.h"
#include "site/SiteClient.h"
#include "site/SiteHosts.h"
#include "support/Sandbox.h"
#include "support/SimSite.h"

namespace {

const char* const kAccount = "pages";

std::string PageTarget(const std::string& gid, int count, int page) {
    return "/?u=" + std::string(kAccount) + "&c=photo&a=getdata&gid=" + gid +
           "&total=" + std::to_string(count) + "&page=" + std::to_string(page) + "&";
}

std::vector<std::string> Titles(const PhotoList& photos) {
    std::vector<std::string> titles;
    for (const auto& photo : photos) titles.push_back(photo->title);
    return titles;
}

class ParallelPagesTest : public SimSiteTest {
protected:
    // The catalogue comes first, as in every run: until a server has answered once, the
    // HTTP layer holds further requests to it back in the hope of multiplexing them.
    void CatalogueFirst() {
        AlbumCatalog catalog;
        FetchCatalog(m_hosts, kAccount, catalog);
        m_sim.ResetCounters();
    }
};

TEST_F(ParallelPagesTest, PagesAnsweringOutOfOrderKeepPageOrder) {
    // Seven pages; the first ones answer last, page 4 is no answer at all and page 6 an
    // error status (one not asked again), so that rows and unreadable pages both have to
    // wait for earlier pages.
    SimAccount account;
    account.albums.push_back(TitledAlbum("9", "album9", 130));
    m_sim.SetAccount(kAccount, account);
    m_sim.SetRawAnswer(kAccount, "9", 4, "not an answer");
    m_sim.SetRawAnswer(kAccount, "9", 6, "{\"catalog\":[],\"list\":{\"rows\":[]}}", 404);
    m_sim.SetTargetDelay(PageTarget("9", 130, 1), 400);
    m_sim.SetTargetDelay(PageTarget("9", 130, 2), 250);
    m_sim.SetTargetDelay(PageTarget("9", 130, 4), 150);
    const AlbumInfo album = AlbumFor("9", 130);

    PhotoList one;
    const std::vector<UnreadablePage> oneUnreadable = FetchPhotos(m_hosts, kAccount, album, one);
    ASSERT_EQ(one.size(), 90u);
    ASSERT_EQ(oneUnreadable.size(), 2u);
    EXPECT_EQ(oneUnreadable[0].page, 4);
    EXPECT_EQ(oneUnreadable[1].page, 6);
    EXPECT_EQ(oneUnreadable[1].missing, 20);

    for (int jobs : {2, 4, 16}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        m_sim.ResetCounters();
        PhotoList photos;
        const std::vector<UnreadablePage> unreadable =
            FetchPhotos(m_hosts, kAccount, album, photos, {}, jobs);
        EXPECT_EQ(Titles(photos), Titles(one));
        ASSERT_EQ(unreadable.size(), oneUnreadable.size());
        for (size_t i = 0; i < unreadable.size(); ++i) {
            EXPECT_EQ(unreadable[i].page, oneUnreadable[i].page);
            EXPECT_EQ(unreadable[i].missing, oneUnreadable[i].missing);
        }
        EXPECT_EQ(m_sim.RequestCount("/"), 7);
        for (int page = 1; page <= 7; ++page)
            EXPECT_EQ(m_sim.RequestCount(PageTarget("9", 130, page)), 1) << "page " << page;
    }
}

TEST_F(ParallelPagesTest, HugeCountStaysBoundedWithSeveralJobs) {
    SimAccount account;
    account.albums.push_back(TitledAlbum("5", "album5", 50));
    m_sim.SetAccount(kAccount, account);
    // The pages with rows answer last, so that the pages past the end are asked ahead.
    for (int page = 1; page <= 3; ++page)
        m_sim.SetTargetDelay(PageTarget("5", 2147483647, page), 200);
    CatalogueFirst();
    const int jobs = 8;
    PhotoList photos;
    EXPECT_TRUE(
        FetchPhotos(m_hosts, kAccount, AlbumFor("5", 2147483647), photos, {}, jobs).empty());
    ASSERT_EQ(photos.size(), 50u);
    EXPECT_EQ(photos[0]->title, "album5 1");
    EXPECT_EQ(photos[49]->title, "album5 50");
    // Three pages with rows and the first empty one; pages read ahead of it are at most
    // the window of two per job.
    const long requests = m_sim.RequestCount("/");
    EXPECT_GE(requests, 4);
    EXPECT_LE(requests, 3 + 2 * jobs);
}

TEST_F(ParallelPagesTest, StopStartsNoFurtherPageAndEndsThoseInFlight) {
    SimAccount account;
    account.albums.push_back(TitledAlbum("7", "album7", 400));
    m_sim.SetAccount(kAccount, account);
    CatalogueFirst();
    // Long enough that the stop, not the answers, ends the pages in flight.
    m_sim.Faults().delayMs = 20000;
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::thread stopper([&] {
        WaitFor([&] { return m_sim.RequestCount("/") >= 4; });
        stop = true;
    });
    PhotoList photos;
    const std::vector<UnreadablePage> unreadable = FetchPhotos(
        m_hosts, kAccount, AlbumFor("7", 400), photos,
        [&] {
            ++asked;
            return stop.load();
        },
        4);
    stopper.join();
    m_sim.Faults().delayMs = 0;
    EXPECT_TRUE(stop);
    EXPECT_GT(asked.load(), 4);
    // Four pages in flight when the stop came, and not one more; none reported unreadable.
    EXPECT_EQ(m_sim.RequestCount("/"), 4);
    EXPECT_TRUE(unreadable.empty());
    EXPECT_TRUE(photos.empty());
}

TEST_F(ParallelPagesTest, PreviewsGoToTheirOwnAlbums) {
    SimAccount account;
    for (int a = 1; a <= 6; ++a)
        account.albums.push_back(TitledAlbum(std::to_string(a), "album", a == 3 ? 0 : a));
    m_sim.SetAccount(kAccount, account);
    // The first album's preview answers last.
    m_sim.SetTargetDelay(PageTarget("1", 1, 1), 300);
    m_sim.SetTargetDelay(PageTarget("2", 2, 1), 150);

    AlbumCatalog one;
    FetchCatalog(m_hosts, kAccount, one);
    ASSERT_EQ(one.size(), 6u);
    EXPECT_EQ(one[2]->previewUrl, "");

    m_sim.ResetCounters();
    AlbumCatalog catalog;
    FetchCatalog(m_hosts, kAccount, catalog, 4);
    ASSERT_EQ(catalog.size(), 6u);
    for (size_t i = 0; i < catalog.size(); ++i) {
        EXPECT_EQ(catalog[i]->id, one[i]->id);
        EXPECT_EQ(catalog[i]->previewUrl, one[i]->previewUrl) << "album " << i + 1;
    }
    // The catalogue and one preview per album with pictures.
    EXPECT_EQ(m_sim.RequestCount("/"), 6);
}

}  // namespace
