#include "SiteSim.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDemoAccount = "tolen0812";
constexpr const char* kDefaultVersion = "2.12";
// Pictures on one page of an album: page 1 holds indexes 0 to 19, and page 3 of a 45-picture album
// holds 40 to 44.
constexpr size_t kPageSize = 20;
// Every kept-alive connection holds one worker until it closes or idles out: a window
// program's 16 jobs beside its embedded browser's idle connections to the same demo site
// (its portal) need more than 16, or some jobs wait seconds for a worker.
constexpr size_t kWorkerThreads = 64;
// Debian's httplib listens with a backlog of 5: a client that opens a dozen connections at
// once (a parallel download) had connection requests dropped and waited a second each for
// their retransmission.
constexpr int kListenBacklog = 128;

// Escapes everything but unreserved characters and "/", so that a folder tree's names
// (blanks, "#", "?", Chinese) survive as one path.
std::string EscapePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a UTF-8 byte such as 0xE6 gives the digits 14 and 6 (%E6); a signed char
    // could index before the table.
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Works byte by byte, which suits UTF-8, as no byte of a longer character equals one of the four
// escaped ones. The single quote stays, so attribute values must stand in double quotes.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Goes by the extension alone, ignoring case; what is not listed, .jpg and .jpeg among it, is
// announced as JPEG.
std::string ContentTypeFor(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png") return "image/png";
    if (ext == ".gif") return "image/gif";
    if (ext == ".bmp") return "image/bmp";
    if (ext == ".webp") return "image/webp";
    return "image/jpeg";
}

// The extensions a folder tree may contribute. A new one needs its type in ContentTypeFor too, or
// it goes out as JPEG.
bool IsPictureFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif" || ext == ".bmp" ||
           ext == ".webp";
}

// Returns false and leaves out untouched when the file cannot be opened; an empty file gives an
// empty text and true.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

// Frees the handle on each way out of MakeJpeg; the handle is null when the library could not make
// one.
struct TjCompressor {
    tjhandle handle = tjInitCompress();
    ~TjCompressor() {
        if (handle) tjDestroy(handle);
    }
};

// A picture that differs visibly from its neighbours: a colour field chosen by the seed,
// diagonal stripes and a block whose place moves with the seed.
std::string MakeJpeg(uint32_t seed, int width, int height) {
    // Three bytes a pixel; the cast comes first so that the product is computed as size_t and not
    // as int.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    // Seed 1 gives the base colour 97, 137, 191. The unsigned products may wrap, and the remainder
    // keeps each channel within 0 to 255.
    const int r0 = static_cast<int>((seed * 97u) % 256),
              g0 = static_cast<int>((seed * 57u + 80) % 256),
              b0 = static_cast<int>((seed * 31u + 160) % 256);
    // Stripes scale with the picture: 40 pixels wide at a width of 800, 8 at 160.
    const int stripe = std::max(4, width / 20);
    // The block is an eighth of the width and a sixth of the height. The remainders keep its far
    // edges inside the picture, at 7/8 of the width and 5/6 of the height at most.
    const int boxX = static_cast<int>(seed % 7) * width / 8,
              boxY = static_cast<int>(seed % 5) * height / 6;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            const bool onStripe = ((x + y) / stripe) % 2 == 0;
            const bool inBox =
                x >= boxX && x < boxX + width / 8 && y >= boxY && y < boxY + height / 6;
            // Runs from 0 at the left edge to 255 at the right; a quarter of it, 63 at most, is
            // added to red. The lower bound of 1 avoids a division by zero for a width of 1.
            const int shade = (x * 255) / std::max(1, width - 1);
            p[0] = static_cast<unsigned char>(inBox ? 255
                                                    : (r0 + (onStripe ? 40 : 0) + shade / 4) % 256);
            p[1] = static_cast<unsigned char>(inBox ? 255 : (g0 + (onStripe ? 0 : 40)) % 256);
            p[2] =
                static_cast<unsigned char>(inBox ? 255 : (b0 + y * 64 / std::max(1, height)) % 256);
        }
    }
    TjCompressor compressor;
    // An empty text tells the caller that no picture was made; a failed tjCompress2 below ends the
    // same way.
    if (!compressor.handle) return {};
    // Null and size 0 make the library allocate the buffer, which must therefore go back through
    // tjFree.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::string out;
    if (tjCompress2(compressor.handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, 85, TJFLAG_FASTDCT) == 0) {
        out.assign(reinterpret_cast<const char*>(jpeg), size);
    }
    if (jpeg) tjFree(jpeg);
    return out;
}

// Depends on nothing but the bytes, so a path gives the same seed and the same picture in each
// run; std::hash promises no such thing.
uint32_t HashPath(const std::string& path) {
    uint32_t h = 2166136261u;
    for (unsigned char c : path) h = (h ^ c) * 16777619u;
    return h;
}

// One servable picture address.
struct Resource {
    std::string body;  // given bytes
    std::string file;  // or a file read on request
    // Chooses the size of a generated picture and makes the address subject to the bigStatus
    // fault.
    bool big = false;
    bool generated = false;
    // Stays as it is unless the resource has a file, whose extension then decides.
    std::string contentType = "image/jpeg";
};

// Counts accepted connections: the server hands every accepted socket to its task queue
// exactly once.
class CountingPool : public httplib::ThreadPool {
public:
    CountingPool(size_t n, std::atomic<long>& counter)
        : httplib::ThreadPool(n), m_counter(counter) {}
    void enqueue(std::function<void()> fn) override {
        // Counted on the accepting side, so connections that still wait for a free worker are
        // included.
        ++m_counter;
        httplib::ThreadPool::enqueue(std::move(fn));
    }

private:
    std::atomic<long>& m_counter;
};

// The server keeps an idle kept-alive connection open for seconds and joins its workers
// on stop, so Stop would wait for every client that holds a connection. Shutting down the
// sockets accepted on our port (not closing them: their workers still own the numbers)
// lets those workers end at once.
void ShutdownAcceptedSockets(int port) {
    // Collected first, so the descriptor that the directory listing itself uses is closed again
    // before the loop below; getsockname fails for numbers that are no sockets.
    std::vector<int> fds;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        fds.push_back(std::atoi(entry.path().filename().c_str()));
    }
    // Without /proc the first 4096 numbers are tried instead, and unused ones are skipped below.
    if (ec || fds.empty()) {
        for (int fd = 0; fd < 4096; ++fd) fds.push_back(fd);
    }
    for (int fd : fds) {
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
        // A client in this same process has our port as its peer and not as its local port, so its
        // end of the connection is left alone.
        if (local.sin_family != AF_INET || ntohs(local.sin_port) != port) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
            continue;  // the listener
        // Both directions: a worker blocked in a read sees the end of the stream, and one that
        // writes gets an error.
        shutdown(fd, SHUT_RDWR);
    }
}

// Resets the connection that `remotePort` holds to our `port`: a disconnect of a TCP
// socket (connect with AF_UNSPEC) sends RST and leaves the descriptor to its owner, who
// closes it as usual.
void ResetConnection(int port, int remotePort) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port)
            continue;
        // Local and peer port together pick out the server's end. The client's end, if in this
        // process, shows the two ports the other way round, and the listener has no peer.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
            ntohs(peer.sin_port) != remotePort)
            continue;
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        ::connect(fd, &unspecified, sizeof unspecified);
        return;
    }
}

}  // namespace

// State shared by the setters, the server's workers and the accept thread. The switches in faults
// and the atomics are used without mutex, and stopping belongs to stopMutex. No path takes one of
// the two mutexes while it holds the other, and new code should keep it so, or a lock order is
// needed.
struct SiteSim::Impl {
    std::atomic<int> listenSocket{-1};  // the server's own, once made
    mutable std::mutex mutex;           // accounts, resources, settings, generated cache, counters
    std::map<std::string, SimAccount> accounts;
    // Derived from accounts, so RebuildResources must run after each change to them. The keys are
    // unescaped because the server decodes req.path before the lookup.
    std::map<std::string, Resource> resources;  // decoded path -> picture
    // Encoded pictures by path, filled by BodyFor on the first request and emptied when the
    // accounts change.
    std::map<std::string, std::string> generatedCache;
    // Account, gid and page lead to status and body. The catalogue lies under gid "0" and page 0,
    // whatever page a client asks for.
    std::map<std::tuple<std::string, std::string, long>, std::pair<int, std::string>> rawAnswers;
    std::string pictureBase;
    std::string version = kDefaultVersion;
    // Unset gives a 404, while an empty body that was set is served as an empty file.
    std::optional<std::string> downloadBody;
    std::string downloadSignature;
    std::map<std::string, long> targets;                               // request target -> count
    std::vector<std::pair<std::string, int>> targetDelays;             // prefix -> ms, first match
    std::vector<std::pair<std::string, SimTargetFault>> targetFaults;  // first match
    std::atomic<long> connections{0};

    SimFaults faults;
    httplib::Server server;
    std::thread thread;
    // Set once the accept loop has returned, so that the wait in Start also ends when the loop
    // fails before it runs.
    std::atomic<bool> listenEnded{false};
    int port = 0;

    // Delays end early when the server stops, so that Stop never waits out a long delay.
    std::mutex stopMutex;
    std::condition_variable stopCv;
    // Set by Stop and cleared by the next Start.
    bool stopping = false;

    void RebuildResources();
    std::string OwnBase() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string PictureBase() const { return pictureBase.empty() ? OwnBase() : pictureBase; }
    void Delay(int ms);
    void DelayAnswer();
    bool Stopping();
    // The fault of the first prefix that matches `target` and still has answers left, its
    // count taken down by one; only faults of the kinds `body` asks for (those that need a
    // picture's body, or the others).
    std::optional<SimTargetFault> TakeTargetFault(const std::string& target, bool body);
    void AnswerWithFault(const httplib::Request& req, httplib::Response& res,
                         const SimTargetFault& fault, std::shared_ptr<std::string> body,
                         const std::string& contentType);
    void Install();
    void AnswerJson(const httplib::Request& req, httplib::Response& res);
    void AnswerPortal(httplib::Response& res);
    void AnswerPicture(const httplib::Request& req, httplib::Response& res);
    void AnswerDescriptor(httplib::Response& res);
    void AnswerDownload(const httplib::Request& req, httplib::Response& res);
    bool Authorised(const httplib::Request& req) const;
    std::string BodyFor(const std::string& path, const Resource& resource);
};

// The caller holds mutex. Empty picture paths are filled in within the accounts themselves, so
// that AnswerJson lists the same addresses that are servable here.
void SiteSim::Impl::RebuildResources() {
    resources.clear();
    for (auto& [account, data] : accounts) {
        for (size_t a = 0; a < data.albums.size(); ++a) {
            for (size_t p = 0; p < data.albums[a].pictures.size(); ++p) {
                SimPicture& pic = data.albums[a].pictures[p];
                // Numbers count from 1: the third picture of the first album gets
                // /pic/tolen0812/1/3/s.jpg and b.jpg. BodyFor seeds both sizes with this common
                // folder.
                const std::string dir = "/pic/" + account + "/" + std::to_string(a + 1) + "/" +
                                        std::to_string(p + 1) + "/";
                if (pic.smallPath.empty()) pic.smallPath = dir + "s.jpg";
                if (pic.bigPath.empty()) pic.bigPath = dir + "b.jpg";
                Resource small;
                small.body = pic.smallBody;
                small.file = pic.smallFile;
                small.generated = small.body.empty() && small.file.empty();
                if (!small.file.empty()) small.contentType = ContentTypeFor(small.file);
                Resource big;
                big.body = pic.bigBody;
                big.file = pic.bigFile;
                big.big = true;
                big.generated = big.body.empty() && big.file.empty();
                if (!big.file.empty()) big.contentType = ContentTypeFor(big.file);
                // A folder tree without a small version serves the big file at one address;
                // it still counts as the full-size picture for the faults.
                resources[pic.smallPath] = small;
                // Written after the small one, so the big entry wins when both paths are equal.
                resources[pic.bigPath] = big;
            }
        }
    }
}

namespace {

// Whether one more answer gets the full-size fault: always for a negative count, else
// while the count lasts.
bool TakeBigFault(std::atomic<int>& count) {
    // A failed exchange reloads left, so two workers cannot take the same last fault: from a count
    // of 1, one gets it and the other finds 0. A negative count skips the loop and is never taken
    // down.
    int left = count.load();
    while (left > 0 && !count.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

}  // namespace

void SiteSim::Impl::Delay(int ms) {
    if (ms <= 0) return;
    std::unique_lock lock(stopMutex);
    // The condition is checked before the first wait, so a delay that begins after Stop returns at
    // once, and a stray wake-up does not shorten one.
    stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
}

// Follows the switch while it waits: a test that lifts a long stall frees the answers it
// holds, instead of leaving the server's workers asleep for the rest of the test.
void SiteSim::Impl::DelayAnswer() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(stopMutex);
    while (!stopping) {
        // Worked out anew from the fixed start in each round: when delayMs drops from 5000 to 100
        // after 300 ms, the next round finds the end already past.
        const auto end = start + std::chrono::milliseconds(faults.delayMs.load());
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        // Sleeps 20 ms at most, because a change of the switch does not notify stopCv; only Stop
        // does.
        stopCv.wait_until(lock, std::min(end, now + std::chrono::milliseconds(20)));
    }
}

// Asked by the content providers, which must break off a long body once Stop has begun.
bool SiteSim::Impl::Stopping() {
    std::lock_guard lock(stopMutex);
    return stopping;
}

std::optional<SimTargetFault> SiteSim::Impl::TakeTargetFault(const std::string& target, bool body) {
    std::lock_guard lock(mutex);
    for (auto& [prefix, fault] : targetFaults) {
        // A prefix longer than the target compares unequal and is passed over.
        if (target.compare(0, prefix.size(), prefix) != 0) continue;
        // Status and Flood are answered before routing, the other kinds once AnswerPicture has the
        // body. The wrong sort is skipped rather than ending the search, so one prefix can carry
        // both sorts.
        const bool needsBody =
            fault.kind != SimTargetFault::Status && fault.kind != SimTargetFault::Flood;
        if (needsBody != body) continue;
        // A used-up entry stays in the list and lets later ones take over: entries with counts 2
        // and 1 for one prefix give three faults in a row.
        if (fault.count == 0) continue;
        // A negative count is left alone, so that fault lasts until ClearTargetFaults.
        if (fault.count > 0) --fault.count;
        // A copy, which stays valid after the lock is gone and the list is cleared.
        return fault;
    }
    return std::nullopt;
}

void SiteSim::Impl::AnswerWithFault(const httplib::Request& req, httplib::Response& res,
                                    const SimTargetFault& fault, std::shared_ptr<std::string> body,
                                    const std::string& contentType) {
    // Kept within the body: 1000 bytes asked of a 600-byte picture give 600, and a negative number
    // gives 0.
    const size_t limit = std::min(body->size(), static_cast<size_t>(std::max(0L, fault.bytes)));
    switch (fault.kind) {
        case SimTargetFault::Partial:
            // A limit of 100 in a body of 5000 bytes announces bytes 0-99/5000, whether or not the
            // request asked for a range.
            res.status = 206;
            res.set_header("Content-Range", "bytes 0-" +
                                                std::to_string(limit == 0 ? 0 : limit - 1) + "/" +
                                                std::to_string(body->size()));
            res.set_content(body->substr(0, limit), contentType);
            return;
        case SimTargetFault::Cut:
        case SimTargetFault::Reset: {
            const bool reset = fault.kind == SimTargetFault::Reset;
            const int ownPort = port;
            const int remotePort = req.remote_port;
            // The full size is announced, so a client can tell that the answer is short. The
            // provider runs after this function and its caller have returned, so it keeps copies
            // and a share of the body instead of references.
            res.set_content_provider(body->size(), contentType,
                                     [body, limit, reset, ownPort, remotePort](
                                         size_t offset, size_t length, httplib::DataSink& sink) {
                                         // The server calls again with a higher offset as long as
                                         // the provider returns true. With a limit of 300 in 5000
                                         // bytes it writes 300 in one or more steps and then
                                         // returns false, which ends the connection.
                                         if (offset < limit) {
                                             const size_t n = std::min(length, limit - offset);
                                             sink.write(body->data() + offset, n);
                                             if (offset + n < limit) return true;
                                         }
                                         // With a reset the client sees an error on the
                                         // connection; without it, an ordinary but early end of
                                         // the stream.
                                         if (reset) ResetConnection(ownPort, remotePort);
                                         return false;
                                     });
            return;
        }
        case SimTargetFault::Trickle: {
            // At least 1, so the division below is valid: 20 bytes a second give 50 ms before each
            // byte, and above 1000 the wait rounds down to 0.
            const long perSecond = std::max(1L, fault.bytes);
            res.set_content_provider(
                body->size(), contentType,
                [this, body, perSecond](size_t offset, size_t, httplib::DataSink& sink) {
                    Delay(static_cast<int>(1000 / perSecond));
                    // Delay returns early on Stop, so without this check the rest of the body
                    // would go out with no delay and hold up the join.
                    if (Stopping()) return false;
                    sink.write(body->data() + offset, 1);
                    return true;
                });
            return;
        }
        // Answered by the pre-routing handler already; TakeTargetFault gives AnswerPicture neither
        // of these kinds.
        case SimTargetFault::Status:
        case SimTargetFault::Flood:
            break;
    }
}

// Builds the header that the current credentials would give and compares it whole, so changed
// credentials count from the next request on.
bool SiteSim::Impl::Authorised(const httplib::Request& req) const {
    std::string user, password;
    faults.GetCredentials(user, password);
    const std::string expected = httplib::make_basic_authentication_header(user, password).second;
    const std::string given = req.get_header_value("Authorization");
    if (given.size() != expected.size()) return false;
    unsigned char diff = 0;
    // Gathers the differences of all bytes and judges at the end, so the time taken does not
    // depend on where the first one lies.
    for (size_t i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

void SiteSim::Impl::AnswerJson(const httplib::Request& req, httplib::Response& res) {
    const std::string account = req.get_param_value("u");
    const std::string gid = req.get_param_value("gid");
    // A missing or non-numeric page becomes 0, which lists no pictures.
    const long page = std::strtol(req.get_param_value("page").c_str(), nullptr, 10);

    // An absent gid and "0" both ask for the list of albums.
    const bool catalogue = gid.empty() || gid == "0";
    Json::Value root(Json::objectValue);
    root["catalog"] = Json::Value(Json::arrayValue);
    {
        std::lock_guard lock(mutex);
        // Raw answers come before the accounts, so they also work for an account that does not
        // exist, and they skip prefixBeforeMarker. The key must be formed as in SetRawAnswer.
        auto raw = rawAnswers.find({account, catalogue ? "0" : gid, catalogue ? 0 : page});
        if (raw != rawAnswers.end()) {
            res.status = raw->second.first;
            res.set_content(raw->second.second, "application/json; charset=utf-8");
            return;
        }
        auto found = accounts.find(account);
        if (catalogue) {
            // An unknown account gets an empty catalogue with status 200, not an error.
            if (found != accounts.end()) {
                for (const SimAlbum& album : found->second.albums) {
                    Json::Value entry(Json::objectValue);
                    entry["id"] = album.id;
                    entry["name"] = album.name;
                    // With a=album this address leads to AnswerPortal, not to the JSON answer.
                    entry["url"] = OwnBase() + "/?u=" + EscapePath(account) +
                                   "&c=photo&a=album&gid=" + EscapePath(album.id);
                    entry["count"] = album.countText;
                    root["catalog"].append(entry);
                }
            }
        } else {
            Json::Value rows(Json::arrayValue);
            if (found != accounts.end() && page >= 1) {
                const std::string base = PictureBase();
                for (const SimAlbum& album : found->second.albums) {
                    if (album.id != gid) continue;
                    // Page 2 starts at index 20; a page past the end leaves rows empty.
                    const size_t first = static_cast<size_t>(page - 1) * kPageSize;
                    for (size_t i = first; i < album.pictures.size() && i < first + kPageSize;
                         ++i) {
                        const SimPicture& pic = album.pictures[i];
                        Json::Value row(Json::objectValue);
                        row["id"] = pic.id;
                        row["title"] = pic.title;
                        // Escaped on the way out only, since the stored paths are plain; the
                        // server undoes it before AnswerPicture looks the path up.
                        row["small"] = base + EscapePath(pic.smallPath);
                        row["big"] = base + EscapePath(pic.bigPath);
                        rows.append(row);
                    }
                    // The first album with the id decides, so a later one with the same id cannot
                    // be listed.
                    break;
                }
            }
            // An array even for an unknown account, album or page, so a client finds list.rows in
            // these cases too.
            root["list"]["rows"] = rows;
        }
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // Chinese names go out as UTF-8 bytes instead of escape sequences.
    writer["emitUTF8"] = true;
    std::string text = Json::writeString(writer, root);
    // Puts a line before the object, so a client that parses the answer from its first byte fails.
    if (faults.prefixBeforeMarker.load()) text = "<!-- answer cached -->\n" + text;
    res.set_content(text, "application/json; charset=utf-8");
}

void SiteSim::Impl::AnswerPortal(httplib::Response& res) {
    std::string html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Veyka</title></head><body>\n"
        "<h1>Veyka 相册</h1>\n<ul>\n";
    {
        std::lock_guard lock(mutex);
        for (const auto& [account, data] : accounts) {
            // The address is percent-escaped and the shown name HTML-escaped; the ampersands are
            // entities because they stand in an attribute.
            html += "<li><a href=\"/?u=" + EscapePath(account) +
                    "&amp;c=photo&amp;a=getdata&amp;gid=0&amp;total=0&amp;page=0\">" +
                    EscapeHtml(account) + "</a> (" + std::to_string(data.albums.size()) +
                    ")</li>\n";
        }
    }
    html += "</ul>\n</body></html>\n";
    res.set_content(html, "text/html; charset=utf-8");
}

// Call it without holding mutex, which it locks itself for the cache; a second lock by the same
// thread would hang.
std::string SiteSim::Impl::BodyFor(const std::string& path, const Resource& resource) {
    if (!resource.body.empty()) return resource.body;
    if (!resource.file.empty()) {
        std::string body;
        // Files are read anew for each request, so changes on disk show at once. A failed read
        // leaves the body empty, and AnswerPicture then checks whether the file exists.
        ReadFile(resource.file, body);
        return body;
    }
    {
        std::lock_guard lock(mutex);
        auto cached = generatedCache.find(path);
        if (cached != generatedCache.end()) return cached->second;
    }
    // Encoding happens outside the lock; two threads may both encode the same picture,
    // which costs a little time and gives the same bytes.
    // Seeded by the picture's folder, so that its small and big versions look alike.
    const uint32_t seed = HashPath(path.substr(0, path.rfind('/')));
    // Both sizes have the shape 4:3, so stripes and block fall in the same places at a fifth of
    // the scale.
    std::string body = resource.big ? MakeJpeg(seed, 800, 600) : MakeJpeg(seed, 160, 120);
    std::lock_guard lock(mutex);
    // Keeps the earlier entry when another thread was faster.
    generatedCache.emplace(path, body);
    return body;
}

// The checks run in a fixed order: delay, address, credentials, full-size status, file, target
// fault, cut. An answer given early leaves the later counts alone, so a 401 uses up neither
// bigStatusCount nor a target fault that needs the body.
void SiteSim::Impl::AnswerPicture(const httplib::Request& req, httplib::Response& res) {
    Delay(faults.pictureDelayMs.load());
    Resource resource;
    {
        std::lock_guard lock(mutex);
        auto found = resources.find(req.path);
        if (found == resources.end()) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        // Copied so that the lock can go before the slow work of encoding and reading; a setter
        // may rebuild the map meanwhile.
        resource = found->second;
    }
    if (faults.requireAuth.load() && !Authorised(req)) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"veyka\"");
        res.set_content("authorisation required\n", "text/plain");
        return;
    }
    const int bigStatus = faults.bigStatus.load();
    // TakeBigFault must come last in the condition: it uses up one count, which small pictures and
    // a bigStatus of 0 must not do.
    if (resource.big && bigStatus != 0 && TakeBigFault(faults.bigStatusCount.Atomic())) {
        res.status = bigStatus;
        const int retryAfter = faults.retryAfter.load();
        // A negative value leaves the header out, while 0 is sent.
        if (retryAfter >= 0) res.set_header("Retry-After", std::to_string(retryAfter));
        res.set_content("fault\n", "text/plain");
        return;
    }
    // Shared, because content providers still read it after this function has returned.
    auto body = std::make_shared<std::string>(BodyFor(req.path, resource));
    // An existing file of no bytes is still served; the 404 is for a file that is not there.
    if (!resource.file.empty() && body->empty() && !fs::exists(resource.file)) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    if (const auto fault = TakeTargetFault(req.target, true)) {
        AnswerWithFault(req, res, *fault, body, resource.contentType);
        return;
    }
    const long cut = faults.cutAfterBytes.load();
    // The sign is tested before the cast, which would turn -1 into a huge number. A negative cut
    // is off, and one at or past the size leaves the body whole.
    if (cut < 0 || static_cast<size_t>(cut) >= body->size()) {
        res.set_content(*body, resource.contentType);
        return;
    }
    // The full length is announced, then the connection ends after `cut` bytes.
    const size_t limit = static_cast<size_t>(cut);
    res.set_content_provider(body->size(), resource.contentType,
                             [body, limit](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Ending with false before the announced length is reached makes
                                 // the server drop the connection; a cut of 0 does so before the
                                 // first byte of the body.
                                 if (offset >= limit) return false;
                                 const size_t n = std::min(length, limit - offset);
                                 sink.write(body->data() + offset, n);
                                 return offset + n < limit;
                             });
}

void SiteSim::Impl::AnswerDescriptor(httplib::Response& res) {
    std::string announced;
    {
        std::lock_guard lock(mutex);
        announced = version;
    }
    // The addresses below name this simulator even when SetPictureBase sends the pictures
    // elsewhere. Both download addresses lead to AnswerDownload, which gives the same body for
    // either.
    const std::string own = OwnBase();
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<softs>\n"
        "  <soft>\n"
        "    <name>VeykaAlbum</name>\n"
        "    <version>" +
        EscapeHtml(announced) +
        "</version>\n"
        "    <news>新版本 " +
        EscapeHtml(announced) +
        "：下载更稳定，支持更多相册。</news>\n"
        "    <downurl>" +
        own + "/download/VeykaAlbum" + EscapePath(announced) +
        ".exe</downurl>\n"
        "    <downurl2>" +
        own + "/download2/VeykaAlbum" + EscapePath(announced) +
        ".exe</downurl2>\n"
        "    <help>" +
        own +
        "/rw/Veykaalbum.html</help>\n"
        "  </soft>\n"
        "</softs>\n";
    res.set_content(xml, "text/xml; charset=utf-8");
}

void SiteSim::Impl::AnswerDownload(const httplib::Request& req, httplib::Response& res) {
    static const std::string kSignatureSuffix = ".minisig";
    // The length test guards the subtraction, which would wrap around for a path shorter than the
    // suffix.
    const bool signature = req.path.size() > kSignatureSuffix.size() &&
                           req.path.compare(req.path.size() - kSignatureSuffix.size(),
                                            kSignatureSuffix.size(), kSignatureSuffix) == 0;
    // The file name is not checked: a path that ends in .minisig gets the signature, and any other
    // gets the body, so an old version number in the address still works.
    std::optional<std::string> body;
    {
        std::lock_guard lock(mutex);
        if (signature) {
            if (!downloadSignature.empty()) body = downloadSignature;
        } else {
            body = downloadBody;
        }
    }
    if (!body) {
        res.status = 404;
        return;
    }
    res.set_content(*body, signature ? "text/plain" : "application/octet-stream");
}

// Runs once, from the constructor. The handlers capture this, which stays valid because SiteSim
// holds Impl by pointer and joins the server thread before Impl is destroyed.
void SiteSim::Impl::Install() {
    // The server owns the pool and makes a new one each time it listens, while connections goes on
    // counting across restarts.
    server.new_task_queue = [this] { return new CountingPool(kWorkerThreads, connections); };
    // Setting a callback replaces the library's defaults, so they are applied by hand first. The
    // callback also yields the listening socket's number, which Start needs.
    server.set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        listenSocket = sock;
    });
    // Downloaders keep their connection; let them reuse it for a whole album.
    server.set_keep_alive_max_count(10000);
    // Without it a kept-alive connection waits out the peer's delayed ACK on every answer
    // (headers and body go out as separate writes): some 40 ms a picture.
    server.set_tcp_nodelay(true);
    // Runs before routing, so requests for unknown paths are counted, delayed and faulted too.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        int targetDelay = 0;
        {
            std::lock_guard lock(mutex);
            // Counted before the delays, so a test can see a request that is still being held.
            ++targets[req.target];
            for (const auto& [prefix, ms] : targetDelays) {
                if (req.target.compare(0, prefix.size(), prefix) != 0) continue;
                targetDelay = ms;
                break;
            }
        }
        // Both delays run without mutex; a sleeping worker that held it would stall the others and
        // the setters.
        DelayAnswer();
        Delay(targetDelay);
        // Taken after the delays, so the faults in force when the answer is due decide, not those
        // at the request's arrival.
        if (const auto fault = TakeTargetFault(req.target, false)) {
            if (fault->kind == SimTargetFault::Flood) {
                // One block of 64 KB is sent over and over, so a flood of any size needs no more
                // memory than this.
                const auto blanks = std::make_shared<std::string>(64 * 1024, ' ');
                res.set_content_provider(
                    static_cast<size_t>(std::max(0L, fault->bytes)), "text/plain",
                    [this, blanks](size_t, size_t length, httplib::DataSink& sink) {
                        if (Stopping()) return false;
                        // The server passes the length still missing, so the last block is cut to
                        // fit the announced size.
                        return sink.write(blanks->data(), std::min(length, blanks->size()));
                    });
                // Handled keeps the server from routing the request any further.
                return httplib::Server::HandlerResponse::Handled;
            }
            res.status = fault->status;
            if (fault->retryAfter >= 0)
                res.set_header("Retry-After", std::to_string(fault->retryAfter));
            res.set_content("fault\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // An absent parameter reads as an empty text, so a bare / shows the portal.
    server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("a") == "getdata") {
            AnswerJson(req, res);
        } else {
            AnswerPortal(res);
        }
    });
    server.Get("/svn/trunk/url/VeykaAlbum.xml",
               [this](const httplib::Request&, httplib::Response& res) { AnswerDescriptor(res); });
    server.Get(
        "/svn/trunk/url/recommend.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>推荐</title></head>"
                "<body><h1>推荐软件</h1><p>Veyka相册批量下载器：批量下载好友的相册。</p></body></"
                "html>\n",
                "text/html; charset=utf-8");
        });
    server.Get("/rw/Veykaalbum.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>使用帮助</title></head>"
            "<body><h1>Veyka相册批量下载器 使用帮助</h1>"
            "<ol><li>输入对方Veyka账号，点击[获取相册]。</li>"
            "<li>勾选相册，点击[开始下载]。</li></ol></body></html>\n",
            "text/html; charset=utf-8");
    });
    // RebuildResources makes paths under /pic/ and LoadFolder under /files/; a path that a caller
    // sets itself must begin with one of them to be reached.
    server.Get("/(pic|files)/.*", [this](const httplib::Request& req, httplib::Response& res) {
        AnswerPicture(req, res);
    });
    server.Get(
        "/(download|download2)/.*",
        [this](const httplib::Request& req, httplib::Response& res) { AnswerDownload(req, res); });
}

// The demo account is there from the beginning; SetAccount adds others beside it, and LoadFolder
// replaces it.
SiteSim::SiteSim() : m_impl(std::make_unique<Impl>()) {
    m_impl->Install();
    AddDemoAccount();
}

// Joins the server thread first, since destroying a std::thread that still runs would end the
// program.
SiteSim::~SiteSim() { Stop(); }

void SiteSim::AddDemoAccount() {
    struct DemoAlbum {
        const char* name;
        int pictures;
        const char* titleStem;
    };
    // Names a file system refuses, Chinese names, an empty album, exactly one page and
    // more than one page.
    static const DemoAlbum demo[] = {
        {"春游/2010", 45, "春游"}, {"a:b", 3, "pic"},           {"x?y*", 5, "星?"},
        {"空相册", 0, "none"},     {"家庭 Family", 20, "家庭"}, {"风景<2012>", 21, "风景"},
    };
    SimAccount account;
    int albumId = 1001;
    for (const DemoAlbum& d : demo) {
        SimAlbum album;
        // The ids run from 1001 to 1006 in the order of the table.
        album.id = std::to_string(albumId++);
        album.name = d.name;
        album.countText = std::to_string(d.pictures);
        for (int i = 1; i <= d.pictures; ++i) {
            SimPicture pic;
            // Cutting off the leading 1 leaves a number padded to five digits: picture 7 of album
            // 1001 turns 100007 into 00007 and gets the id 100100007.
            pic.id = album.id + std::to_string(100000 + i).substr(1);
            char title[64];
            std::snprintf(title, sizeof title, "%s %03d", d.titleStem, i);
            pic.title = title;
            album.pictures.push_back(std::move(pic));
        }
        account.albums.push_back(std::move(album));
    }
    SetAccount(kDemoAccount, std::move(account));
}

// Replaces an account of the same name whole. All steps share one lock, so no request sees new
// albums beside old addresses.
void SiteSim::SetAccount(const std::string& name, SimAccount account) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->accounts[name] = std::move(account);
    // An address may now stand for another picture or for none, so no generated picture is kept.
    m_impl->generatedCache.clear();
    m_impl->RebuildResources();
}

// Reads folders of accounts, each with album folders that hold pictures and perhaps a folder named
// small. The tree is read before the lock is taken, so requests go on with the old accounts
// meanwhile. Success replaces all accounts; false, for a root that is no folder, changes nothing.
bool SiteSim::LoadFolder(const std::string& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return false;
    // Sorted by name, because a directory lists its entries in no fixed order while the ids are
    // numbered in this one. Names that begin with a dot are left out.
    auto sortedEntries = [](const fs::path& dir, bool wantDirs) {
        std::vector<fs::path> out;
        std::error_code err;
        // A folder that cannot be opened gives an empty list, as the error goes into err instead
        // of an exception.
        for (const auto& entry : fs::directory_iterator(dir, err)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.') continue;
            if (wantDirs ? entry.is_directory(err) : entry.is_regular_file(err))
                out.push_back(entry.path());
        }
        std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
            return a.filename().string() < b.filename().string();
        });
        return out;
    };
    std::map<std::string, SimAccount> loaded;
    for (const fs::path& accountDir : sortedEntries(root, true)) {
        const std::string accountName = accountDir.filename().string();
        SimAccount account;
        int albumNo = 1;
        for (const fs::path& albumDir : sortedEntries(accountDir, true)) {
            SimAlbum album;
            // Unique within one account only, which is enough since requests name the account as
            // well.
            album.id = std::to_string(albumNo++);
            album.name = albumDir.filename().string();
            int picNo = 1;
            for (const fs::path& file : sortedEntries(albumDir, false)) {
                // Skipped before a number is taken, so other files leave no gaps in the ids.
                if (!IsPictureFile(file)) continue;
                SimPicture pic;
                pic.id = album.id + "-" + std::to_string(picNo++);
                pic.title = file.stem().string();
                pic.bigFile = file.string();
                pic.bigPath =
                    "/files/" + accountName + "/" + album.name + "/" + file.filename().string();
                // The small version must have the same file name, extension included.
                const fs::path small = albumDir / "small" / file.filename();
                if (fs::is_regular_file(small, ec)) {
                    pic.smallFile = small.string();
                    pic.smallPath = "/files/" + accountName + "/" + album.name + "/small/" +
                                    file.filename().string();
                } else {
                    pic.smallFile = pic.bigFile;
                    pic.smallPath = pic.bigPath;
                }
                album.pictures.push_back(std::move(pic));
            }
            album.countText = std::to_string(album.pictures.size());
            account.albums.push_back(std::move(album));
        }
        loaded[accountName] = std::move(account);
    }
    std::lock_guard lock(m_impl->mutex);
    m_impl->accounts = std::move(loaded);
    m_impl->generatedCache.clear();
    m_impl->RebuildResources();
    return true;
}

// The body goes out as given, with the JSON content type; a second call for the same key replaces
// the first.
void SiteSim::SetRawAnswer(const std::string& account, const std::string& gid, long page,
                           std::string body, int status) {
    std::lock_guard lock(m_impl->mutex);
    // AnswerJson looks the catalogue up under page 0, so the page is dropped for gid "0". An entry
    // under an empty gid is never found.
    m_impl->rawAnswers[{account, gid, gid == "0" ? 0 : page}] = {status, std::move(body)};
}

// The first match in the order of adding decides, so a narrower prefix must be added before a
// wider one. Prefixes are compared with the target as the client sent it, percent-escapes and
// query included.
void SiteSim::SetTargetDelay(const std::string& targetPrefix, int ms) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->targetDelays.emplace_back(targetPrefix, ms);
}

// A delay under way runs to its end, since the handler has already copied its length.
void SiteSim::ClearTargetDelays() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->targetDelays.clear();
}

// Like delays, faults are tried in the order of adding against the undecoded target, but one that
// is used up gives way to the next.
void SiteSim::SetTargetFault(const std::string& targetPrefix, SimTargetFault fault) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->targetFaults.emplace_back(targetPrefix, fault);
}

void SiteSim::ClearTargetFaults() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->targetFaults.clear();
}

void SiteSim::ClearRawAnswers() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->rawAnswers.clear();
}

// Changes the listed addresses only; this server goes on serving the pictures itself. An empty
// base means its own address.
void SiteSim::SetPictureBase(const std::string& base) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->pictureBase = base;
    // Picture paths begin with a slash of their own, so one left here would double it.
    while (!m_impl->pictureBase.empty() && m_impl->pictureBase.back() == '/')
        m_impl->pictureBase.pop_back();
}

void SiteSim::SetAnnouncedVersion(const std::string& version) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->version = version;
}

// An empty signature counts as none and makes its address answer 404, while an empty body is still
// served.
void SiteSim::SetDownload(std::string body, std::string signature) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->downloadBody = std::move(body);
    m_impl->downloadSignature = std::move(signature);
}

// Returns the current port when already running, whatever port was asked for. A failed bind gives
// 0 and starts no thread.
int SiteSim::Start(int port) {
    if (m_impl->thread.joinable()) return m_impl->port;
    {
        std::lock_guard lock(m_impl->stopMutex);
        // Still set after an earlier Stop; without this reset delays would end at once and slow
        // bodies would break off.
        m_impl->stopping = false;
    }
    int bound = 0;
    if (port == 0) {
        bound = m_impl->server.bind_to_any_port("127.0.0.1");
        if (bound <= 0) return 0;
    } else {
        if (!m_impl->server.bind_to_port("127.0.0.1", port)) return 0;
        bound = port;
    }
    {
        // Stored before the thread starts, because the answers build their addresses from it.
        std::lock_guard lock(m_impl->mutex);
        m_impl->port = bound;
    }
    // The library has called listen already; on Linux a second call on the same socket only
    // changes the backlog.
    if (m_impl->listenSocket >= 0) ::listen(m_impl->listenSocket, kListenBacklog);
    // The socket listens from here on; connections made before the accept loop runs wait
    // in the backlog.
    m_impl->listenEnded = false;
    m_impl->thread = std::thread([this] {
        // Blocks this thread until the server is stopped or its accept loop fails.
        m_impl->server.listen_after_bind();
        m_impl->listenEnded = true;
    });
    // The server's stop does nothing until its accept loop has begun, so a Stop right
    // after Start would leave that loop waiting for ever.
    while (!m_impl->server.is_running() && !m_impl->listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void SiteSim::Stop() {
    // Nothing to do before a Start or after an earlier Stop.
    if (!m_impl->thread.joinable()) return;
    {
        std::lock_guard lock(m_impl->stopMutex);
        // Set under the mutex, so that a delay between its check and its wait cannot miss the
        // notification.
        m_impl->stopping = true;
    }
    m_impl->stopCv.notify_all();
    m_impl->server.stop();
    // Comes before the join, because the accept thread waits for its workers, and a worker may sit
    // on an idle connection until its socket is shut down.
    ShutdownAcceptedSockets(m_impl->port);
    m_impl->thread.join();
}

// 0 before the first successful Start; the last port stays readable after Stop.
int SiteSim::Port() const { return m_impl->port; }

std::string SiteSim::HostPort() const { return "127.0.0.1:" + std::to_string(m_impl->port); }

// The reference is valid as long as this SiteSim, and the workers read the switches while they
// answer.
SimFaults& SiteSim::Faults() { return m_impl->faults; }

// Compares with whole targets, query included; an empty prefix counts every request since the last
// reset.
long SiteSim::RequestCount(const std::string& pathPrefix) const {
    std::lock_guard lock(m_impl->mutex);
    long total = 0;
    // Targets that share a prefix lie side by side in the sorted map, so the sum starts at
    // lower_bound and ends at the first mismatch.
    for (auto it = m_impl->targets.lower_bound(pathPrefix); it != m_impl->targets.end(); ++it) {
        if (it->first.compare(0, pathPrefix.size(), pathPrefix) != 0) break;
        total += it->second;
    }
    return total;
}

// A kept-alive connection counts once, however many requests it carries.
long SiteSim::ConnectionCount() const { return m_impl->connections.load(); }

// A connection that stays open across the reset is not counted again: its further requests raise
// RequestCount while ConnectionCount stays at 0.
void SiteSim::ResetCounters() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->targets.clear();
    m_impl->connections = 0;
}
