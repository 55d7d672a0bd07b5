/*
 * Drives FetchCatalog and FetchPhotos against a simulated site and checks both the lists they fill
 * and the requests they send. A test gives the simulator an account, or a raw answer for one album
 * and page, calls the client and compares the result with the request counters. Pages hold twenty
 * pictures; the count, a short page and addresses already listed decide how many are asked for.
 * Counters and raw answers stay in m_sim until they are reset, so they have to be cleared between
 * measurements.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "SiteSim.h"
#include "site/SiteClient.h"
#include "site/SiteHosts.h"
#include "support/Sandbox.h"
#include "support/SimSite.h"

namespace {

const char* const kAccount = "carol";

// Ends in "&" so that a count for album 1 leaves out requests for album 12: RequestCount counts
// the addresses that begin with the text it is given.
std::string PagePrefix(const std::string& account, const std::string& gid) {
    return "/?u=" + account + "&c=photo&a=getdata&gid=" + gid + "&";
}

// What the test's `listed` records for a catalogue of `albums` albums.
std::string StatusFor(const std::string& account, int albums) {
    return account + " lists " + std::to_string(albums);
}

class SiteClientTest : public SimSiteTest {
protected:
    std::vector<std::string> Status() {
        std::lock_guard lock(m_mutex);
        return m_status;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_status;

    // Records the count of a catalogue read, as a front end's status text would say it.
    std::function<void(size_t)> Listed(const std::string& account) {
        // The account is captured by value because the returned callback outlives this call; the
        // fixture is captured by pointer and must outlive the callback.
        return [this, account](size_t albums) {
            std::lock_guard lock(m_mutex);
            m_status.push_back("2:" + StatusFor(account, static_cast<int>(albums)));
        };
    }
};

TEST_F(SiteClientTest, DemoCatalogueWithPreviewsAndPictures) {
    AlbumCatalog catalog;
    m_sim.ResetCounters();
    FetchCatalog(m_hosts, "tolen0812", catalog, 1, Listed("tolen0812"));

    ASSERT_EQ(catalog.size(), 6u);
    EXPECT_EQ(Status(), std::vector<std::string>{"2:" + StatusFor("tolen0812", 6)});
    EXPECT_EQ(catalog[0]->name, "春游/2010");
    EXPECT_EQ(catalog[0]->count, 45);
    EXPECT_EQ(catalog[0]->id, "1001");
    EXPECT_FALSE(catalog[0]->url.empty());
    EXPECT_TRUE(catalog[0]->updateDate.empty());
    // One catalogue request, one preview per album that has pictures.
    int nonEmpty = 0;
    for (const auto& album : catalog) {
        if (album->count >= 1) ++nonEmpty;
        EXPECT_EQ(album->previewUrl.empty(), album->count == 0) << album->name;
        EXPECT_EQ(m_sim.RequestCount(PagePrefix("tolen0812", album->id)),
                  album->count >= 1 ? 1 : 0);
    }
    EXPECT_EQ(m_sim.RequestCount("/"), 1 + nonEmpty);

    PhotoList photos;
    FetchPhotos(m_hosts, "tolen0812", *catalog[0], photos);
    ASSERT_EQ(photos.size(), 45u);
    EXPECT_EQ(photos[0]->title, "春游 001");
    EXPECT_EQ(photos[44]->title, "春游 045");
    EXPECT_EQ(photos[0]->smallUrl, catalog[0]->previewUrl);
    EXPECT_NE(photos[0]->bigUrl, photos[0]->smallUrl);
    EXPECT_FALSE(photos[0]->id.empty());
}

// Separates two kinds of failure. Without the exact marker {"catalog": the answer counts as none
// and the callback stays silent; once the marker is found the callback runs, with 0 if what
// follows cannot be used.
TEST_F(SiteClientTest, CatalogueAnswersAndTheMarker) {
    SimAccount account;
    account.albums.push_back(TitledAlbum("1", "one", 0));
    m_sim.SetAccount(kAccount, account);

    struct Case {
        const char* what;
        const char* raw;  // nullptr: the account's own answer
        bool prefixFault;
        size_t albums;
        bool statusText;
    };
    // Reading starts at the marker and ends with the first complete value: in "text after the
    // value" the second, empty catalogue is ignored and one album remains. A single blank after
    // the opening brace is enough to miss the marker.
    const Case cases[] = {
        {"plain answer", nullptr, false, 1, true},
        {"text before the marker", nullptr, true, 1, true},
        {"blank inside the marker", "{ \"catalog\":[{\"id\":\"1\",\"count\":\"0\"}]}", false, 0,
         false},
        {"empty answer", "", false, 0, false},
        {"text after the value",
         "{\"catalog\":[{\"id\":\"1\",\"count\":\"0\"}]}\n<html>{\"catalog\":[]}", false, 1, true},
        {"comment after the value", "{\"catalog\":[{\"id\":\"1\"}]} // cached\n", false, 1, true},
        {"does not parse", "{\"catalog\":[{\"id\":\"1\",", false, 0, true},
        {"null catalogue", "{\"catalog\":null}", false, 0, true},
        {"catalogue not an array", "{\"catalog\":{\"id\":\"1\"}}", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.ClearRawAnswers();
        // Album "0" with page 0 is how the simulator addresses the catalogue itself; picture pages
        // start at 1.
        if (c.raw) m_sim.SetRawAnswer(kAccount, "0", 0, c.raw);
        m_sim.Faults().prefixBeforeMarker = c.prefixFault;
        {
            // The block gives the lock back before FetchCatalog, whose callback takes the same
            // mutex; holding it across the call would deadlock.
            std::lock_guard lock(m_mutex);
            m_status.clear();
        }
        AlbumCatalog catalog;
        FetchCatalog(m_hosts, kAccount, catalog, 1, Listed(kAccount));
        EXPECT_EQ(catalog.size(), c.albums);
        if (c.statusText) {
            EXPECT_EQ(Status(), std::vector<std::string>{
                                    "2:" + StatusFor(kAccount, static_cast<int>(c.albums))});
        } else {
            EXPECT_TRUE(Status().empty());
        }
    }
}

// Follows one album per kind of count from the catalogue text to the requests. A text that is not
// a number asks for nothing, -20 likewise, while -1 asks for page 1 and lists its three pictures.
TEST_F(SiteClientTest, PagesFollowTheCount) {
    struct Case {
        const char* countText;
        int pictures;
        int requests;
    };
    // A full last page is followed by one more, which comes back empty and ends the list.
    const Case cases[] = {{"0", 0, 0},   {"1", 1, 1},  {"20", 20, 2}, {"21", 21, 2}, {"40", 40, 3},
                          {"41", 41, 3}, {"-1", 3, 1}, {"-20", 3, 0}, {"abc", 3, 0}};
    SimAccount account;
    for (const Case& c : cases)
        account.albums.push_back(
            TitledAlbum(std::string("id") + c.countText, c.countText, c.pictures, c.countText));
    m_sim.SetAccount(kAccount, account);

    AlbumCatalog catalog;
    m_sim.ResetCounters();
    FetchCatalog(m_hosts, kAccount, catalog);
    ASSERT_EQ(catalog.size(), std::size(cases));
    // A preview only for a count of at least 1, while a count of -1 still asks for one
    // picture page below.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(m_sim.RequestCount(PagePrefix(kAccount, catalog[i]->id)),
                  catalog[i]->count >= 1 ? 1 : 0)
            << cases[i].countText;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.countText);
        const AlbumInfo& album = *catalog[i];
        m_sim.ResetCounters();
        PhotoList photos;
        FetchPhotos(m_hosts, kAccount, album, photos);
        // The first page came with the preview and is not asked for again: every page of
        // the album is requested once in all.
        const int kept = album.firstPageAnswer.empty() ? 0 : 1;
        EXPECT_EQ(kept, album.count >= 1 ? 1 : 0);
        // For 41 pictures three pages are needed and page 1 is kept, so two requests go out; for
        // -1 nothing is kept and the single page is asked for here.
        EXPECT_EQ(m_sim.RequestCount("/"), c.requests - kept);
        EXPECT_EQ(photos.size(), c.requests > 0 ? static_cast<size_t>(c.pictures) : 0u);
        for (int page = 1 + kept; page <= c.requests; ++page) {
            EXPECT_EQ(m_sim.RequestCount(PagePrefix(kAccount, album.id) +
                                         "total=" + std::to_string(album.count) +
                                         "&page=" + std::to_string(page) + "&t=1273845600"),
                      1);
        }
    }
}

// The list ends where the album ends, not where its count says: a short or empty page, or
// a page of addresses listed already (a page list that loops back).
TEST_F(SiteClientTest, PagesGoOnUntilTheAlbumEnds) {
    // Twenty rows make a full page, so its length gives no reason to stop and the repeated
    // addresses have to.
    std::string loopPage = R"({"catalog":[],"list":{"rows":[)";
    for (int i = 1; i <= 20; ++i)
        loopPage += std::string(i > 1 ? "," : "") + R"({"id":")" + std::to_string(i) +
                    R"(","title":"t","small":"http://127.0.0.1:1/s)" + std::to_string(i) +
                    R"(","big":"http://127.0.0.1:1/b)" + std::to_string(i) + R"("})";
    loopPage += "]}}";
    struct Case {
        const char* name;
        int announced;
        int real;
        bool loops;
        size_t listed;
        long requests;
    };
    // An album of 65 announced as 1 is read in pages of 20, 20, 20 and 5, and the short fourth
    // ends the list. A looping album lists 20 from page 1, finds nothing new on page 2 and stops
    // after two requests, even with 100 announced.
    const Case cases[] = {
        {"count lower than the pictures", 5, 30, false, 30, 2},
        {"count far lower, pages full", 1, 65, false, 65, 4},
        {"count higher than the pictures", 60, 30, false, 30, 2},
        {"every page the same, count lower", 5, 0, true, 20, 2},
        {"every page the same, count higher", 100, 0, true, 20, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimAccount account;
        account.albums.push_back(TitledAlbum("7", "seven", c.real));
        m_sim.SetAccount(kAccount, account);
        m_sim.ClearRawAnswers();
        if (c.loops)
            for (long page = 1; page <= 10; ++page)
                m_sim.SetRawAnswer(kAccount, "7", page, loopPage);
        m_sim.ResetCounters();
        PhotoList photos;
        // AlbumFor carries no kept first page, so page 1 is counted among the requests as well.
        const auto unreadable =
            FetchPhotos(m_hosts, kAccount, AlbumFor("7", c.announced), photos, {}, 1);
        EXPECT_EQ(photos.size(), c.listed);
        EXPECT_TRUE(unreadable.empty());
        EXPECT_EQ(m_sim.RequestCount("/"), c.requests);
        if (!c.loops && !photos.empty()) {
            EXPECT_EQ(photos.back()->title, "seven " + std::to_string(c.real));
        }
    }
    m_sim.ClearRawAnswers();
}

TEST_F(SiteClientTest, BrokenPageIsSkippedAndLaterPagesAreStillAsked) {
    SimAccount account;
    account.albums.push_back(TitledAlbum("9", "nine", 65));
    m_sim.SetAccount(kAccount, account);
    // Two ways to be unreadable: page 2 parses but has no "rows", page 3 does not parse. Neither
    // ends the list, and page 4 is still asked for.
    m_sim.SetRawAnswer(kAccount, "9", 2, "{\"catalog\":[],\"list\":{}}");
    m_sim.SetRawAnswer(kAccount, "9", 3, "not an answer");
    AlbumInfo album = AlbumFor("9", 65);

    m_sim.ResetCounters();
    PhotoList photos;
    const auto unreadable = FetchPhotos(m_hosts, kAccount, album, photos);
    EXPECT_EQ(m_sim.RequestCount("/"), 4);
    ASSERT_EQ(photos.size(), 25u);  // pages 1 and 4
    EXPECT_EQ(photos[19]->title, "nine 20");
    EXPECT_EQ(photos[20]->title, "nine 61");
    // Reported with the pictures the count put on them, so that a front end can count them.
    ASSERT_EQ(unreadable.size(), 2u);
    EXPECT_EQ(unreadable[0].page, 2);
    // A broken page counts as full while the count reaches past it: page 2 stands for pictures 21
    // to 40 and page 3 for 41 to 60 of 65.
    EXPECT_EQ(unreadable[0].missing, 20);
    EXPECT_EQ(unreadable[1].page, 3);
    EXPECT_EQ(unreadable[1].missing, 20);
}

TEST_F(SiteClientTest, ErrorStatusOnTheLastPageCountsItsPictures) {
    SimAccount account;
    account.albums.push_back(TitledAlbum("9", "nine", 45));
    m_sim.SetAccount(kAccount, account);
    // The body is a well-formed empty page, which would end the list without a report; the status
    // 500 alone makes it unreadable.
    m_sim.SetRawAnswer(kAccount, "9", 3, "{\"catalog\":[],\"list\":{\"rows\":[]}}", 500);
    PhotoList photos;
    const auto unreadable = FetchPhotos(m_hosts, kAccount, AlbumFor("9", 45), photos);
    EXPECT_EQ(photos.size(), 40u);
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].page, 3);
    // Page 3 starts after 40 pictures, so only 45 - 40 = 5 can be missing.
    EXPECT_EQ(unreadable[0].missing, 5);
}

// One title with a lone surrogate escape used to make the parser reject the whole page.
TEST_F(SiteClientTest, LoneSurrogateBecomesAReplacementCharacter) {
    struct Case {
        const char* json;
        const char* after;
    } cases[] = {
        {R"("a\ud800b")", R"("a\ufffdb")"},
        {R"("a\uDC00")", R"("a\ufffd")"},
        {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},  // a pair stays
        {R"("\ud83d\u0041")", R"("\ufffd\u0041")"},
        {R"("\\ud800")", R"("\\ud800")"},  // an escaped backslash, then text
        {R"("\ud8")", R"("\ud8")"},        // cut short: left to the parser
        {R"("x\")", R"("x\")"},
    };
    for (const auto& c : cases) {
        std::string json = c.json;
        // Edits the raw JSON in place, before a parser sees it. An escaped backslash has to be
        // passed over as a pair; otherwise the plain text ud800 after it would be taken for an
        // escape.
        ReplaceLoneSurrogateEscapes(json);
        EXPECT_EQ(json, c.after) << c.json;
    }

    SimAccount account;
    account.albums.push_back(TitledAlbum("7", "seven", 2));
    m_sim.SetAccount(kAccount, account);
    m_sim.SetRawAnswer(kAccount, "7", 1,
                       R"({"catalog":[],"list":{"rows":[{"id":"1","title":"bad\udc01title",)"
                       R"("small":"http://x/s.jpg","big":"http://x/b.jpg"}]}})");
    PhotoList photos;
    EXPECT_TRUE(FetchPhotos(m_hosts, kAccount, AlbumFor("7", 1), photos).empty());
    ASSERT_EQ(photos.size(), 1u);
    // The three bytes are U+FFFD in UTF-8.
    EXPECT_EQ(photos[0]->title, "bad\xEF\xBF\xBDtitle");
}

// A count near 2^31 must not turn into millions of requests; the stop is heard between
// pages.
TEST_F(SiteClientTest, HugeCountIsCappedAndTheStopIsHeardBetweenPages) {
    SimAccount account;
    account.albums.push_back(TitledAlbum("5", "five", 50));
    m_sim.SetAccount(kAccount, account);
    m_sim.ResetCounters();
    PhotoList photos;
    // By its count this album would have 107374183 pages; the 50 pictures served end it on page 3
    // with 20 + 20 + 10.
    EXPECT_TRUE(FetchPhotos(m_hosts, kAccount, AlbumFor("5", 2147483647), photos).empty());
    EXPECT_EQ(photos.size(), 50u);
    EXPECT_EQ(m_sim.RequestCount("/"), 3) << "three pages, the last one short";

    // A stop once the first page is asked for: no further page is, and the page it cut
    // short is not reported unreadable.
    m_sim.ResetCounters();
    // The counter was just reset, so the stop turns true with the first request of this call. The
    // list still holds 50 pictures from before; at most 20 may remain, since page 1 may or may not
    // be read to its end.
    EXPECT_TRUE(FetchPhotos(m_hosts, kAccount, AlbumFor("5", 50), photos, [&] {
                    return m_sim.RequestCount("/") >= 1;
                }).empty());
    EXPECT_EQ(m_sim.RequestCount("/"), 1);
    EXPECT_LE(photos.size(), 20u);
}

TEST_F(SiteClientTest, FirstPageWithoutRowsLeavesNoPreview) {
    SimAccount account;
    account.albums.push_back(TitledAlbum("1", "a", 3));
    account.albums.push_back(TitledAlbum("2", "b", 3));
    account.albums.push_back(TitledAlbum("3", "c", 3));
    m_sim.SetAccount(kAccount, account);
    m_sim.SetRawAnswer(kAccount, "1", 1, "{\"catalog\":[],\"list\":{\"rows\":[]}}");
    m_sim.SetRawAnswer(kAccount, "2", 1, "{\"catalog\":[],\"list\":null}");

    AlbumCatalog catalog;
    FetchCatalog(m_hosts, kAccount, catalog);
    ASSERT_EQ(catalog.size(), 3u);
    EXPECT_EQ(catalog[0]->previewUrl, "");
    EXPECT_EQ(catalog[1]->previewUrl, "");
    EXPECT_NE(catalog[2]->previewUrl, "");
}

// Scalars are turned into text and other types into an empty text: 12 gives "12", true gives
// "true", null and arrays give nothing. A count may be a number or a text, of which " 7 apples"
// yields 7: the leading blank is skipped and reading stops behind the digit.
TEST_F(SiteClientTest, OddJsonTypesAreReadWithoutFailing) {
    m_sim.SetRawAnswer(
        kAccount, "0", 0,
        "{\"catalog\":[{\"id\":12,\"name\":true,\"url\":null,\"count\":21},"
        "5, null, [\"x\"],"
        "{\"id\":[\"x\"],\"name\":{\"a\":1},\"url\":\"u\",\"count\":\" 7 apples\"}]}");
    // The preview is taken from row 0 alone; the usable "small" in row 1 must not be picked up.
    m_sim.SetRawAnswer(kAccount, "12", 1,
                       "{\"catalog\":[],\"list\":{\"rows\":[[\"a\"],{\"small\":\"s\"}]}}");
    m_sim.SetRawAnswer(kAccount, "12", 2,
                       "{\"catalog\":[],\"list\":{\"rows\":{\"0\":{\"big\":\"b\"}}}}");

    AlbumCatalog catalog;
    FetchCatalog(m_hosts, kAccount, catalog);
    // Elements that are not objects keep their place as empty entries, so 1 + 3 + 1 make five.
    ASSERT_EQ(catalog.size(), 5u);
    EXPECT_EQ(catalog[0]->id, "12");
    EXPECT_EQ(catalog[0]->name, "true");
    EXPECT_EQ(catalog[0]->url, "");
    EXPECT_EQ(catalog[0]->count, 21);
    EXPECT_EQ(catalog[0]->previewUrl, "");  // element 0 is not an object
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(catalog[i]->id, "");
        EXPECT_EQ(catalog[i]->count, 0);
    }
    EXPECT_EQ(catalog[4]->id, "");
    EXPECT_EQ(catalog[4]->name, "");
    EXPECT_EQ(catalog[4]->url, "u");
    EXPECT_EQ(catalog[4]->count, 7);

    m_sim.SetRawAnswer(
        kAccount, "12", 1,
        "{\"catalog\":[],\"list\":{\"rows\":[{\"id\":1,\"title\":false,\"small\":null,"
        "\"big\":\"b\"},7]}}");
    // The site's answers changed since the catalogue was read: the first page kept from
    // the preview's look-up is dropped so that the new one is asked for.
    catalog[0]->firstPageAnswer.clear();
    PhotoList photos;
    FetchPhotos(m_hosts, kAccount, *catalog[0], photos);
    ASSERT_EQ(photos.size(), 2u);  // page 2's "rows" is an object and adds nothing
    EXPECT_EQ(photos[0]->id, "1");
    EXPECT_EQ(photos[0]->title, "false");
    EXPECT_EQ(photos[0]->smallUrl, "");
    EXPECT_EQ(photos[0]->bigUrl, "b");
    EXPECT_EQ(photos[1]->bigUrl, "");

    m_sim.SetRawAnswer(kAccount, "12", 1, "{\"catalog\":[],\"list\":[1,2]}");
    catalog[0]->firstPageAnswer.clear();
    FetchPhotos(m_hosts, kAccount, *catalog[0], photos);
    EXPECT_TRUE(photos.empty());
}

TEST_F(SiteClientTest, PhotoListHandedInIsClearedFirst) {
    SimAccount account;
    account.albums.push_back(TitledAlbum("3", "three", 3));
    m_sim.SetAccount(kAccount, account);

    PhotoList photos;
    photos.push_back(std::make_unique<PhotoInfo>());
    photos.back()->title = "stale";
    FetchPhotos(m_hosts, kAccount, AlbumFor("3", 3), photos);
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_EQ(photos[0]->title, "three 1");

    // A count of 0 asks for no page, yet the list is emptied: the clearing has to come before any
    // early return.
    FetchPhotos(m_hosts, kAccount, AlbumFor("3", 0), photos);
    EXPECT_TRUE(photos.empty());
}

TEST_F(SiteClientTest, AccountAndIdAreEscapedInTheQuery) {
    const std::string odd = "a b&c=d#e 春";
    SimAccount account;
    // Unescaped, this id would add a parameter page=9 to the query, and the "#" in the account
    // would cut the address off. The simulator finds the account only if its name arrives decoded
    // to the same bytes.
    account.albums.push_back(TitledAlbum("x&page=9", "相册", 2));
    m_sim.SetAccount(odd, account);

    AlbumCatalog catalog;
    FetchCatalog(m_hosts, odd, catalog, 1, Listed(odd));
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0]->name, "相册");
    EXPECT_FALSE(catalog[0]->previewUrl.empty());
    EXPECT_EQ(Status(), std::vector<std::string>{"2:" + StatusFor(odd, 1)});

    PhotoList photos;
    FetchPhotos(m_hosts, odd, *catalog[0], photos);
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_EQ(photos[1]->title, "相册 2");
}

TEST_F(SiteClientTest, NoAnswerLeavesAnEmptyCatalogueWithoutStatus) {
    m_sim.Stop();  // nothing listens on the port any more
    AlbumCatalog catalog;
    FetchCatalog(m_hosts, "tolen0812", catalog);
    EXPECT_TRUE(catalog.empty());
    EXPECT_TRUE(Status().empty());
    PhotoList photos;
    FetchPhotos(m_hosts, "tolen0812", AlbumFor("1001", 45), photos);
    EXPECT_TRUE(photos.empty());
}

}  // namespace
