#include "site/TransferLoop.h"

#include <sodium.h>
#include <strings.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/AppDir.h"
#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/Sockets.h"

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr long kMaxRetryAfterSeconds = 30;
// How much of a file's body is gathered before it is written.
constexpr size_t kWriteGather = 256 * 1024;
// libcurl allocates a transfer's receive buffer as the transfer starts and frees it at its
// end, 100 KiB for every picture. Under glibc's default trim threshold the freed buffer at
// the top of the heap went back to the system every time, and the next one was faulted in
// afresh page by page as the kernel copied the answer into it: 25 of 26 page faults of a
// run of 100,000 small pictures, and a third of its time. Keeping this much free heap
// holds every job's buffers for the transfers after them.
constexpr int kHeapKeptBytes = 4 << 20;

// libcurl's global set-up is the process's own, done once before the first handle.
std::once_flag g_globalInit;

using Clock = std::chrono::steady_clock;

// "Content-Length: 123" gives "123"; other lines give nothing.
bool HeaderValue(const char* data, size_t size, const char* name, std::string& value) {
    const size_t nameLength = std::strlen(name);
    if (size <= nameLength || strncasecmp(data, name, nameLength) != 0 || data[nameLength] != ':')
        return false;
    size_t begin = nameLength + 1;
    size_t end = size;
    while (begin < end && (data[begin] == ' ' || data[begin] == '\t')) ++begin;
    while (end > begin && (data[end - 1] == '\r' || data[end - 1] == '\n' || data[end - 1] == ' ' ||
                           data[end - 1] == '\t'))
        --end;
    value.assign(data + begin, end - begin);
    return true;
}

// The realm of a challenge such as `Basic realm="Veyka"` or `Digest realm=x, nonce=...`.
std::string RealmOf(const char* challenge) {
    const char* p = challenge;
    for (; *p; ++p) {
        if (strncasecmp(p, "realm=", 6) == 0 && (p == challenge || p[-1] == ' ' || p[-1] == ','))
            break;
    }
    if (!*p) return {};
    p += 6;
    std::string realm;
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) {
            if (*p == '\\' && p[1]) ++p;
            realm += *p;
        }
    } else {
        for (; *p && *p != ',' && *p != ' '; ++p) realm += *p;
    }
    return realm;
}

std::string RealmOf(CURL* handle, long status) {
    const char* name = status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
    for (size_t index = 0;; ++index) {
        curl_header* header = nullptr;
        if (curl_easy_header(handle, name, index, CURLH_HEADER, -1, &header) != CURLHE_OK)
            return {};
        std::string realm = RealmOf(header->value);
        if (!realm.empty() || index + 1 >= header->amount) return realm;
    }
}

// Seconds from a Retry-After header (a number or an HTTP date), at most
// kMaxRetryAfterSeconds; -1 when the answer gives none.
long RetryAfterOf(CURL* handle) {
    curl_header* header = nullptr;
    if (curl_easy_header(handle, "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        !header->value)
        return -1;
    const std::string value = header->value;
    long seconds = -1;
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
        seconds = value.size() > 6 ? kMaxRetryAfterSeconds : std::stol(value);
    } else {
        const time_t when = curl_getdate(value.c_str(), nullptr);
        if (when < 0) return -1;
        seconds = std::max<long>(0, static_cast<long>(when - time(nullptr)));
    }
    return std::min(seconds, kMaxRetryAfterSeconds);
}

using CurlUrlPtr = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::string UrlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string text = value;
    curl_free(value);
    return text;
}

std::string HostOf(const char* address) {
    if (!address) return {};
    CurlUrlPtr url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address, 0) != CURLUE_OK) return {};
    return UrlPart(url.get(), CURLUPART_HOST);
}

// The absolute address a redirect answer points to, from its Location header resolved
// against the address just asked for. (libcurl's own redirect address is empty while it
// follows redirects itself.)
std::string RedirectTarget(CURL* handle) {
    curl_header* location = nullptr;
    if (curl_easy_header(handle, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK ||
        !location || !location->value)
        return {};
    char* current = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current);
    CurlUrlPtr url(curl_url(), curl_url_cleanup);
    if (!url || !current || curl_url_set(url.get(), CURLUPART_URL, current, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location->value, 0) != CURLUE_OK)
        return location->value;
    return UrlPart(url.get(), CURLUPART_URL);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The proxy libcurl takes from the environment for `address`, read as libcurl reads it
// (plain http only from the lower-case name, then the upper-case one for other schemes,
// then all_proxy; no_proxy's hosts and their subdomains go direct); empty for none. Only
// for telling the user which machine could not be reached.
std::string ProxyFromEnvironment(const std::string& address) {
    CurlUrlPtr url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
    const std::string scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    const std::string host = UrlPart(url.get(), CURLUPART_HOST);
    std::string noProxy = Environment("no_proxy");
    if (noProxy.empty()) noProxy = Environment("NO_PROXY");
    for (size_t begin = 0; begin <= noProxy.size();) {
        size_t end = noProxy.find(',', begin);
        if (end == std::string::npos) end = noProxy.size();
        std::string pattern = noProxy.substr(begin, end - begin);
        pattern.erase(0, pattern.find_first_not_of(" \t"));
        pattern.erase(pattern.find_last_not_of(" \t") + 1);
        if (!pattern.empty() && pattern.front() == '.') pattern.erase(0, 1);
        if (pattern == "*") return {};
        if (!pattern.empty() &&
            (strcasecmp(host.c_str(), pattern.c_str()) == 0 ||
             (host.size() > pattern.size() && host[host.size() - pattern.size() - 1] == '.' &&
              strcasecmp(host.c_str() + host.size() - pattern.size(), pattern.c_str()) == 0)))
            return {};
        begin = end + 1;
    }
    std::string proxy = Environment((scheme + "_proxy").c_str());
    if (proxy.empty() && scheme != "http") {
        std::string upper = scheme + "_PROXY";
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        proxy = Environment(upper.c_str());
    }
    if (proxy.empty()) proxy = Environment("all_proxy");
    if (proxy.empty()) proxy = Environment("ALL_PROXY");
    return proxy;
}

// libcurl keeps the CA store it loaded from its bundle file for the next connections, but
// not one that also looks in a folder of certificates: with both (Debian's libcurl has
// both, made from one list) every new TLS connection read the whole bundle again, some
// 30 ms each on the run's one thread. Where the build has a bundle that is there, it alone
// is the store; a build with only the folder keeps it.
bool CaBundleAlone() {
    static const bool alone = [] {
        CURL* probe = curl_easy_init();
        if (!probe) return false;
        char* bundle = nullptr;
        char* folder = nullptr;
        curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle);
        curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder);
        const bool result = bundle && *bundle && folder && *folder && fileops::PathExists(bundle);
        curl_easy_cleanup(probe);
        return result;
    }();
    return alone;
}

void WipeText(std::string& text) {
    sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace

bool IsDowngrade(const std::string& from, const std::string& to) {
    return strncasecmp(from.c_str(), "https:", 6) == 0 && strncasecmp(to.c_str(), "http:", 5) == 0;
}

void SetCommonOptions(CURL* handle, const std::string& address, const std::string& userAgent) {
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https address stays https through its redirects; a transfer also refuses a
    // downgrade after an upgrade (OnHeader), with its reason.
    const bool secure = strncasecmp(address.c_str(), "https:", 6) == 0;
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
}

Credentials::~Credentials() { Wipe(); }

void Credentials::Wipe() {
    WipeText(user);
    WipeText(password);
    given = false;
}

bool IsAcceptedStatus(const HttpRequest& request, long status) {
    if (request.accept == HttpRequest::Accept::Only200) return status == 200;
    if (status == 206) return request.acceptPartial;
    return status >= 200 && status <= 299;
}

// One request from its start to its result, across retries and credential rounds.
struct TransferLoop::Transfer {
    HttpRequest request;
    Done done;
    CURL* handle = nullptr;
    curl_slist* headers = nullptr;

    const std::atomic<bool>* cancelled = nullptr;  // the loop's
    RateLimit* rateLimit = nullptr;                // the loop's
    bool paused = false;                           // held by the rate limit
    std::unique_ptr<AtomicFile> file;
    // The file's bytes not written yet: libcurl hands a body over in pieces of 16 KiB
    // whatever the receive buffer, and a write for each piece cost a 5 MB picture 320
    // system calls where a few suffice.
    std::string unwritten;
    uint64_t sunk = 0;  // bytes given to the request's sink
    bool overflowed = false;
    int attempt = 1;
    Clock::time_point retryAt{};
    Credentials server;
    Credentials proxy;
    char errorText[CURL_ERROR_SIZE] = "";

    // The attempt under way.
    Clock::time_point lastProgress{};
    curl_off_t lastReceived = 0;
    Clock::time_point lastArrival{};
    // The span of the stall rule's average under way: its start and the bytes by then.
    Clock::time_point spanStart{};
    curl_off_t spanReceived = 0;
    // The Content-Length of the answer being read, and whether a second one disagreed.
    std::string contentLength;
    // The blank line after the answer's headers came: an answer cut inside its headers is
    // taken by libcurl as one whose body ended with the connection.
    bool headersEnded = false;
    bool downgrade = false;  // a redirect from https to http was refused
    bool lengthConflict = false;
    bool aborted = false;
    std::string stalled;     // why the stall rule ended the transfer
    std::string writeError;  // why the file could not be written

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() { curl_slist_free_all(headers); }

    void BeginAttempt() {
        lastProgress = Clock::time_point{};
        lastReceived = 0;
        lastArrival = spanStart = Clock::now();
        spanReceived = 0;
        contentLength.clear();
        headersEnded = downgrade = lengthConflict = aborted = paused = false;
        stalled.clear();
        writeError.clear();
        errorText[0] = '\0';
    }

    bool Append(const char* data, size_t size) {
        if (request.sink) {
            sunk += size;
            return request.sink(data, size);
        }
        if (request.text) {
            if (size > request.textLimit - request.text->size()) {
                overflowed = true;
                // What it held goes now: a site that answers every request with too much must
                // not leave the process holding a limit's worth for each.
                std::string().swap(*request.text);
                return false;
            }
            request.text->append(data, size);
            return true;
        }
        if (!file) return false;
        if (unwritten.size() + size > kWriteGather && !WriteGathered()) return false;
        if (size >= kWriteGather) return Wrote(file->Write(data, size));
        unwritten.append(data, size);
        return true;
    }

    bool WriteGathered() {
        const bool written = file && Wrote(file->Write(unwritten.data(), unwritten.size()));
        unwritten.clear();
        return written;
    }

    // Keeps the system's reason of the first failed write (a full disk), for the result.
    bool Wrote(bool ok) {
        if (!ok && writeError.empty()) writeError = std::strerror(errno);
        return ok;
    }

    // A new answer begins (redirect, authentication round, retry): forget what came before.
    bool Restart() {
        if (request.sink) return true;  // only an accepted answer's body reaches it
        if (request.text) {
            request.text->clear();
            overflowed = false;
            return true;
        }
        unwritten.clear();
        return file && file->Rewind();
    }

    // Why a file's body of `bytes` is not a whole answer; empty when it is.
    std::string WholeBodyFault(uint64_t bytes) const {
        if (bytes == 0) return "the answer has no body";
        char* end = nullptr;
        const unsigned long long announced = std::strtoull(contentLength.c_str(), &end, 10);
        if (!contentLength.empty() && end && *end == '\0' && bytes < announced)
            return "the answer is shorter than its Content-Length";
        return {};
    }

    bool Aborting() const {
        return (cancelled && *cancelled) || (request.abort && request.abort());
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        long status = 0;
        curl_easy_getinfo(self->handle, CURLINFO_RESPONSE_CODE, &status);
        // The body of an answer the caller does not want is read past, not stored, so that
        // the connection stays usable for the next request.
        if (self->rateLimit) {
            // In debt: libcurl keeps the piece and reads no more of this transfer until the
            // loop lets it go on, so that nothing piles up ahead of the rate.
            if (self->rateLimit->Hold() > Clock::duration::zero()) {
                self->paused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            self->rateLimit->Take(bytes);
        }
        if (!IsAcceptedStatus(self->request, status)) return bytes;
        return self->Append(data, bytes) ? bytes : 0;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        const bool endOfHeaders =
            (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
        if (endOfHeaders) {
            self->headersEnded = true;
            if (self->RefusesRedirect()) return 0;
            if (self->request.events) self->ReportAnswer();
        }
        if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            self->contentLength.clear();
            self->headersEnded = false;
            return self->Restart() ? bytes : 0;
        }
        // Two different lengths leave open where the body ends; libcurl would take one of
        // them and pass a cut body as whole, so such an answer is no answer.
        std::string length;
        if (HeaderValue(data, bytes, "Content-Length", length)) {
            if (!self->contentLength.empty() && self->contentLength != length) {
                self->lengthConflict = true;
                return 0;
            }
            self->contentLength = length;
        }
        return bytes;
    }

    // A redirect from https to plain http would hand the rest of the exchange to anybody
    // on the way: it ends the transfer.
    bool RefusesRedirect() {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status < 300 || status > 399) return false;
        char* current = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current);
        downgrade = current && IsDowngrade(current, RedirectTarget(handle));
        return downgrade;
    }

    void Report(TransferEvent::Kind kind, std::string detail) {
        TransferEvent event;
        event.kind = kind;
        event.detail = std::move(detail);
        request.events(event);
    }

    void ReportAnswer() {
        TransferEvent event;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &event.status);
        if (event.status >= 300 && event.status < 400) {
            // A redirect without a target is an answer in its own right.
            event.detail = RedirectTarget(handle);
            if (!event.detail.empty()) event.kind = TransferEvent::Kind::Redirecting;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        event.length = length;
        request.events(event);
    }

    static int OnResolverStart(void*, void*, void* user) {
        auto* self = static_cast<Transfer*>(user);
        char* address = nullptr;
        curl_easy_getinfo(self->handle, CURLINFO_EFFECTIVE_URL, &address);
        self->Report(TransferEvent::Kind::Resolving, HostOf(address));
        return 0;
    }

    static curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
        static_cast<Transfer*>(user)->Report(TransferEvent::Kind::Connecting,
                                             AddressText(*address));
        return OpenPrivateSocket(*address);
    }

    static int OnConnected(void* user, char* primaryIp, char*, int, int) {
        static_cast<Transfer*>(user)->Report(TransferEvent::Kind::Connected,
                                             primaryIp ? primaryIp : "");
        return CURL_PREREQFUNC_OK;
    }

    static int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* self = static_cast<Transfer*>(user);
        if (self->Aborting()) {
            self->aborted = true;
            return 1;
        }
        const auto clock = Clock::now();
        const int32_t seconds = self->request.seconds;
        if (now != self->lastReceived) {
            self->lastReceived = now;
            self->lastArrival = clock;
        } else if (seconds > 0 && clock - self->lastArrival >= std::chrono::seconds(seconds)) {
            self->stalled = "no data for " + std::to_string(seconds) + " seconds";
            return 1;
        }
        // Measured in spans laid end to end from the start; a span's bytes include the
        // headers' time, so a slow first answer counts against it as a slow body would.
        if (seconds > 0) {
            const auto span = std::chrono::seconds(int64_t{seconds} * kStallSpanFactor);
            if (clock - self->spanStart >= span) {
                const uint64_t floor =
                    kStallFloorBytesPerSecond * static_cast<uint64_t>(seconds) * kStallSpanFactor;
                if (static_cast<uint64_t>(now - self->spanReceived) < floor) {
                    self->stalled = "less than " + std::to_string(kStallFloorBytesPerSecond) +
                                    " bytes a second over " +
                                    std::to_string(int64_t{seconds} * kStallSpanFactor) +
                                    " seconds";
                    return 1;
                }
                self->spanStart = clock;
                self->spanReceived = now;
            }
        }
        if (self->request.progress && clock - self->lastProgress >= kProgressInterval) {
            self->lastProgress = clock;
            self->request.progress(static_cast<uint64_t>(now), static_cast<uint64_t>(total));
        }
        return 0;
    }
};

TransferLoop::TransferLoop(const std::atomic<bool>* cancelled) : m_cancelled(cancelled) {
    std::call_once(g_globalInit, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
#ifdef __GLIBC__
        mallopt(M_TRIM_THRESHOLD, kHeapKeptBytes);
#endif
    });
    m_multi = curl_multi_init();
    if (m_multi) {
        curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
        curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, kMaxConnectionsPerHost * 2);
    }
    m_share = curl_share_init();
    if (m_share) curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

TransferLoop::~TransferLoop() {
    for (auto& transfer : m_running) {
        if (m_multi && transfer->handle) curl_multi_remove_handle(m_multi, transfer->handle);
        if (transfer->handle) curl_easy_cleanup(transfer->handle);
    }
    for (auto& transfer : m_waiting)
        if (transfer->handle) curl_easy_cleanup(transfer->handle);
    for (CURL* handle : m_spareHandles) curl_easy_cleanup(handle);
    if (m_multi) curl_multi_cleanup(m_multi);
    // Last: no handle may still point to it.
    if (m_share) curl_share_cleanup(m_share);
}

void TransferLoop::Post(HttpResult result, Done done) {
    ++m_active;
    m_ready.emplace_back(std::move(result), std::move(done));
}

void TransferLoop::Start(HttpRequest request, Done done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    HttpRequest& r = transfer->request;
    if (!r.user.empty()) {
        transfer->server.user = r.user;
        transfer->server.password = r.password;
        transfer->server.given = true;
    }
    WipeText(r.user);
    WipeText(r.password);
    for (const std::string& line : r.headers)
        transfer->headers = curl_slist_append(transfer->headers, line.c_str());
    if (!m_multi) {
        HttpResult refused;
        refused.reason = "no transfer handle";
        Post(std::move(refused), std::move(transfer->done));
        return;
    }
    transfer->cancelled = m_cancelled;
    transfer->rateLimit = m_rateLimit;
    if (Cancelled()) {
        HttpResult stopped;
        stopped.reason = "stopped";
        Post(std::move(stopped), std::move(transfer->done));
        return;
    }
    if (r.sink) {
        // The caller's own target.
    } else if (!r.text) {
        transfer->file = std::make_unique<AtomicFile>(r.file);
        if (!m_spareBuffers.empty()) {
            transfer->unwritten = std::move(m_spareBuffers.back());
            m_spareBuffers.pop_back();
        }
        if (!transfer->file->Open()) {
            HttpResult refused;
            refused.reason = "cannot write beside " + r.file;
            Post(std::move(refused), std::move(transfer->done));
            return;
        }
    } else {
        r.text->clear();
    }
    ++m_active;
    if (!m_spareHandles.empty()) {
        transfer->handle = m_spareHandles.back();
        m_spareHandles.pop_back();
    } else {
        transfer->handle = curl_easy_init();
    }
    Launch(*transfer);
    m_running.push_back(std::move(transfer));
}

void TransferLoop::Launch(Transfer& transfer) {
    CURL* handle = transfer.handle;
    HttpRequest& r = transfer.request;
    curl_easy_reset(handle);
    transfer.BeginAttempt();
    SetCommonOptions(handle, r.address, r.userAgent.empty() ? AppName() : r.userAgent);
    // The stall rule itself is OnProgress's: libcurl's low-speed limit judges one average
    // over its whole time, which ends a tiny picture sent slowly yet never a steady trickle.
    if (r.seconds > 0)
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(r.seconds));
    if (r.receiveBuffer > 0)
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(r.receiveBuffer));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    // Always on: libcurl calls it about once a second even while nothing arrives, which is
    // what lets a cancel or a stop end a stalled transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.errorText);
    if (transfer.headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, transfer.headers);
    if (r.events) {
        curl_easy_setopt(handle, CURLOPT_RESOLVER_START_FUNCTION, &Transfer::OnResolverStart);
        curl_easy_setopt(handle, CURLOPT_RESOLVER_START_DATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
        curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
    }
    if (transfer.server.given) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, transfer.server.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, transfer.server.password.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    if (transfer.proxy.given) {
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, transfer.proxy.user.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, transfer.proxy.password.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    // An https host that speaks HTTP/2 says so in its handshake: the transfers to it wait for
    // that and share its one connection, so a run makes one handshake and loads the CA store
    // once. A host that answers with HTTP/1.1 still gets a connection a transfer; a plain
    // http host would only tell with its first answer, so there nobody waits.
    if (strncasecmp(r.address.c_str(), "https:", 6) == 0)
        curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
    if (m_share) curl_easy_setopt(handle, CURLOPT_SHARE, m_share);
    if (CaBundleAlone()) curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &transfer);
    curl_multi_add_handle(m_multi, handle);
}

void TransferLoop::Finish(Transfer& transfer, CURLcode code) {
    CURL* handle = transfer.handle;
    HttpRequest& r = transfer.request;
    // The handle's answer stays readable once it is out of the multi handle.
    curl_multi_remove_handle(m_multi, handle);
    HttpResult result;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    result.curlCode = code;
    result.retryAfterSeconds = RetryAfterOf(handle);
    if (transfer.lengthConflict) {
        result.reason = "two different Content-Length headers";
    } else if (transfer.downgrade) {
        result.reason = "refused a redirect from https to http";
    } else if (transfer.aborted) {
        result.reason = "stopped";
    } else if (!transfer.stalled.empty()) {
        result.reason = transfer.stalled;
        result.timedOut = true;
    } else if (transfer.overflowed) {
        // The server did answer: the caller may want to tell this from a network fault.
        result.tooLarge = true;
        result.reason = "the answer is larger than " + std::to_string(r.textLimit >> 20) + " MB";
    } else if (!transfer.writeError.empty()) {
        result.reason = "cannot write " + r.file + ": " + transfer.writeError;
    } else if (code != CURLE_OK) {
        result.reason = *transfer.errorText ? transfer.errorText : curl_easy_strerror(code);
        result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
        // libcurl's text names the machine it tried, which says nothing of a proxy.
        if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT) {
            char* current = nullptr;
            curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current);
            const std::string proxy = ProxyFromEnvironment(current ? current : r.address);
            if (!proxy.empty())
                result.reason = "the proxy " + proxy + " could not be reached: " + result.reason;
        }
    }
    result.answered =
        code == CURLE_OK && !transfer.lengthConflict && !transfer.downgrade && !transfer.aborted;
    if (result.answered && !transfer.headersEnded) {
        result.answered = false;
        result.incomplete = true;
        result.reason = "the answer ended inside its headers";
    }
    if (result.answered && (result.status == 401 || result.status == 407) && r.credentials) {
        CredentialsRequest asked{r.address, static_cast<int>(result.status),
                                 RealmOf(handle, result.status)};
        Credentials& credentials = result.status == 407 ? transfer.proxy : transfer.server;
        credentials.Wipe();
        if (r.credentials(asked, credentials.user, credentials.password)) {
            credentials.given = true;
            Launch(transfer);
            return;
        }
    }
    if (result.answered) {
        if (!IsAcceptedStatus(r, result.status)) {
            result.reason = HttpStatusReason(result.status);
        } else if (transfer.file) {
            const bool written = transfer.WriteGathered();
            result.bytes = transfer.file->Size();
            std::string cut = written ? transfer.WholeBodyFault(result.bytes) : std::string();
            if (!cut.empty()) {
                // A file is a picture or a program: no body, or less than announced, is a
                // cut answer, never a file.
                result.answered = false;
                result.incomplete = true;
                result.reason = std::move(cut);
            } else if (written && transfer.file->Commit()) {
                result.ok = true;
                if (r.progress) r.progress(result.bytes, result.bytes);
            } else {
                result.reason =
                    "cannot write " + r.file + ": " +
                    (transfer.writeError.empty() ? std::strerror(errno) : transfer.writeError);
            }
        } else {
            result.bytes = r.text ? r.text->size() : transfer.sunk;
            result.ok = true;
        }
    }

    const int tries = m_retries && r.tries > 1 ? *m_retries + 1 : r.tries;
    const bool retry = !result.ok && !r.sink && transfer.attempt < tries && !transfer.aborted &&
                       !transfer.Aborting() && IsRetryable(result);
    if (retry) {
        const auto pause = RetryPause(result, transfer.attempt);
        ++transfer.attempt;
        if (m_retryPause) {
            m_retryPause(pause);
            transfer.retryAt = Clock::now();
        } else {
            transfer.retryAt = Clock::now() + pause;
        }
        transfer.Restart();
        return;  // moved to m_waiting by the caller
    }
    EndFile(transfer);
    // The credentials go with the handle's options, not at its next use.
    curl_easy_reset(handle);
    m_spareHandles.push_back(handle);
    transfer.handle = nullptr;
    m_ready.emplace_back(std::move(result), std::move(transfer.done));
}

void TransferLoop::EndFile(Transfer& transfer) {
    // Only a file's transfer took a buffer: an empty string's capacity is never 0, and
    // keeping one for every page asked made the spare buffers grow with the run.
    if (!transfer.file) return;
    transfer.file.reset();  // without a commit, its temporary file goes
    transfer.unwritten.clear();
    m_spareBuffers.push_back(std::move(transfer.unwritten));
}

void TransferLoop::TakeFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        auto it = std::find_if(m_running.begin(), m_running.end(),
                               [easy](const auto& t) { return t->handle == easy; });
        if (it == m_running.end()) continue;
        Transfer& transfer = **it;
        Finish(transfer, code);
        if (transfer.handle == nullptr) {
            m_running.erase(it);
        } else if (transfer.retryAt != Clock::time_point{}) {
            m_waiting.push_back(std::move(*it));
            m_running.erase(it);
        }
    }
}

void TransferLoop::WakeWaiting() {
    const auto now = Clock::now();
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        Transfer& transfer = **it;
        // A stop ends a wait for a retry as it ends a transfer.
        if (transfer.Aborting()) {
            HttpResult stopped;
            stopped.reason = "stopped";
            EndFile(transfer);
            // As after any end: no credentials or callbacks of this transfer reach the next.
            curl_easy_reset(transfer.handle);
            m_spareHandles.push_back(transfer.handle);
            transfer.handle = nullptr;
            m_ready.emplace_back(std::move(stopped), std::move(transfer.done));
            it = m_waiting.erase(it);
            continue;
        }
        if (transfer.retryAt > now) {
            ++it;
            continue;
        }
        transfer.retryAt = Clock::time_point{};
        Launch(transfer);
        m_running.push_back(std::move(*it));
        it = m_waiting.erase(it);
    }
}

bool TransferLoop::HoldForRate(std::chrono::milliseconds wait) {
    if (!m_rateLimit) return false;
    const auto hold = m_rateLimit->Hold();
    if (hold <= Clock::duration::zero() || Cancelled()) {
        for (const auto& transfer : m_running) {
            if (!transfer->paused) continue;
            transfer->paused = false;
            // Hands the kept piece over at once, which may hold the transfer again.
            curl_easy_pause(transfer->handle, CURLPAUSE_CONT);
        }
        return false;
    }
    // In short steps, so that a stop is seen while the debt is paid.
    const auto nap = std::min<Clock::duration>({hold, wait, std::chrono::milliseconds(50)});
    std::this_thread::sleep_for(nap);
    // The transfers were held, not stalled: their clocks move on by the time they waited.
    for (const auto& transfer : m_running) {
        transfer->lastArrival += nap;
        transfer->spanStart += nap;
    }
    return true;
}

void TransferLoop::Step(std::chrono::milliseconds wait) {
    if (m_ready.empty() && !m_running.empty() && HoldForRate(wait)) {
        // Nothing is read meanwhile; the transfers go on at the next step.
    } else if (m_ready.empty() && !m_running.empty()) {
        int running = 0;
        curl_multi_perform(m_multi, &running);
        TakeFinished();
        // A debt the step ran into is paid by the next step's hold, which the stall rule
        // does not count; a poll would wait it out as time without data.
        const bool inDebt = m_rateLimit && m_rateLimit->Hold() > Clock::duration::zero();
        if (m_ready.empty() && !m_running.empty() && !inDebt) {
            auto timeout = wait;
            for (const auto& transfer : m_waiting)
                timeout = std::min(timeout, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                transfer->retryAt - Clock::now()));
            curl_multi_poll(m_multi, nullptr, 0,
                            static_cast<int>(std::max<int64_t>(0, timeout.count())), nullptr);
            curl_multi_perform(m_multi, &running);
            TakeFinished();
        }
    } else if (m_ready.empty() && !m_waiting.empty()) {
        // Only retries to wait for: sleep until the first is due, in short steps so that a
        // stop ends the wait.
        auto due = Clock::now() + wait;
        for (const auto& transfer : m_waiting) due = std::min(due, transfer->retryAt);
        const auto left = due - Clock::now();
        if (left > Clock::duration::zero())
            std::this_thread::sleep_for(
                std::min<Clock::duration>(left, std::chrono::milliseconds(50)));
    }
    WakeWaiting();
    // The results are handed over after the multi handle is left alone, so that a `done`
    // may start the next request at once.
    while (!m_ready.empty()) {
        auto [result, done] = std::move(m_ready.front());
        m_ready.pop_front();
        --m_active;
        if (done) done(std::move(result));
    }
}

HttpResult TransferLoop::RunToEnd(const std::function<void(Done)>& start) {
    HttpResult out;
    bool ended = false;
    start([&](HttpResult result) {
        out = std::move(result);
        ended = true;
    });
    while (!ended) Step();
    return out;
}

HttpResult TransferLoop::Run(HttpRequest request) {
    return RunToEnd([&](Done done) { Start(std::move(request), std::move(done)); });
}

void FetchInOrder(TransferLoop& loop, int jobs,
                  const std::function<bool(int, TransferLoop::Done)>& start,
                  const std::function<bool(int, HttpResult&)>& take) {
    jobs = std::max(1, jobs);
    std::map<int, HttpResult> ended;
    int next = 0;    // the next request to start
    int handed = 0;  // the next result to hand over
    int underWay = 0;
    bool starting = true;
    bool taking = true;
    for (;;) {
        while (starting && taking && underWay < jobs) {
            const int index = next;
            starting = start(index, [&ended, &underWay, index](HttpResult result) {
                --underWay;
                ended.emplace(index, std::move(result));
            });
            if (!starting) break;
            ++next;
            ++underWay;
        }
        while (taking) {
            auto it = ended.find(handed);
            if (it == ended.end()) break;
            taking = take(handed, it->second);
            ended.erase(it);
            ++handed;
        }
        if (underWay == 0 && (!starting || !taking)) return;
        loop.Step();
    }
}

std::string HttpStatusReason(long status) {
    // The standard phrases: what a server writes after its status is its own text, and
    // the site's words are not passed on as the program's.
    static const std::map<long, const char*> kPhrases = {
        {204, "No Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {416, "Range Not Satisfiable"},
        {429, "Too Many Requests"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    std::string reason = "HTTP " + std::to_string(status);
    if (const auto phrase = kPhrases.find(status); phrase != kPhrases.end())
        reason += std::string(" ") + phrase->second;
    return reason;
}

bool IsRetryable(const HttpResult& result) {
    if (result.status == 429 || (result.status >= 500 && result.status <= 599)) return true;
    if (result.incomplete) return true;
    // A connection lost in mid-body is the same fault as one lost before the status line,
    // unless that status already refused the request.
    if (result.status != 0 && (result.status < 200 || result.status > 299 || result.status == 206))
        return false;
    switch (result.curlCode) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return true;
        default:
            return false;
    }
}

std::chrono::milliseconds RetryPause(const HttpResult& result, int attempt) {
    if (result.retryAfterSeconds >= 0) return std::chrono::seconds(result.retryAfterSeconds);
    return std::chrono::seconds(attempt <= 1 ? 1 : 3);
}
