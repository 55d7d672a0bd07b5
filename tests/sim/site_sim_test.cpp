/*
 * Drives the simulated picture site over real HTTP and checks its answers: JSON catalogues and
 * picture pages, pictures, publisher pages, injected faults, counters, raw answers and folder
 * trees. Each fixture test starts a simulator and a client for its port, so faults and accounts
 * set in one test do not reach the next. Requests are built as targets, GetJson fetches and parses
 * them, and PathOf turns the absolute picture addresses in the rows back into paths for the same
 * client. The last test starts the simulator as a separate program instead and learns its port
 * from its output.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <memory>
#include <thread>

#include "SiteSim.h"
#include "support/Sandbox.h"

namespace {

// With gid=0 and page=0 the site answers with the account's list of albums instead of one album's
// pictures.
const char* const kCatalogTarget = "/?u=tolen0812&c=photo&a=getdata&gid=0&total=0&page=0";

// Pages count from 1. Account and gid go into the query unescaped, so a caller with a space in the
// name passes "a%20b".
std::string PageTarget(const std::string& account, const std::string& gid, int page) {
    return "/?u=" + account + "&c=photo&a=getdata&gid=" + gid +
           "&total=0&page=" + std::to_string(page) + "&t=1273845600";
}

Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // A parse error fails the test without ending it, and the caller still gets a value back.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors))
        << errors << text;
    return root;
}

// The part of an absolute address after "http://host:port".
std::string PathOf(const std::string& address) {
    const size_t slash = address.find('/', std::string("http://").size());
    return slash == std::string::npos ? "/" : address.substr(slash);
}

class SiteSimTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Port 0 lets the system pick a free port, so the client can be made only after Start,
        // when Port() is known.
        ASSERT_NE(m_sim.Start(0), 0);
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_sim.Port());
    }
    // The client goes first, which closes its connection before the server stops. Stop must bear a
    // second call, because one test has already stopped the simulator by the time this runs.
    void TearDown() override {
        m_client.reset();
        m_sim.Stop();
        SandboxTest::TearDown();
    }

    httplib::Result Get(const std::string& target) { return m_client->Get(target.c_str()); }

    Json::Value GetJson(const std::string& target) {
        auto res = Get(target);
        EXPECT_TRUE(res);
        // EXPECT_TRUE does not leave the method, so this return keeps the lines below from using a
        // missing response. The caller then gets a JSON null, on which its own array or size
        // checks fail.
        if (!res) return {};
        EXPECT_EQ(res->status, 200);
        // rfind with position 0 tests only the start of the body, so text in front of the marker
        // fails here.
        EXPECT_EQ(res->body.rfind("{\"catalog\"", 0), 0u) << res->body;
        return ParseJson(res->body);
    }

    SiteSim m_sim;
    std::unique_ptr<httplib::Client> m_client;
};

TEST_F(SiteSimTest, DemoCatalogueHasTheAlbumsTheClientMustSurvive) {
    Json::Value root = GetJson(kCatalogTarget);
    const Json::Value& catalog = root["catalog"];
    ASSERT_TRUE(catalog.isArray());
    ASSERT_GE(catalog.size(), 5u);
    // The flags gather over the whole catalogue, so the test depends neither on the order of the
    // albums nor on which album has which trait.
    bool chinese = false, unsafeName = false, empty = false, twoPages = false;
    for (const Json::Value& album : catalog) {
        ASSERT_TRUE(album["count"].isString());  // the site sends the count as text
        const int count = std::stoi(album["count"].asString());
        const std::string name = album["name"].asString();
        chinese |= name.find("春游") != std::string::npos;
        // Windows allows none of these characters in a file name.
        unsafeName |= name.find_first_of(":?*/<>") != std::string::npos;
        empty |= count == 0;
        // A page holds 20 pictures, so 21 or more need a second one.
        twoPages |= count > 20;
        EXPECT_FALSE(album["id"].asString().empty());
        EXPECT_FALSE(album["url"].asString().empty());
    }
    EXPECT_TRUE(chinese);
    EXPECT_TRUE(unsafeName);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(twoPages);
}

TEST_F(SiteSimTest, PicturePagesHoldTwentyAndServeJpegs) {
    // Copied into a value on purpose: the index operators return a reference into the temporary
    // root, which is gone after this statement.
    Json::Value catalog = GetJson(kCatalogTarget)["catalog"];
    for (const Json::Value& album : catalog) {
        const int count = std::stoi(album["count"].asString());
        const std::string gid = album["id"].asString();
        // Rounds up: 45 pictures give 64 / 20 = 3 pages, 20 give 1, and none give 0.
        const int pages = (count + 19) / 20;
        int seen = 0;
        // Runs one page past the end, which must answer with an empty array and not with an error.
        for (int page = 1; page <= pages + 1; ++page) {
            Json::Value rows = GetJson(PageTarget("tolen0812", gid, page))["list"]["rows"];
            ASSERT_TRUE(rows.isArray());
            // For 45 pictures the pages hold 20, 20 and 45 - 40 = 5, and page 4 holds 0.
            const int expected = page <= pages ? std::min(20, count - (page - 1) * 20) : 0;
            EXPECT_EQ(static_cast<int>(rows.size()), expected) << gid << " page " << page;
            seen += static_cast<int>(rows.size());
        }
        EXPECT_EQ(seen, count);
        // An empty album has no first row to fetch.
        if (count == 0) continue;
        Json::Value first = GetJson(PageTarget("tolen0812", gid, 1))["list"]["rows"][0];
        const std::string base = "http://" + m_sim.HostPort() + "/";
        // By default the picture addresses name the simulator itself, so the client can fetch them
        // by path alone.
        ASSERT_EQ(first["big"].asString().rfind(base, 0), 0u);
        for (const char* key : {"small", "big"}) {
            auto res = Get(PathOf(first[key].asString()));
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 200);
            EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
            ASSERT_GT(res->body.size(), 3u);
            // A JPEG file begins with the bytes FF D8, followed by FF, the start of the next
            // marker.
            EXPECT_EQ(res->body.substr(0, 3), "\xFF\xD8\xFF");
        }
    }
}

// An unknown account is no error: the answer has status 200 and an empty album array. Without a
// query the same path gives an HTML page that mentions the demo account.
TEST_F(SiteSimTest, UnknownAccountGivesAnEmptyCatalogueAndPortalAnswersWithoutQuery) {
    Json::Value root = GetJson("/?u=nobody&c=photo&a=getdata&gid=0&total=0&page=0");
    ASSERT_TRUE(root["catalog"].isArray());
    EXPECT_EQ(root["catalog"].size(), 0u);

    auto portal = Get("/");
    ASSERT_TRUE(portal);
    EXPECT_EQ(portal->status, 200);
    EXPECT_NE(portal->body.find("<html"), std::string::npos);
    EXPECT_NE(portal->body.find("tolen0812"), std::string::npos);
}

TEST_F(SiteSimTest, PublisherPagesAndAnnouncedVersion) {
    auto xml = Get("/svn/trunk/url/VeykaAlbum.xml");
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->body.find("<name>VeykaAlbum</name>"), std::string::npos);
    EXPECT_NE(xml->body.find("<version>2.12</version>"), std::string::npos);
    // The closing bracket matters: "<downurl>" does not match inside "<downurl2>", so both
    // elements must be there.
    for (const char* element : {"<news>", "<downurl>", "<downurl2>", "<help>"})
        EXPECT_NE(xml->body.find(element), std::string::npos) << element;

    // Takes effect on the next request, without a restart.
    m_sim.SetAnnouncedVersion("2.13");
    xml = Get("/svn/trunk/url/VeykaAlbum.xml");
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->body.find("<version>2.13</version>"), std::string::npos);

    for (const char* page : {"/svn/trunk/url/recommend.html", "/rw/Veykaalbum.html"}) {
        auto res = Get(page);
        ASSERT_TRUE(res) << page;
        EXPECT_EQ(res->status, 200) << page;
        EXPECT_NE(res->body.find("<html"), std::string::npos) << page;
    }
}

TEST_F(SiteSimTest, FaultsChangeAnswersWhileRunning) {
    Json::Value first = GetJson(PageTarget("tolen0812", "1001", 1))["list"]["rows"][0];
    const std::string big = PathOf(first["big"].asString());
    const std::string small = PathOf(first["small"].asString());
    // Taken before any fault is set, as the reference for the body that valid credentials must
    // bring back later.
    const std::string fullBody = Get(big)->body;

    // Text before the marker.
    m_sim.Faults().prefixBeforeMarker = true;
    // Plain Get, because GetJson insists on a body that starts with the marker.
    auto res = Get(kCatalogTarget);
    ASSERT_TRUE(res);
    const size_t marker = res->body.find("{\"catalog\"");
    // Must come before the next check: npos is the largest size_t and would pass as greater than
    // 0.
    ASSERT_NE(marker, std::string::npos);
    EXPECT_GT(marker, 0u);
    // Each fault is switched off again before the next one, so that their effects do not mix.
    m_sim.Faults().prefixBeforeMarker = false;

    // Error status for full-size pictures only.
    for (int status : {404, 500}) {
        m_sim.Faults().bigStatus = status;
        EXPECT_EQ(Get(big)->status, status);
        EXPECT_EQ(Get(small)->status, 200);
    }
    // Zero turns the replacement status off.
    m_sim.Faults().bigStatus = 0;

    // Credentials.
    m_sim.Faults().requireAuth = true;
    m_sim.Faults().SetCredentials("anna", "pw1");
    // The client has no credentials yet, so the server must answer with a challenge that names the
    // realm.
    res = Get(big);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Basic realm=\"veyka\"");
    // The client sends these credentials with its later requests until they are replaced.
    m_client->set_basic_auth("anna", "wrong");
    EXPECT_EQ(Get(big)->status, 401);
    m_client->set_basic_auth("anna", "pw1");
    res = Get(big);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, fullBody);
    m_sim.Faults().requireAuth = false;
}

TEST_F(SiteSimTest, DelayedAnswerArrivesAndStopDoesNotWaitItOut) {
    m_sim.Faults().delayMs = 20;
    EXPECT_EQ(GetJson(kCatalogTarget)["catalog"].size(), 6u);

    // A delay far beyond the test's time limit: Stop must end it.
    m_sim.Faults().delayMs = 600000;
    // Without the reset the catalogue request above would already make the count 1, and the wait
    // below would end before the thread's request arrived.
    m_sim.ResetCounters();
    // The thread has a client of its own and takes the port by value, so it shares neither
    // m_client nor the fixture with the main thread.
    std::thread waiting([port = m_sim.Port()] {
        httplib::Client client("127.0.0.1", port);
        client.Get(kCatalogTarget);
    });
    // Makes sure the request is inside the server before Stop is called. The count must therefore
    // rise when a request arrives, not after its ten-minute delay.
    ASSERT_TRUE(WaitFor([&] { return m_sim.RequestCount("/") == 1; }));
    m_sim.Stop();
    waiting.join();
}

TEST_F(SiteSimTest, CutBodyAnnouncesTheFullLengthAndEndsEarly) {
    Json::Value first = GetJson(PageTarget("tolen0812", "1001", 1))["list"]["rows"][0];
    const std::string big = PathOf(first["big"].asString());
    const size_t fullSize = Get(big)->body.size();
    // The picture must be longer than the cut at 1000 bytes, or nothing would be cut off.
    ASSERT_GT(fullSize, 1000u);

    m_sim.Faults().cutAfterBytes = 1000;
    // A raw socket shows what a downloader sees: the header promises the whole picture.
    httplib::Client raw("127.0.0.1", m_sim.Port());
    std::string received;
    std::string lengthHeader;
    // The first callback sees the headers before any body arrives, and the second collects the
    // pieces as they come. Both keep what they got although the request as a whole fails.
    // Returning true lets the transfer go on.
    auto res = raw.Get(
        big.c_str(),
        [&](const httplib::Response& response) {
            lengthHeader = response.get_header_value("Content-Length");
            return true;
        },
        [&](const char* data, size_t size) {
            received.append(data, size);
            return true;
        });
    EXPECT_FALSE(res);  // the body ended before its announced length
    EXPECT_EQ(lengthHeader, std::to_string(fullSize));
    EXPECT_EQ(received.size(), 1000u);
}

TEST_F(SiteSimTest, CountersSeeRequestsAndConnections) {
    // Lets the three requests below share one connection, which the connection count relies on.
    m_client->set_keep_alive(true);
    m_sim.ResetCounters();
    GetJson(kCatalogTarget);
    GetJson(PageTarget("tolen0812", "1001", 1));
    GetJson(PageTarget("tolen0812", "1001", 2));
    EXPECT_EQ(m_sim.RequestCount("/"), 3);
    // RequestCount counts the targets that begin with the given text, so "/" covers all three
    // requests and this prefix only the two album pages. The final "&" keeps a gid such as 10010
    // from matching.
    EXPECT_EQ(m_sim.RequestCount("/?u=tolen0812&c=photo&a=getdata&gid=1001&"), 2);
    EXPECT_EQ(m_sim.RequestCount("/pic/"), 0);
    EXPECT_EQ(m_sim.ConnectionCount(), 1);  // one kept-alive connection

    httplib::Client other("127.0.0.1", m_sim.Port());
    ASSERT_TRUE(other.Get("/"));
    EXPECT_EQ(m_sim.ConnectionCount(), 2);
    m_sim.ResetCounters();
    EXPECT_EQ(m_sim.RequestCount("/"), 0);
    EXPECT_EQ(m_sim.ConnectionCount(), 0);
}

TEST_F(SiteSimTest, RawAnswersAndCustomAccounts) {
    SimAccount account;
    SimAlbum album;
    album.id = "7";
    album.name = "相册 #1";
    // Not a number, and not the true count of one picture: the simulator must pass the text on
    // unchanged.
    album.countText = "2x";
    SimPicture pic;
    pic.id = "p1";
    pic.title = "标题";
    pic.bigBody = "BIG";
    pic.smallBody = "SMALL";
    album.pictures.push_back(pic);
    account.albums.push_back(album);
    // The account is stored under its plain name, while requests carry it escaped as "a%20b".
    m_sim.SetAccount("a b", account);
    // Changes only the addresses written into the rows. The simulator goes on serving the pictures
    // under the same paths, so PathOf can drop the foreign host below.
    m_sim.SetPictureBase("http://pictures.example:81/");

    Json::Value catalog = GetJson("/?u=a%20b&c=photo&a=getdata&gid=0&total=0&page=0")["catalog"];
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0]["name"].asString(), "相册 #1");
    EXPECT_EQ(catalog[0]["count"].asString(), "2x");
    Json::Value row = GetJson(PageTarget("a%20b", "7", 1))["list"]["rows"][0];
    EXPECT_EQ(row["big"].asString().rfind("http://pictures.example:81/pic/", 0), 0u);
    EXPECT_EQ(Get(PathOf(row["big"].asString()))->body, "BIG");
    EXPECT_EQ(Get(PathOf(row["small"].asString()))->body, "SMALL");

    // A raw answer belongs to one account, gid and page, here the catalogue. Page 1 of album 7 has
    // none and is still generated.
    m_sim.SetRawAnswer("a b", "0", 0, "{\"catalog\":5} tail");
    m_sim.SetRawAnswer("a b", "7", 2, "not json");
    EXPECT_EQ(Get("/?u=a%20b&c=photo&a=getdata&gid=0&total=0&page=0")->body,
              "{\"catalog\":5} tail");
    EXPECT_EQ(Get(PageTarget("a%20b", "7", 2))->body, "not json");
    EXPECT_EQ(GetJson(PageTarget("a%20b", "7", 1))["list"]["rows"].size(), 1u);
    m_sim.ClearRawAnswers();
    EXPECT_EQ(GetJson("/?u=a%20b&c=photo&a=getdata&gid=0&total=0&page=0")["catalog"].size(), 1u);
}

TEST_F(SiteSimTest, FolderTreeMirrorsFilesAndSortsByName) {
#ifdef _WIN32
    GTEST_SKIP() << "the tree holds a file named with \"?\", which Windows does not allow";
#else
    namespace fs = std::filesystem;
    const fs::path root = Path("tree");
    fs::create_directories(root / "bob" / "春游 #2" / "small");
    // A folder without pictures still counts as an album, with the count "0".
    fs::create_directories(root / "bob" / "a album");
    WriteWholeFile((root / "bob" / "春游 #2" / "b 2.jpg").string(), "B2");
    WriteWholeFile((root / "bob" / "春游 #2" / "a?1.JPG").string(), "A1");
    // Not a picture, so it is left out of the count of 2, and its address gives 404 although the
    // file exists.
    WriteWholeFile((root / "bob" / "春游 #2" / "notes.txt").string(), "skip");
    // A file of the same name in "small" is the small version of the picture. It adds no picture
    // of its own.
    WriteWholeFile((root / "bob" / "春游 #2" / "small" / "a?1.JPG").string(), "a1");
    ASSERT_TRUE(m_sim.LoadFolder(root.string()));
    // A failed load leaves the tree loaded before in place, as the requests below still find it.
    EXPECT_FALSE(m_sim.LoadFolder(Path("missing")));

    Json::Value catalog = GetJson("/?u=bob&c=photo&a=getdata&gid=0&total=0&page=0")["catalog"];
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog[0]["name"].asString(), "a album");
    EXPECT_EQ(catalog[0]["count"].asString(), "0");
    EXPECT_EQ(catalog[1]["name"].asString(), "春游 #2");
    EXPECT_EQ(catalog[1]["count"].asString(), "2");
    // The demo account is not served beside a folder tree.
    EXPECT_EQ(GetJson(kCatalogTarget)["catalog"].size(), 0u);

    Json::Value rows = GetJson(PageTarget("bob", catalog[1]["id"].asString(), 1))["list"]["rows"];
    ASSERT_EQ(rows.size(), 2u);
    // The title is the file name without its extension, and the rows are sorted by name: "b 2.jpg"
    // was written first but comes second.
    EXPECT_EQ(rows[0]["title"].asString(), "a?1");
    EXPECT_EQ(rows[1]["title"].asString(), "b 2");
    // Escaped addresses that mirror the tree, so a web server on the same root finds them.
    EXPECT_EQ(PathOf(rows[1]["big"].asString()), "/files/bob/%E6%98%A5%E6%B8%B8%20%232/b%202.jpg");
    // This picture has no file in "small", so its small address falls back to the full-size one.
    EXPECT_EQ(rows[1]["small"].asString(), rows[1]["big"].asString());
    // An unescaped "?" would begin the query and cut the path short, hence %3F.
    EXPECT_EQ(PathOf(rows[0]["small"].asString()),
              "/files/bob/%E6%98%A5%E6%B8%B8%20%232/small/a%3F1.JPG");
    EXPECT_EQ(Get(PathOf(rows[0]["big"].asString()))->body, "A1");
    EXPECT_EQ(Get(PathOf(rows[0]["small"].asString()))->body, "a1");
    EXPECT_EQ(Get(PathOf(rows[1]["big"].asString()))->body, "B2");
    EXPECT_EQ(Get("/files/bob/%E6%98%A5%E6%B8%B8%20%232/notes.txt")->status, 404);
#endif
}

// The program as the demo and the benchmarks start it.
TEST(SiteSimProgram, PrintsItsPortAndAnswersUntilTerminated) {
#ifdef _WIN32
    GTEST_SKIP() << "the simulator program is built for Linux only";
#else
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, and the child drops the read
    // end, which it does not need.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = std::string(VEYKA_BIN_DIR) + "/veyka-site-sim";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--port"),
                    const_cast<char*>("0"), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, with 0 for success.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end. Otherwise a child that dies without printing
    // would leave the read loop waiting for ever instead of seeing the end of the pipe.
    close(out[1]);

    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const int port = std::stoi(line.substr(prefix.size()));
    ASSERT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    auto res = client.Get(kCatalogTarget);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The "[{" demands at least one album, so an empty catalogue does not pass.
    EXPECT_EQ(res->body.rfind("{\"catalog\":[{", 0), 0u) << res->body;

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // True only if the program ended by itself: it must catch SIGTERM and return 0, as death by
    // the signal would fail here.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
