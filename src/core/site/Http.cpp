#include "site/Http.h"

#include <sodium.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/AppDir.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8Path.h"
#include "site/DownloadCache.h"
#include "site/HttpHandle.h"
#include "site/TransferScheduler.h"

namespace {

// Cache mode takes no time-out from its caller, yet a stalled server must not hold a
// worker for ever: this stands for the cached download service's own default.
constexpr int32_t kCacheModeSeconds = 60;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr long kMaxRetryAfterSeconds = 30;

std::atomic<bool> g_cancelled{false};
std::mutex g_credentialsMutex;
CredentialsHandler g_credentialsHandler;

thread_local DownloadProgress t_progress;
thread_local TransferAbortCheck t_abortCheck;
thread_local HttpResult t_lastResult;

// Where the body of an accepted answer goes.
class BodySink {
public:
    virtual bool Append(const char* data, size_t size) = 0;
    // A new answer begins (redirect, authentication round): forget what came before.
    virtual bool Restart() = 0;

protected:
    ~BodySink() = default;
};

class TextSink final : public BodySink {
public:
    TextSink(std::string& text, size_t limit) : m_text(text), m_limit(limit) {}
    bool Append(const char* data, size_t size) override {
        if (size > m_limit - m_text.size()) {
            m_overflowed = true;
            return false;
        }
        m_text.append(data, size);
        return true;
    }
    bool Restart() override {
        m_text.clear();
        m_overflowed = false;
        return true;
    }
    bool Overflowed() const { return m_overflowed; }

private:
    std::string& m_text;
    size_t m_limit;
    bool m_overflowed = false;
};

// The body goes to the target's file and, in cache mode, to the cache entry's as well, so
// that the entry is not copied from the finished file afterwards. The entry is only a
// copy: when it cannot be written it is dropped and the download goes on.
class FileSink final : public BodySink {
public:
    FileSink(AtomicFile& file, std::unique_ptr<AtomicFile>& copy) : m_file(file), m_copy(copy) {}
    bool Append(const char* data, size_t size) override {
        if (m_copy && !m_copy->Write(data, size)) m_copy.reset();
        return m_file.Write(data, size);
    }
    bool Restart() override {
        if (m_copy && !m_copy->Rewind()) m_copy.reset();
        return m_file.Rewind();
    }

private:
    AtomicFile& m_file;
    std::unique_ptr<AtomicFile>& m_copy;
};

using StatusFilter = bool (*)(long status);
// No request asks for a range, so a 206 carries a piece of the resource only: taken as
// the whole, it would leave a cut picture that looks finished (and, in cache mode, serve it
// on every later run).
bool IsSuccess(long status) { return status >= 200 && status <= 299 && status != 206; }
bool IsOk(long status) { return status == 200; }

// User name and password for one retry; wiped when dropped so that the password does not
// linger in freed memory. They go to libcurl only, never into a log or a file.
struct Credentials {
    std::string user;
    std::string password;
    bool given = false;

    Credentials() = default;
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
    ~Credentials() { Wipe(); }
    void Wipe() {
        sodium_memzero(user.data(), user.size());
        sodium_memzero(password.data(), password.size());
        user.clear();
        password.clear();
    }
};

struct Request {
    std::string address;
    std::string userAgent;
    int32_t seconds = 0;
    StatusFilter accept = IsSuccess;
    BodySink* sink = nullptr;
    // The calling thread's progress and abort check, taken along because the callbacks
    // run on the scheduler's thread.
    DownloadProgress progress;
    TransferAbortCheck abort;
    const Credentials* server = nullptr;
    const Credentials* proxy = nullptr;
};

struct Answer {
    bool answered = false;  // a complete answer arrived
    long status = 0;
    std::string realm;  // of the authentication challenge, for 401 and 407
    HttpResult result;
};

struct TransferState {
    CURL* handle = nullptr;
    const Request* request = nullptr;
    std::chrono::steady_clock::time_point lastProgress{};
    curl_off_t lastReceived = 0;
    std::chrono::steady_clock::time_point lastArrival = std::chrono::steady_clock::now();
    // The span of the stall rule's average under way: its start and the bytes by then.
    std::chrono::steady_clock::time_point spanStart = lastArrival;
    curl_off_t spanReceived = 0;
    // The Content-Length of the answer being read, and whether a second one disagreed.
    std::string contentLength;
    bool lengthConflict = false;
    bool aborted = false;
    std::string stalled;  // why the stall rule ended the transfer
};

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

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(state->handle, CURLINFO_RESPONSE_CODE, &status);
    // The body of an answer the caller does not want is read past, not stored, so that
    // the connection stays usable for the next request.
    if (!state->request->accept(status)) return bytes;
    return state->request->sink->Append(data, bytes) ? bytes : 0;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    size_t bytes = size * count;
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        state->contentLength.clear();
        if (!state->request->sink->Restart()) return 0;
        return bytes;
    }
    // Two different lengths leave open where the body ends; libcurl would take one of
    // them and pass a cut body as whole, so such an answer is no answer.
    std::string length;
    if (HeaderValue(data, bytes, "Content-Length", length)) {
        if (!state->contentLength.empty() && state->contentLength != length) {
            state->lengthConflict = true;
            return 0;
        }
        state->contentLength = length;
    }
    return bytes;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* state = static_cast<TransferState*>(user);
    if (g_cancelled || (state->request->abort && state->request->abort())) {
        state->aborted = true;
        return 1;
    }
    auto clock = std::chrono::steady_clock::now();
    const int32_t seconds = state->request->seconds;
    if (now != state->lastReceived) {
        state->lastReceived = now;
        state->lastArrival = clock;
    } else if (seconds > 0 && clock - state->lastArrival >= std::chrono::seconds(seconds)) {
        state->stalled = "no data for " + std::to_string(seconds) + " seconds";
        return 1;
    }
    // Measured in spans laid end to end from the start; a span's bytes include the headers'
    // time, so a slow first answer counts against it as a slow body would.
    if (seconds > 0) {
        const auto span = std::chrono::seconds(int64_t{seconds} * kStallSpanFactor);
        if (clock - state->spanStart >= span) {
            const uint64_t floor =
                kStallFloorBytesPerSecond * static_cast<uint64_t>(seconds) * kStallSpanFactor;
            if (static_cast<uint64_t>(now - state->spanReceived) < floor) {
                state->stalled = "less than " + std::to_string(kStallFloorBytesPerSecond) +
                                 " bytes a second over " +
                                 std::to_string(int64_t{seconds} * kStallSpanFactor) + " seconds";
                return 1;
            }
            state->spanStart = clock;
            state->spanReceived = now;
        }
    }
    if (state->request->progress && clock - state->lastProgress >= kProgressInterval) {
        state->lastProgress = clock;
        state->request->progress(static_cast<uint64_t>(now), static_cast<uint64_t>(total));
    }
    return 0;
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

void SetCredentials(CURL* handle, const Credentials* server, const Credentials* proxy) {
    if (server && server->given) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, server->user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, server->password.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    if (proxy && proxy->given) {
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy->user.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy->password.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
}

// One GET on the calling thread's handle. Redirects are followed, but only to http and
// https; the proxy is whatever the environment configures (libcurl reads it).
Answer Transfer(const Request& request) {
    Answer answer;
    HttpHandle lease;
    CURL* handle = lease.Get();
    if (!handle) {
        answer.result.reason = "no transfer handle";
        return answer;
    }
    if (g_cancelled) {
        answer.result.reason = "stopped";
        return answer;
    }
    TransferState state;
    state.handle = handle;
    state.request = &request;

    SetCommonOptions(handle, request.address, request.userAgent);
    // The stall rule itself is OnProgress's: libcurl's low-speed limit judges one average
    // over its whole time, which ends a tiny picture sent slowly yet never a steady trickle.
    if (request.seconds > 0)
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.seconds));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    // Always on: libcurl calls it about once a second even while nothing arrives, which is
    // what lets a cancel or a stop end a stalled transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
    SetCredentials(handle, request.server, request.proxy);

    char errorText[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);

    CURLcode code = TransferScheduler::Instance().Perform(handle);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    HttpResult& result = answer.result;
    result.status = answer.status;
    result.curlCode = code;
    result.retryAfterSeconds = RetryAfterOf(handle);
    if (state.lengthConflict) {
        result.reason = "two different Content-Length headers";
    } else if (state.aborted) {
        result.reason = "stopped";
    } else if (!state.stalled.empty()) {
        result.reason = state.stalled;
    } else if (code != CURLE_OK) {
        result.reason = *errorText ? errorText : curl_easy_strerror(code);
    }
    if (code == CURLE_OK && !state.lengthConflict && !state.aborted) {
        answer.answered = true;
        if (answer.status == 401 || answer.status == 407)
            answer.realm = RealmOf(handle, answer.status);
        if (answer.status < 200 || answer.status > 299)
            result.reason = "HTTP " + std::to_string(answer.status);
    }
    return answer;
}

bool ParsesAsHttp(const std::string& address, bool* parsed) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (parsed) *parsed = false;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return false;
    if (parsed) *parsed = true;
    char* scheme = nullptr;
    char* host = nullptr;
    bool ok = curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host &&
              (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
    curl_free(scheme);
    curl_free(host);
    return ok;
}

void ReportDone(uint64_t size) {
    if (t_progress) t_progress(size, size);
}

// Downloads into `path` through a temporary file, and into `copy` (when given and still
// there) as well. Steady mode asks the credentials handler when the server wants
// authentication, again and again as long as the handler says to retry. The final status is
// left in `status`, the whole result in t_lastResult.
bool DownloadFile(const std::string& address, const std::string& path, int32_t seconds,
                  StatusFilter accept, bool askCredentials, long& status,
                  std::unique_ptr<AtomicFile>* copy = nullptr) {
    HttpResult& result = t_lastResult;
    result = HttpResult();
    AtomicFile file(path);
    if (!file.Open()) {
        result.reason = "cannot write beside " + path;
        return false;
    }
    std::unique_ptr<AtomicFile> noCopy;
    FileSink sink(file, copy ? *copy : noCopy);
    Credentials server;
    Credentials proxy;
    Request request;
    request.address = address;
    request.userAgent = AppName();
    request.seconds = seconds;
    request.accept = accept;
    request.sink = &sink;
    request.progress = t_progress;
    request.abort = t_abortCheck;
    request.server = &server;
    request.proxy = &proxy;
    for (;;) {
        Answer answer = Transfer(request);
        result = answer.result;
        if (!answer.answered) return false;
        status = answer.status;
        if (askCredentials && (status == 401 || status == 407)) {
            CredentialsHandler handler;
            {
                std::lock_guard lock(g_credentialsMutex);
                handler = g_credentialsHandler;
            }
            if (!handler) return false;
            CredentialsRequest asked{address, static_cast<int>(status), answer.realm};
            Credentials& credentials = status == 407 ? proxy : server;
            credentials.Wipe();
            if (!handler(asked, credentials.user, credentials.password)) return false;
            credentials.given = true;
            continue;
        }
        if (!accept(status)) {
            if (result.reason.empty()) result.reason = "HTTP " + std::to_string(status);
            return false;
        }
        if (!file.Commit()) {
            result.reason = "cannot write " + path;
            return false;
        }
        ReportDone(file.Size());
        return true;
    }
}

}  // namespace

uint32_t HttpGetTextLimited(const std::string& address, std::string& text, int32_t seconds,
                            size_t maxBytes, HttpTextInfo* info) {
    text.clear();
    if (!IsHttpAddress(address)) {
        HttpResult refused;
        refused.reason = "not an http or https address";
        t_lastResult = refused;
        if (info) *info = refused;
        return HTTP_FAILED;
    }
    TextSink sink(text, maxBytes);
    Request request;
    request.address = address;
    request.userAgent = "HttpClient";
    request.seconds = seconds;
    request.sink = &sink;
    request.abort = t_abortCheck;
    Answer answer = Transfer(request);
    if (sink.Overflowed()) {
        // The server did answer: the caller may want to tell this from a network fault.
        answer.result.tooLarge = true;
        answer.result.reason =
            "the answer is larger than " + std::to_string(maxBytes >> 20) + " MB";
    }
    t_lastResult = answer.result;
    if (info) *info = answer.result;
    // A cut or oversized answer is no answer: a half text must not pass for a whole one.
    if (!answer.answered) {
        text.clear();
        return HTTP_FAILED;
    }
    if (!IsSuccess(answer.status))
        text.clear();
    else if (!text.empty() && text.back() != '\n')
        text += '\n';
    return 0;
}

uint32_t HttpGetText(const std::string& address, std::string& text, int32_t seconds,
                     HttpTextInfo* info) {
    return HttpGetTextLimited(address, text, seconds, HTTP_TEXT_LIMIT, info);
}

uint32_t DownloadCached(std::string address, const std::string& path, int32_t /*seconds*/) {
    if (!IsHttpAddress(address)) return HTTP_FAILED;
    DownloadCache& cache = DownloadCache::Instance();
    uint64_t size = 0;
    if (cache.Fetch(address, path, &size)) {
        ReportDone(size);
        return 0;
    }
    long status = 0;
    std::unique_ptr<AtomicFile> entry = cache.StartEntry(address);
    if (!DownloadFile(address, path, kCacheModeSeconds, IsSuccess, false, status, &entry))
        return HTTP_FAILED;
    if (entry) cache.Keep(address, *entry);
    return 0;
}

uint32_t DownloadSteady(std::string address, const std::string& path, int32_t seconds) {
    bool parsed = false;
    if (!ParsesAsHttp(address, &parsed)) {
        if (parsed) return HTTP_FAILED;  // a whole address, but not http or https
        address = "http://" + address;
        if (!IsHttpAddress(address)) return HTTP_FAILED;
    }
    long status = 0;
    return DownloadFile(address, path, seconds, IsOk, true, status) ? 0 : HTTP_FAILED;
}

uint32_t DownloadOpenUrl(std::string address, const std::string& path, int32_t seconds) {
    if (!IsHttpAddress(address)) return HTTP_FAILED;
    long status = 0;
    if (!DownloadFile(address, path, seconds, IsSuccess, false, status)) return HTTP_FAILED;
    return static_cast<uint32_t>(status);
}

void SetCredentialsHandler(CredentialsHandler handler) {
    std::lock_guard lock(g_credentialsMutex);
    g_credentialsHandler = std::move(handler);
}

void SetDownloadCacheDir(const std::string& dir, uint64_t maxBytes) {
    DownloadCache::Instance().Configure(dir, maxBytes);
}

std::string DownloadCacheDir() { return DownloadCache::Instance().Dir(); }

void FlushDownloadCache() { DownloadCache::Instance().WaitIdle(); }

void CancelTransfers() { g_cancelled = true; }

void AllowTransfers() { g_cancelled = false; }

bool TransfersCancelled() { return g_cancelled; }

void SetThreadDownloadProgress(DownloadProgress progress) { t_progress = std::move(progress); }

void SetThreadTransferAbort(TransferAbortCheck check) { t_abortCheck = std::move(check); }

std::function<void()> TransferThreadStart(TransferAbortCheck check) {
    return [check = std::move(check)] { SetThreadTransferAbort(check); };
}

TransferAbortCheck ThreadTransferAbort() { return t_abortCheck; }

const HttpResult& LastHttpResult() { return t_lastResult; }

void ResetLastHttpResult() { t_lastResult = HttpResult(); }

bool IsRetryable(const HttpResult& result) {
    if (result.status == 429 || (result.status >= 500 && result.status <= 599)) return true;
    // A connection lost in mid-body is the same fault as one lost before the status line,
    // unless that status already refused the request.
    if (result.status != 0 && !IsSuccess(result.status)) return false;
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

void PauseUnless(std::chrono::milliseconds pause, const std::function<bool()>& stop) {
    const auto end = std::chrono::steady_clock::now() + pause;
    while (!g_cancelled && !(stop && stop())) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0)) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
}

std::chrono::milliseconds RetryPause(const HttpResult& result, int attempt) {
    if (result.retryAfterSeconds >= 0) return std::chrono::seconds(result.retryAfterSeconds);
    return std::chrono::seconds(attempt <= 1 ? 1 : 3);
}

bool IsHttpAddress(const std::string& address) { return ParsesAsHttp(address, nullptr); }
