#include "site/Http.h"

// httplib brings the system's socket headers (and on Windows starts Winsock).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/AppDir.h"
#include "platform/AtomicFile.h"
#include "site/DownloadCache.h"
#include "site/TransferLoop.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

const std::string kPayload = "picture bytes";

#ifdef _WIN32
constexpr int kNoInherit = 0;  // no such flag when a socket is made
void CloseSocket(socket_t fd) { closesocket(fd); }
#else
constexpr int kNoInherit = SOCK_CLOEXEC;
void CloseSocket(socket_t fd) { close(fd); }
#endif

// A port on loopback that nobody listens on: bound once, then released.
int ClosedPort() {
    const socket_t fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    CloseSocket(fd);
    return ntohs(addr.sin_port);
}

// A loopback server that answers every request with the same raw bytes and closes the
// connection: for answers a well-behaved server library will not send.
class RawServer {
public:
    explicit RawServer(std::string answer) : m_answer(std::move(answer)) {
        m_fd = socket(AF_INET, SOCK_STREAM | kNoInherit, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(m_fd, 16);
        socklen_t len = sizeof(addr);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const socket_t client = accept(m_fd, nullptr, nullptr);
                if (client == INVALID_SOCKET) return;
                char buffer[4096];
                std::string request;
                while (request.find("\r\n\r\n") == std::string::npos) {
                    const auto n = recv(client, buffer, sizeof(buffer), 0);
                    if (n <= 0) break;
                    request.append(buffer, static_cast<size_t>(n));
                }
                if (send(client, m_answer.data(), static_cast<int>(m_answer.size()), 0) < 0) {
                }
                CloseSocket(client);
            }
        });
    }
    ~RawServer() {
#ifdef _WIN32
        // Windows ends a waiting accept only when the socket is closed.
        closesocket(m_fd);
#else
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
#endif
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/x.jpg"; }

private:
    std::string m_answer;
    socket_t m_fd = INVALID_SOCKET;
    int m_port = 0;
    std::thread m_thread;
};

// Files in a folder whose names show a temporary download that was left behind.
// Temporary files in `dir` and below it (the download cache's folder among them).
std::vector<std::string> LeftoverParts(const std::string& dir) {
    std::vector<std::string> parts;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        auto name = entry.path().filename().string();
        if (name.find(".part") != std::string::npos) parts.push_back(name);
    }
    return parts;
}

// The entries of the download cache (not its journal).
size_t CacheEntries(const std::string& dir) {
    std::error_code ec;
    size_t count = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().size() == DownloadCache::KeyOf("").size()) ++count;
    return count;
}

class HttpTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        m_cache.Configure(SandboxFiles().cacheDir, DownloadCache::kDefaultLimit);
        m_server.set_keep_alive_max_count(1000);
        // Stopping the server waits for idle kept-alive connections to time out; short, but
        // far longer than the gap between two requests of one test.
        m_server.set_keep_alive_timeout(2);
        // Enough server threads for every connection one host may get at once.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(24); };
        m_server.Get("/text/lf", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("line1\nline2", "text/plain");
        });
        m_server.Get("/text/crlf", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("a\r\nb\r\n", "text/plain");
        });
        m_server.Get("/text/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        m_server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        m_server.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("User-Agent"), "text/plain");
        });
        m_server.Get("/port", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            m_ports.insert(req.remote_port);
            res.set_content("port", "text/plain");
        });
        m_server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            if (res.status != 204) res.set_content(kPayload, "image/jpeg");
        });
        m_server.Get(R"(/count/(\w+))",
                     [this](const httplib::Request& req, httplib::Response& res) {
                         std::lock_guard lock(m_mutex);
                         ++m_hits[req.matches[1]];
                         res.set_content(std::string(1000, req.matches[1].str()[0]), "image/jpeg");
                     });
        // Answers its number after a pause of a few milliseconds, counting the requests
        // under way at once.
        m_server.Get(R"(/echo/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            const int now = ++m_active;
            for (int seen = m_mostActive;
                 now > seen && !m_mostActive.compare_exchange_weak(seen, now);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + n % 9));
            --m_active;
            res.set_content("echo " + std::to_string(n), "text/plain");
        });
        m_server.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "text/plain");
        });
        // Announces 100000 bytes, sends 1000 and drops the connection.
        m_server.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "image/jpeg",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         std::string part(1000, 'c');
                                         sink.write(part.data(), part.size());
                                         return true;
                                     });
        });
        // Sends a little, then nothing until the test ends.
        m_server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "image/jpeg",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             sink.write("0123456789", 10);
                                             return true;
                                         }
                                         std::unique_lock lock(m_mutex);
                                         m_released.wait_for(lock, std::chrono::seconds(20),
                                                             [this] { return m_release; });
                                         return false;
                                     });
        });
        m_server.Get("/redirect/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        m_server.Get("/redirect/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/text/lf");
        });
        m_server.Get("/auth", [this](const httplib::Request& req, httplib::Response& res) {
            // "veyka:secret"
            if (req.get_header_value("Authorization") == "Basic dmV5a2E6c2VjcmV0") {
                res.set_content(kPayload, "image/jpeg");
                return;
            }
            std::lock_guard lock(m_mutex);
            ++m_challenges;
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"Veyka album\"");
            res.set_content("who are you", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        ASSERT_TRUE(WaitFor([this] { return m_server.is_running(); }));
    }

    void TearDown() override {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_released.notify_all();
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
        SandboxTest::TearDown();
    }

    DownloadHooks CacheHooks() {
        DownloadHooks hooks;
        hooks.cache = &m_cache;
        return hooks;
    }
    // Cache mode's one-off download into the test's cache.
    PictureDownloader Cached() {
        return [this](std::string address, const std::string& path, int32_t seconds) {
            return DownloadCached(m_cache, std::move(address), path, seconds);
        };
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    int Hits(const std::string& name) {
        std::lock_guard lock(m_mutex);
        return m_hits[name];
    }

    DownloadCache m_cache;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    std::set<int> m_ports;
    std::atomic<int> m_active{0};
    std::atomic<int> m_mostActive{0};
    std::map<std::string, int> m_hits;
    int m_challenges = 0;
};

TEST_F(HttpTest, TextAnswersKeepLinesAndEndWithLineFeed) {
    struct Case {
        std::string path;
        uint32_t result;
        std::string text;
    } cases[] = {
        {"/text/lf", 0, "line1\nline2\n"},
        {"/text/crlf", 0, "a\r\nb\r\n"},
        {"/text/empty", 0, ""},
        {"/missing", 0, ""},  // answered, so not a failure, but no text
        {"/status/500", 0, ""},
        {"/redirect/ok", 0, "line1\nline2\n"},
        {"/agent", 0, "HttpClient\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = "stale";
        EXPECT_EQ(HttpGetText(Url(c.path), text, 5), c.result);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(HttpTest, TextFailsWithoutAnAnswer) {
    const std::string cases[] = {
        "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/text/lf",
        Url("/cut"),
        Url("/redirect/file"),
        "file:///etc/passwd",
        "127.0.0.1:" + std::to_string(m_port) + "/text/lf",  // no scheme
        "",
    };
    for (const auto& address : cases) {
        SCOPED_TRACE(address);
        std::string text = "stale";
        EXPECT_EQ(HttpGetText(address, text, 5), HTTP_FAILED);
        EXPECT_EQ(text, "");
    }
}

TEST_F(HttpTest, TextOverTheLimitIsNoAnswer) {
    std::string text;
    EXPECT_EQ(HttpGetTextLimited(Url("/big?n=1000"), text, 5, 1000), 0u);
    EXPECT_EQ(text.size(), 1001u);
    EXPECT_EQ(HttpGetTextLimited(Url("/big?n=1001"), text, 5, 1000), HTTP_FAILED);
    EXPECT_EQ(text, "");
}

TEST_F(HttpTest, DownloadModesSucceedOnlyOnTheirStatuses) {
    struct Case {
        const char* mode;
        PictureDownloader download;
        std::string address;
        uint32_t result;
        bool written;
        std::string content;
    } cases[] = {
        {"steady", DownloadSteady, Url("/status/200"), 0, true, kPayload},
        {"steady", DownloadSteady, Url("/status/206"), HTTP_FAILED, false, ""},
        {"steady", DownloadSteady, Url("/status/404"), HTTP_FAILED, false, ""},
        {"steady", DownloadSteady, "127.0.0.1:" + std::to_string(m_port) + "/status/200", 0, true,
         kPayload},
        {"steady", DownloadSteady, Url("/agent"), 0, true, AppName()},
        {"openurl", DownloadOpenUrl, Url("/status/200"), 200, true, kPayload},
        // No request asks for a range: a 206 holds a piece, never a picture.
        {"openurl", DownloadOpenUrl, Url("/status/206"), HTTP_FAILED, false, ""},
        // No content is no picture.
        {"openurl", DownloadOpenUrl, Url("/status/204"), HTTP_FAILED, false, ""},
        {"openurl", DownloadOpenUrl, Url("/status/404"), HTTP_FAILED, false, ""},
        {"openurl", DownloadOpenUrl, Url("/redirect/ok"), 200, true, "line1\nline2"},
        {"openurl", DownloadOpenUrl, Url("/agent"), 200, true, AppName()},
        {"cached", Cached(), Url("/status/200"), 0, true, kPayload},
        {"cached", Cached(), Url("/status/500"), HTTP_FAILED, false, ""},
        {"cached", Cached(), Url("/status/206"), HTTP_FAILED, false, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.address);
        std::string target = Path("picture" + std::to_string(n++) + ".jpg");
        EXPECT_EQ(c.download(c.address, target, 5), c.result);
        EXPECT_EQ(fs::exists(target), c.written);
        if (c.written) {
            EXPECT_EQ(ReadWholeFile(target), c.content);
        }
    }
    EXPECT_TRUE(LeftoverParts(Dir()).empty());
}

// A cut, refused or timed-out transfer leaves an existing target exactly as it was and no
// temporary file beside it.
TEST_F(HttpTest, FailedDownloadsLeaveTheTargetUnchanged) {
    struct Mode {
        const char* name;
        PictureDownloader download;
    } modes[] = {{"steady", DownloadSteady}, {"openurl", DownloadOpenUrl}, {"cached", Cached()}};
    const std::string addresses[] = {
        Url("/cut"),
        Url("/redirect/file"),
        "file:///etc/passwd",
        "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x.jpg",
    };
    for (const auto& mode : modes) {
        for (const auto& address : addresses) {
            SCOPED_TRACE(std::string(mode.name) + " " + address);
            std::string fresh = Path("fresh.jpg");
            std::string existing = Path("existing.jpg");
            WriteWholeFile(existing, "old picture");
            EXPECT_EQ(mode.download(address, fresh, 5), HTTP_FAILED);
            EXPECT_EQ(mode.download(address, existing, 5), HTTP_FAILED);
            EXPECT_FALSE(fs::exists(fresh));
            EXPECT_EQ(ReadWholeFile(existing), "old picture");
            EXPECT_EQ(LeftoverParts(Dir()), std::vector<std::string>{});
        }
    }
    // Cache mode keeps only what a download saved: a failed one keeps no entry.
    m_cache.WaitIdle();
    EXPECT_EQ(CacheEntries(m_cache.Dir()), 0u);
    // A download into a folder that does not exist cannot even start.
    EXPECT_EQ(DownloadSteady(Url("/status/200"), Path("no/such/folder/a.jpg"), 5), HTTP_FAILED);
}

// Two different lengths leave open where the body ends: such an answer is no answer, in
// every mode and for text, and leaves no file. The same length twice is only redundant.
TEST_F(HttpTest, TwoDifferentContentLengthsFailTheTransfer) {
    const std::string body(100, 'b');
    const struct {
        const char* name;
        const char* lengths;
        bool accepted;
    } cases[] = {
        {"one length", "Content-Length: 100\r\n", true},
        {"the same length twice", "Content-Length: 100\r\nContent-Length: 100\r\n", true},
        {"a shorter one first", "Content-Length: 60\r\nContent-Length: 100\r\n", false},
        {"a longer one first", "Content-Length: 100\r\nContent-Length: 60\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(std::string("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n") +
                         c.lengths + "Connection: close\r\n\r\n" + body);
        const std::string target = Path("two-lengths.jpg");
        const size_t entries = CacheEntries(m_cache.Dir());
        TransferLoop loop;
        const HttpResult results[] = {
            RunDownload(loop, DownloadMode::Steady, server.Url(), target, 5),
            RunDownload(loop, DownloadMode::Direct, server.Url(), target, 5),
            RunDownload(loop, DownloadMode::Cached, server.Url(), target, 5, CacheHooks())};
        for (const HttpResult& result : results) {
            EXPECT_EQ(result.ok, c.accepted);
            if (!c.accepted) {
                EXPECT_EQ(result.reason, "two different Content-Length headers");
            }
        }
        EXPECT_EQ(fs::exists(target), c.accepted);
        m_cache.WaitIdle();
        EXPECT_EQ(CacheEntries(m_cache.Dir()), entries + (c.accepted ? 1 : 0))
            << "a cut picture is no entry";
        if (c.accepted) {
            EXPECT_EQ(ReadWholeFile(target), body);
        }
        std::string text;
        EXPECT_EQ(HttpGetText(server.Url(), text, 5) == HTTP_FAILED, !c.accepted);
        EXPECT_TRUE(LeftoverParts(Dir()).empty());
        fs::remove(target);
    }
}

TEST_F(HttpTest, SilenceLongerThanTheTimeOutFails) {
    std::string text;
    EXPECT_EQ(HttpGetText(Url("/stall"), text, 1), HTTP_FAILED);
    EXPECT_EQ(DownloadSteady(Url("/stall"), Path("a.jpg"), 1), HTTP_FAILED);
    EXPECT_FALSE(fs::exists(Path("a.jpg")));
}

// Many requests at once on one loop, as the transfers of a parallel run: each gets its own
// answer, and one host never gets more requests at once than its connection limit.
TEST_F(HttpTest, ManyRequestsOnOneLoopEachGetTheirOwnAnswer) {
    constexpr int kRequests = 192;
    TransferLoop loop;
    std::vector<std::string> texts(kRequests);
    int wrong = 0;
    int ended = 0;
    for (int i = 0; i < kRequests; ++i) {
        const std::string n = std::to_string(i);
        auto check = [&, i, n](const std::string& got) {
            ++ended;
            if (got != "echo " + n + "\n") ++wrong;
        };
        if (i % 2 == 0) {
            loop.Start(TextRequest(Url("/echo/" + n), texts[static_cast<size_t>(i)], 10),
                       [&, i, check](HttpResult result) {
                           std::string& text = texts[static_cast<size_t>(i)];
                           check(TakeTextAnswer(result, text) == 0 ? text : "failed");
                       });
        } else {
            const std::string file = Path("echo" + n + ".txt");
            StartDownload(loop, DownloadMode::Steady, Url("/echo/" + n), file, 10, {},
                          [file, check](HttpResult result) {
                              check(result.ok ? ReadWholeFile(file) + "\n" : "failed");
                          });
        }
    }
    while (loop.Active() > 0) loop.Step();
    EXPECT_EQ(ended, kRequests);
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(m_mostActive, TransferLoop::kMaxConnectionsPerHost) << "the limit per host";
    EXPECT_GT(m_mostActive, 1) << "the transfers overlap";
    EXPECT_TRUE(LeftoverParts(Dir()).empty());
}

TEST_F(HttpTest, OneLoopKeepsOneConnection) {
    TransferLoop loop;
    std::string text;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(HttpGetText(Url("/port"), text, 5, nullptr, &loop), 0u);
        ASSERT_TRUE(RunDownload(loop, DownloadMode::Steady, Url("/port"), Path("p.jpg"), 5).ok);
        const HttpResult direct =
            RunDownload(loop, DownloadMode::Direct, Url("/port"), Path("p.jpg"), 5);
        ASSERT_TRUE(direct.ok);
        ASSERT_EQ(direct.status, 200);
    }
    std::lock_guard lock(m_mutex);
    EXPECT_EQ(m_ports.size(), 1u);
}

TEST_F(HttpTest, CacheAnswersRepeatsWithoutARequest) {
    ASSERT_EQ(DownloadCached(m_cache, Url("/count/a"), Path("first.jpg"), 5), 0u);
    m_cache.WaitIdle();  // the entry is copied from the saved picture beside the downloads
    ASSERT_EQ(DownloadCached(m_cache, Url("/count/a"), Path("second.jpg"), 5), 0u);
    EXPECT_EQ(Hits("a"), 1);
    EXPECT_EQ(ReadWholeFile(Path("second.jpg")), std::string(1000, 'a'));
    EXPECT_EQ(ReadWholeFile(m_cache.Dir() + DownloadCache::KeyOf(Url("/count/a"))),
              std::string(1000, 'a'));
    EXPECT_EQ(ReadWholeFile(Path("first.jpg")), ReadWholeFile(Path("second.jpg")));

    // Another address is another entry; the other modes never use the cache.
    ASSERT_EQ(DownloadCached(m_cache, Url("/count/b"), Path("b.jpg"), 5), 0u);
    ASSERT_EQ(DownloadSteady(Url("/count/a"), Path("steady.jpg"), 5), 0u);
    EXPECT_EQ(Hits("b"), 1);
    EXPECT_EQ(Hits("a"), 2);
    EXPECT_EQ(m_cache.Dir(), Dir() + "tmp/cache/");
}

// A caller that rewrites the saved file at once (the window's previews become thumbnails in
// place) still has the downloaded picture kept: the copy is made before its `done`.
TEST_F(HttpTest, CacheKeepsThePictureOfACallerThatRewritesIt) {
    DownloadHooks hooks;
    hooks.rewritesFile = true;
    hooks.cache = &m_cache;
    const std::string target = Path("preview.bmp");
    TransferLoop loop;
    const HttpResult result = loop.RunToEnd([&](TransferLoop::Done done) {
        StartDownload(loop, DownloadMode::Cached, Url("/count/p"), target, 5, hooks,
                      [&, done](HttpResult answer) {
                          if (answer.ok)
                              std::ofstream(target, std::ios::binary | std::ios::in) << "thumb";
                          done(std::move(answer));
                      });
    });
    ASSERT_TRUE(result.ok);
    m_cache.WaitIdle();
    EXPECT_EQ(ReadWholeFile(m_cache.Dir() + DownloadCache::KeyOf(Url("/count/p"))),
              std::string(1000, 'p'));
}

TEST_F(HttpTest, CacheEvictsTheLeastRecentlyUsedBeyondItsLimit) {
    m_cache.Configure(Dir() + "tmp/cache/", 2500);
    // Entry ages are set by hand: several downloads can land within one clock tick. Only
    // the entries' files: Windows sets no time on a folder (the temporary files' one).
    auto age = [&](fs::file_time_type when) {
        for (const auto& entry : fs::directory_iterator(m_cache.Dir()))
            if (entry.is_regular_file() && fs::last_write_time(entry.path()) > when)
                fs::last_write_time(entry.path(), when);
    };
    // Each step waits for the cache's bookkeeping, which runs beside the downloads.
    auto cached = [&](const char* name) {
        const uint32_t result =
            DownloadCached(m_cache, Url(std::string("/count/") + name), Path("t.jpg"), 5);
        m_cache.WaitIdle();
        return result;
    };
    auto now = fs::file_time_type::clock::now();
    ASSERT_EQ(cached("a"), 0u);
    age(now - std::chrono::hours(2));
    ASSERT_EQ(cached("b"), 0u);
    age(now - std::chrono::hours(1));
    ASSERT_EQ(cached("c"), 0u);  // a goes
    ASSERT_EQ(cached("b"), 0u);
    EXPECT_EQ(Hits("b"), 1);
    ASSERT_EQ(cached("a"), 0u);
    EXPECT_EQ(Hits("a"), 2);
    EXPECT_EQ(ReadWholeFile(Path("t.jpg")), std::string(1000, 'a'));

    uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_cache.Dir()))
        if (entry.is_regular_file() && entry.path().filename() != "index")
            total += entry.file_size();
    EXPECT_LE(total, 2500u);
}

// A run into a full cache leaves it within its limit even when the process ends before the
// cache's thread has applied its notes: every entry makes its room before it is made.
TEST_F(HttpTest, CacheStaysWithinItsLimitWhenTheProcessEndsEarly) {
    const std::string dir = Dir() + "tmp/full/";
    constexpr uint64_t kLimit = 10 * 1000;
    // Read while the cache's bookkeeper may still evict: a file gone between the listing
    // and its size is no entry.
    auto entries = [&] {
        std::map<std::string, uint64_t> sizes;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::error_code gone;
            if (!entry.is_regular_file(gone) || entry.path().filename() == "index") continue;
            const uint64_t size = entry.file_size(gone);
            if (!gone) sizes[entry.path().filename().string()] = size;
        }
        return sizes;
    };
    auto picture = [&](int i) {
        const std::string path = Path("full" + std::to_string(i) + ".jpg");
        WriteWholeFile(path, std::string(1000, static_cast<char>('a' + i % 26)));
        return path;
    };
    {
        DownloadCache cache;
        cache.Configure(dir, kLimit);
        for (int i = 0; i < 10; ++i)
            cache.Store("http://x.invalid/" + std::to_string(i), picture(i));
        cache.WaitIdle();
        ASSERT_EQ(entries().size(), 10u);
        for (int i = 10; i < 20; ++i)
            cache.StoreSaved("http://x.invalid/" + std::to_string(i), picture(i), 1000);
        // The end of the process comes once the copies are made, before their notes are
        // applied (they are gathered for a while first).
        ASSERT_TRUE(WaitFor(
            [&] { return entries().count(DownloadCache::KeyOf("http://x.invalid/19")) == 1; }));
    }
    uint64_t total = 0;
    for (const auto& [name, size] : entries()) total += size;
    EXPECT_LE(total, kLimit);
    EXPECT_EQ(entries().count(DownloadCache::KeyOf("http://x.invalid/19")), 1u);
}

// What a killed run left in the cache folder goes with the next use of the cache, by the
// lock test of the album folders: a temporary file that a transfer still writes stays.
TEST_F(HttpTest, CacheSweepsTemporaryFilesThatNobodyHolds) {
    m_cache.Configure(Dir() + "tmp/cache/", 1 << 20);
    const std::string partial = m_cache.Dir() + "partial/";
    fs::create_directories(partial);
    const std::string stale = partial + DownloadCache::KeyOf("killed") + ".part-abc123";
    WriteWholeFile(stale, std::string(5000, 's'));
    AtomicFile held(m_cache.Dir() + DownloadCache::KeyOf("under way"), partial);
    ASSERT_TRUE(held.Open());
    for (const char* name : {"a", "a"}) {  // a miss, then a hit
        SCOPED_TRACE(name);
        WriteWholeFile(stale, std::string(5000, 's'));
        ASSERT_EQ(DownloadCached(m_cache, Url(std::string("/count/") + name), Path("t.jpg"), 5),
                  0u);
        m_cache.WaitIdle();
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_TRUE(fs::exists(held.TempPath()));
        // Swept once per folder and process: a new configuration sweeps again.
        m_cache.Configure(Dir() + "tmp/cache/", 1 << 20);
    }
}

// The cache's thread copies a saved picture into the cache after the download: a file that
// was changed, replaced or removed meanwhile is not that address's picture and becomes no
// entry (nor does a file whose size is not the download's); the file left as saved does.
TEST_F(HttpTest, CacheCopiesOnlyTheFileAsSaved) {
    const std::string saved = Path("saved.jpg");
    const std::string picture(1000, 'a');
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const struct {
        const char* name;
        uint64_t size;  // as the download reports it
        std::function<void()> meanwhile;
        bool kept;
    } cases[] = {
        {"left as saved", picture.size(), [] {}, true},
        {"another size than downloaded", picture.size() + 1, [] {}, false},
        {"written anew in place, same size", picture.size(),
         [&] { std::ofstream(saved, std::ios::binary | std::ios::in) << std::string(1000, 'x'); },
         false},
        {"replaced by another file", picture.size(),
         [&] {
             WriteWholeFile(Path("other.jpg"), std::string(1000, 'o'));
             fs::rename(Path("other.jpg"), saved);
         },
         false},
        {"grown", picture.size(), [&] { std::ofstream(saved, std::ios::app) << "more"; }, false},
        {"removed", picture.size(), [&] { fs::remove(saved); }, false},
    };
    DownloadCache& cache = m_cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = std::string("http://example.invalid/") + c.name;
        WriteWholeFile(saved, picture);
        fs::last_write_time(saved, longAgo);  // a rewrite then surely changes the time
        cache.m_beforeCopy = [&](const std::string& file) {
            EXPECT_EQ(file, saved);
            c.meanwhile();
        };
        cache.StoreSaved(address, saved, c.size);
        cache.WaitIdle();
        cache.m_beforeCopy = nullptr;
        const std::string entry = m_cache.Dir() + DownloadCache::KeyOf(address);
        EXPECT_EQ(fs::exists(entry), c.kept);
        if (c.kept) {
            EXPECT_EQ(ReadWholeFile(entry), picture);
        }
        EXPECT_TRUE(LeftoverParts(m_cache.Dir()).empty());
    }
}

// Pictures saved one after the other without a pause keep the cache's thread copying; the
// entries beyond the limit must still go while they come, not only once the run pauses.
TEST_F(HttpTest, CacheEvictsWhileCopiesKeepComing) {
    m_cache.Configure(Dir() + "tmp/cache/", 3000);
    const std::string saved = Path("saved.jpg");
    WriteWholeFile(saved, std::string(1000, 'a'));
    DownloadCache& cache = m_cache;
    const std::string first = m_cache.Dir() + DownloadCache::KeyOf("picture 0");
    int handed = 1;
    bool evicted = false;
    // Before each copy the next picture is saved, so that a copy always waits; a bounded
    // number of them, far beyond the notes' gathering time at a millisecond each.
    cache.m_beforeCopy = [&](const std::string&) {
        if (evicted || handed >= 2000) return;
        evicted = handed > 3 && !fs::exists(first);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cache.StoreSaved("picture " + std::to_string(handed++), saved, 1000);
    };
    cache.StoreSaved("picture 0", saved, 1000);
    cache.WaitIdle();
    cache.m_beforeCopy = nullptr;
    EXPECT_TRUE(evicted) << "no eviction in " << handed << " copies";
}

// The cache stores local files directly here, one address a file, and waits each time for
// its bookkeeping; a new configuration stands for the next process, which reads the index
// anew.
class CacheIndexTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        WriteWholeFile(Path("picture.jpg"), std::string(1000, 'p'));
        m_cache.Configure(SandboxFiles().cacheDir, DownloadCache::kDefaultLimit);
    }
    DownloadCache& Cache() { return m_cache; }
    void Store(const std::string& address) {
        Cache().Store(address, Path("picture.jpg"));
        Cache().WaitIdle();
    }
    std::string Entry(const std::string& address) const {
        return m_cache.Dir() + DownloadCache::KeyOf(address);
    }
    bool Kept(const std::string& address) const { return fs::exists(Entry(address)); }
    void NextProcess(uint64_t limit) { m_cache.Configure(Dir() + "tmp/cache/", limit); }

    DownloadCache m_cache;
};

// The order of use and the sizes come from the cache's journal; after a killed run what
// exists comes from the folder: an entry whose line the killed run never wrote counts, one
// removed meanwhile no longer does. A folder without a journal (an older cache) is read by
// its files' ages.
TEST_F(CacheIndexTest, IndexComesFromTheJournalAndTheFolder) {
    NextProcess(3500);
    for (const char* address : {"a", "b", "c"}) Store(address);
    ASSERT_TRUE(Cache().Fetch("a", Path("hit.jpg")));
    Cache().WaitIdle();

    NextProcess(3500);
    Store("d");  // over the limit: b is the least recently used, a was used after c
    EXPECT_FALSE(Kept("b"));
    EXPECT_TRUE(Kept("a") && Kept("c") && Kept("d"));

    // A killed run: its entry e has no line in the journal yet, and it left a temporary
    // file; c was removed by hand meanwhile.
    WriteWholeFile(Entry("e"), std::string(1000, 'e'));
    WriteWholeFile(m_cache.Dir() + "partial/" + DownloadCache::KeyOf("x") + ".part-abc123", "x");
    fs::remove(Entry("c"));
    NextProcess(3500);
    Store("f");  // a, d, e and f: 4000 bytes, and a goes first
    EXPECT_FALSE(Kept("a"));
    EXPECT_TRUE(Kept("d") && Kept("e") && Kept("f"));

    fs::remove(m_cache.Dir() + "index");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(Entry("d"), now - std::chrono::hours(1));
    fs::last_write_time(Entry("e"), now - std::chrono::hours(3));
    fs::last_write_time(Entry("f"), now - std::chrono::hours(2));
    NextProcess(3500);
    Store("g");
    EXPECT_FALSE(Kept("e"));
    EXPECT_TRUE(Kept("d") && Kept("f") && Kept("g"));
    EXPECT_TRUE(fs::exists(m_cache.Dir() + "index")) << "the journal is written anew";
}

// A temporary file that another run's transfer still writes cannot be swept, but takes
// room: it counts against the limit until a later reading of the folder finds it gone.
TEST_F(CacheIndexTest, HeldTemporaryFilesCountAgainstTheLimit) {
    NextProcess(3000);
    fs::create_directories(m_cache.Dir());
    auto held = std::make_unique<AtomicFile>(Entry("under way"));
    ASSERT_TRUE(held->Open());
    ASSERT_TRUE(held->Write(std::string(1500, 'h').data(), 1500));
    Store("a");
    Store("b");
    EXPECT_FALSE(Kept("a")) << "1500 held and 2000 kept bytes are beyond 3000";
    EXPECT_TRUE(Kept("b"));

    held.reset();
    NextProcess(3000);
    Store("c");
    EXPECT_TRUE(Kept("b") && Kept("c"));
}

// Every use adds a line to the journal; it is written anew once it outgrows the entries
// by far, so that a long-used cache does not read megabytes of old lines.
TEST_F(CacheIndexTest, JournalIsWrittenAnewWhenItOutgrowsTheEntries) {
    NextProcess(1 << 20);
    Store("a");
    Store("b");
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += DownloadCache::KeyOf("a") + " 1000\n";
    lines += DownloadCache::KeyOf("b") + " 1000\n";
    WriteWholeFile(m_cache.Dir() + "index", lines);

    NextProcess(1 << 20);
    ASSERT_TRUE(Cache().Fetch("a", Path("hit.jpg")));
    Cache().WaitIdle();
    const std::string journal = ReadWholeFile(m_cache.Dir() + "index");
    ASSERT_LT(journal.size(), 1000u) << "not written anew";
    EXPECT_EQ(journal,
              DownloadCache::KeyOf("b") + " 1000\n" + DownloadCache::KeyOf("a") + " 1000\n");
}

TEST_F(HttpTest, SteadyModeAsksForCredentials) {
    struct Answer {
        bool retry;
        std::string user;
        std::string password;
    };
    struct Case {
        const char* name;
        bool handler;
        std::vector<Answer> answers;
        uint32_t result;
        size_t asked;
    } cases[] = {
        {"no handler", false, {}, HTTP_FAILED, 0},
        {"declined", true, {{false, "", ""}}, HTTP_FAILED, 1},
        {"right", true, {{true, "veyka", "secret"}}, 0, 1},
        {"wrong, then right", true, {{true, "veyka", "guess"}, {true, "veyka", "secret"}}, 0, 2},
        {"wrong, then declined", true, {{true, "veyka", "guess"}, {false, "", ""}}, HTTP_FAILED, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CredentialsRequest> asked;
        DownloadHooks hooks;
        if (c.handler)
            hooks.credentials = [&](const CredentialsRequest& request, std::string& user,
                                    std::string& password) {
                const Answer& answer = c.answers.at(asked.size());
                asked.push_back(request);
                user = answer.user;
                password = answer.password;
                return answer.retry;
            };
        std::string target = Path("auth.jpg");
        fs::remove(target);
        TransferLoop loop;
        const HttpResult result =
            RunDownload(loop, DownloadMode::Steady, Url("/auth"), target, 5, std::move(hooks));
        EXPECT_EQ(result.ok ? 0u : HTTP_FAILED, c.result);
        ASSERT_EQ(asked.size(), c.asked);
        for (const auto& request : asked) {
            EXPECT_EQ(request.address, Url("/auth"));
            EXPECT_EQ(request.status, 401);
            EXPECT_EQ(request.realm, "Veyka album");
        }
        EXPECT_EQ(fs::exists(target), c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(ReadWholeFile(target), kPayload);
        }
    }
    // The other modes never ask.
    bool askedOther = false;
    for (const DownloadMode mode : {DownloadMode::Direct, DownloadMode::Cached}) {
        DownloadHooks hooks = CacheHooks();
        hooks.credentials = [&](const CredentialsRequest&, std::string&, std::string&) {
            askedOther = true;
            return false;
        };
        TransferLoop loop;
        EXPECT_FALSE(
            RunDownload(loop, mode, Url("/auth"), Path("other.jpg"), 5, std::move(hooks)).ok);
    }
    EXPECT_FALSE(askedOther);
}

TEST_F(HttpTest, ProgressReachesTheWholeSize) {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    DownloadHooks hooks;
    hooks.progress = [&](uint64_t received, uint64_t total) {
        calls.emplace_back(received, total);
    };
    TransferLoop loop;
    ASSERT_TRUE(
        RunDownload(loop, DownloadMode::Steady, Url("/big?n=300000"), Path("big.jpg"), 5, hooks)
            .ok);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(uint64_t{300000}, uint64_t{300000}));
    EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));

    // Another download on the same loop reports to its own function only.
    calls.clear();
    ASSERT_TRUE(
        RunDownload(loop, DownloadMode::Steady, Url("/big?n=1000"), Path("other.jpg"), 5).ok);
    EXPECT_TRUE(calls.empty());
}

// A progress function that itself fetches must not disturb the download it reports on.
TEST_F(HttpTest, FetchFromInsideAProgressReport) {
    std::string inner;
    uint32_t innerResult = HTTP_FAILED;
    bool fetched = false;
    DownloadHooks hooks;
    hooks.progress = [&](uint64_t, uint64_t) {
        if (fetched) return;
        fetched = true;
        innerResult = HttpGetText(Url("/text/lf"), inner, 5);
    };
    TransferLoop loop;
    ASSERT_TRUE(
        RunDownload(loop, DownloadMode::Steady, Url("/big?n=300000"), Path("big.jpg"), 5, hooks)
            .ok);
    EXPECT_EQ(ReadWholeFile(Path("big.jpg")), std::string(300000, 'x'));
    EXPECT_EQ(innerResult, 0u);
    EXPECT_EQ(inner, "line1\nline2\n");
}

TEST(HttpAddress, OnlyHttpAndHttpsAreFetched) {
    EXPECT_TRUE(IsHttpAddress("http://example.invalid/a.jpg"));
    EXPECT_TRUE(IsHttpAddress("HTTPS://example.invalid:8443/a?b=c"));
    EXPECT_FALSE(IsHttpAddress("file:///etc/passwd"));
    EXPECT_FALSE(IsHttpAddress("ftp://example.invalid/a.jpg"));
    EXPECT_FALSE(IsHttpAddress("example.invalid/a.jpg"));
    EXPECT_FALSE(IsHttpAddress("http://"));
    EXPECT_FALSE(IsHttpAddress(""));
}

TEST(HttpAddress, OnlyARedirectFromHttpsToHttpIsADowngrade) {
    struct Case {
        const char* from;
        const char* to;
        bool downgrade;
    };
    for (const Case& c : {Case{"https://a.invalid/p.jpg", "http://a.invalid/p.jpg", true},
                          Case{"HTTPS://a.invalid/p.jpg", "Http://b.invalid/", true},
                          Case{"https://a.invalid/p.jpg", "https://b.invalid/p.jpg", false},
                          Case{"http://a.invalid/p.jpg", "https://a.invalid/p.jpg", false},
                          Case{"http://a.invalid/p.jpg", "http://b.invalid/p.jpg", false}})
        EXPECT_EQ(IsDowngrade(c.from, c.to), c.downgrade) << c.from << " -> " << c.to;
}

}  // namespace
