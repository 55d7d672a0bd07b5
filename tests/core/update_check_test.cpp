/*
 * Checks how an update descriptor fetched over HTTP becomes SoftInfo fields, and the small rules
 * around it: version comparison, target file name, descriptor address and key setting.
 * DescriptorServer answers on its own thread with the body last passed to Serve, and FetchSoftInfo
 * reads it into m_info. Both are shared by the cases of a test, so each case first resets the
 * fields to old values, which show afterwards whether a field was kept or overwritten.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/AppDir.h"
#include "support/Sandbox.h"
#include "update/SoftInfo.h"
#include "update/UpdateCheck.h"

namespace {

// Serves one descriptor text at /d.xml that each case replaces; other paths answer 404.
class DescriptorServer {
public:
    DescriptorServer() {
        m_server.Get("/d.xml", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            res.set_content(m_body, "text/xml");
        });
        // One request per connection: the client's kept connection would hold the server's
        // stop for its keep-alive time.
        m_server.set_keep_alive_max_count(1);
        // Binds before the thread starts, so the port is already known when Address is first
        // called.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop before the accept loop runs would be lost and the join would wait for ever.
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread must be joined before its std::thread is destroyed, which would otherwise end the
    // process, and it returns only once the server is stopped.
    ~DescriptorServer() {
        m_server.stop();
        m_thread.join();
    }
    void Serve(const std::string& body) {
        std::lock_guard lock(m_mutex);
        m_body = body;
    }
    std::string Address(const std::string& path = "/d.xml") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    httplib::Server m_server;
    // Guards m_body, which the test thread writes in Serve while the handler reads it on a server
    // thread.
    std::mutex m_mutex;
    std::string m_body;
    int m_port = 0;
    std::thread m_thread;
};

// SoftInfo as an earlier fetch may have left it, so that kept fields show.
void ResetSoftInfo(SoftInfo& info) {
    SoftInfoUpdate old;
    old.name = "old-name";
    old.version = "old-version";
    old.news = "old-news";
    old.downurl = "old-downurl";
    old.downurl2 = "old-downurl2";
    old.helpUrl = "old-help";
    info.Apply(old);
}

class UpdateCheckTest : public SandboxTest {
protected:
    DescriptorServer m_server;
    SoftInfo m_info;
};

TEST_F(UpdateCheckTest, DescriptorEntriesIntoSoftInfo) {
    struct Case {
        const char* what;
        std::string xml;
        int result;
        SoftInfoValues expected;  // forumUrl is not compared
        bool outOfDate;
    };
    // An absent element keeps the old value, an empty one stores an empty text, and a filled one
    // is stored without outer blanks. In the third case "Other" is passed over, the blank-padded
    // name matches, and the later entry with version 3 is never used.
    const std::vector<Case> cases = {
        {"up to date",
         "<softs><soft><name>VeykaAlbum</name><version>2.12</version><news>n</news>"
         "<downurl>http://h/d.exe</downurl><downurl2>http://h/d2.exe</downurl2>"
         "<help>http://h/help</help></soft></softs>",
         1,
         {"VeykaAlbum", "2.12", "n", "http://h/d.exe", "http://h/d2.exe", "http://h/help", ""},
         false},
        {"older version is offered",
         "<softs><soft><name>VeykaAlbum</name><version>2.11</version></soft></softs>",
         1,
         {"VeykaAlbum", "2.11", "old-news", "old-downurl", "old-downurl2", "old-help", ""},
         true},
        {"any document element; second entry matches ignoring case, first ignored",
         "<?xml version=\"1.0\"?><root><other/><soft><name>Other</name><version>9</version>"
         "</soft><soft><name>  veykaalbum \n</name><version> 2.13 </version></soft>"
         "<soft><name>VeykaAlbum</name><version>3</version></soft></root>",
         1,
         {"veykaalbum", "2.13", "old-news", "old-downurl", "old-downurl2", "old-help", ""},
         true},
        // The parser's default settings already condense the blanks of a text node, so
        // "unchanged" fields come without outer blanks too.
        {"help without news; addresses trimmed",
         "<a><soft><name>VeykaAlbum</name><version>2.12</version>"
         "<downurl> http://h/x.exe </downurl><help> http://h/new-help </help></soft></a>",
         1,
         {"VeykaAlbum", "2.12", "old-news", "http://h/x.exe", "old-downurl2", "http://h/new-help",
          ""},
         false},
        {"missing version counts as different",
         "<a><soft><name>VeykaAlbum</name><news>hello</news></soft></a>",
         1,
         {"VeykaAlbum", "old-version", "hello", "old-downurl", "old-downurl2", "old-help", ""},
         true},
        {"empty elements give empty texts",
         "<a><soft><name>VeykaAlbum</name><version/><news></news></soft></a>",
         1,
         {"VeykaAlbum", "", "", "old-downurl", "old-downurl2", "old-help", ""},
         true},
        {"entry without a name is passed over; no match",
         "<a><soft><version>2.13</version></soft><soft><name>Else</name></soft></a>",
         0,
         {"old-name", "old-version", "old-news", "old-downurl", "old-downurl2", "old-help", ""},
         true},
        {"no document element",
         "just text, no element",
         0,
         {"old-name", "old-version", "old-news", "old-downurl", "old-downurl2", "old-help", ""},
         true},
        {"empty answer",
         "",
         0,
         {"old-name", "old-version", "old-news", "old-downurl", "old-downurl2", "old-help", ""},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSoftInfo(m_info);
        m_server.Serve(c.xml);
        EXPECT_EQ(FetchSoftInfo(m_info, "VeykaAlbum", m_server.Address()), c.result);
        const SoftInfoValues got = m_info.Snapshot();
        EXPECT_EQ(got.name, c.expected.name);
        EXPECT_EQ(got.version, c.expected.version);
        EXPECT_EQ(got.news, c.expected.news);
        EXPECT_EQ(got.downurl, c.expected.downurl);
        EXPECT_EQ(got.downurl2, c.expected.downurl2);
        EXPECT_EQ(got.helpUrl, c.expected.helpUrl);
        // Any version other than 2.12 counts, so the kept "old-version" is out of date even when
        // no entry matched; a caller has to look at the result first.
        EXPECT_EQ(IsOutOfDate(got.version), c.outOfDate);
    }
}

TEST_F(UpdateCheckTest, NoAnswerOr404LeavesSoftInfoAlone) {
    // The served entry would match, so an address that wrongly reached it would change the version
    // to 9.
    m_server.Serve("<a><soft><name>VeykaAlbum</name><version>9</version></soft></a>");
    // A 404 answer, a refused connection and a text that is no address all end the same way:
    // result 0 and the old version kept.
    for (const std::string& address :
         {m_server.Address("/missing.xml"), std::string("http://127.0.0.1:1/d.xml"),
          std::string("not an address")}) {
        ResetSoftInfo(m_info);
        EXPECT_EQ(FetchSoftInfo(m_info, "VeykaAlbum", address), 0) << address;
        EXPECT_EQ(m_info.Version(), "old-version") << address;
    }
}

TEST_F(UpdateCheckTest, VersionRuleComparesEveryByte) {
    EXPECT_FALSE(IsOutOfDate("2.12"));
    // The rule tests for inequality, not for order: the older 2.11 is offered like 2.13, and one
    // trailing blank is enough to differ, which is why the descriptor's texts must be trimmed
    // first.
    for (const char* v : {"2.11", "2.13", "2.12 ", "2.120", "", "V2.12"})
        EXPECT_TRUE(IsOutOfDate(v)) << v;
}

TEST_F(UpdateCheckTest, TargetNameStaysInTheFolder) {
    struct Case {
        const char* name;
        const char* version;
        const char* file;
    };
    // Path separators, other characters that Windows file names do not allow and control
    // characters are removed rather than replaced: "../../etc/x" and "1" become "....etcx1.exe",
    // with the dots kept but no separator left. Bytes outside ASCII pass unchanged.
    for (const Case& c : std::vector<Case>{{"VeykaAlbum", "2.13", "VeykaAlbum2.13.exe"},
                                           {"VeykaAlbum", "2\\13:beta", "VeykaAlbum213beta.exe"},
                                           {"../../etc/x", "1", "....etcx1.exe"},
                                           {"a*b?c\"d<e>f|g", "1\t2\n", "abcdefg12.exe"},
                                           {"Veyka\x1b[2J\x7f", "2", "Veyka[2J2.exe"},
                                           {"相册", "2.13", "相册2.13.exe"}})
        EXPECT_EQ(UpdateTargetPath(Dir(), c.name, c.version), Dir() + c.file) << c.name;
}

TEST_F(UpdateCheckTest, DescriptorAddressAndPublisherKeySetting) {
    EXPECT_EQ(DescriptorAddress(SiteHosts()).rfind("http://", 0), 0u);
    EXPECT_NE(DescriptorAddress(SiteHosts()).find("/svn/trunk/url/VeykaAlbum.xml"),
              std::string::npos);

    // Has to come before the first write: this is the case without a settings file.
    EXPECT_EQ(PublisherPublicKey(Path("VeykaAlbum.cfg")), kBuiltInPublisherKey);
    WriteWholeFile(Path("VeykaAlbum.cfg"), "[update]\npublickey = RWQkeyFromSettings\n");
    EXPECT_EQ(PublisherPublicKey(Path("VeykaAlbum.cfg")), "RWQkeyFromSettings");
    // A key entry without a value falls back to the built-in key instead of yielding an empty one,
    // and the setting is read afresh on every call.
    WriteWholeFile(Path("VeykaAlbum.cfg"), "[update]\npublickey=\n");
    EXPECT_EQ(PublisherPublicKey(Path("VeykaAlbum.cfg")), kBuiltInPublisherKey);
}

}  // namespace
