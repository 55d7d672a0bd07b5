#include "site/Http.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

#include "site/DownloadCache.h"

namespace {

// Cache mode takes no time-out from its caller, yet a stalled server must not hold a
// transfer for ever: this stands for the cached download service's own default.
constexpr int32_t kCacheModeSeconds = 60;
// libcurl's default of 16 KiB costs a big picture a callback and a write per 16 KiB; about
// 100 KiB brings a 5 MB picture level with the command-line peers.
constexpr size_t kPictureReceiveBuffer = 100 * 1024;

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

HttpResult Refused(const std::string& reason) {
    HttpResult result;
    result.reason = reason;
    return result;
}

// One download on a loop of its own: HTTP_FAILED, or 0 (the status for the direct mode).
uint32_t DownloadAlone(DownloadMode mode, std::string address, const std::string& path,
                       int32_t seconds, DownloadCache* cache = nullptr) {
    TransferLoop loop;
    DownloadHooks hooks;
    hooks.cache = cache;
    const HttpResult result =
        RunDownload(loop, mode, std::move(address), path, seconds, std::move(hooks));
    if (!result.ok) return HTTP_FAILED;
    return mode == DownloadMode::Direct ? static_cast<uint32_t>(result.status) : 0;
}

}  // namespace

HttpRequest TextRequest(const std::string& address, std::string& text, int32_t seconds,
                        size_t maxBytes) {
    HttpRequest request;
    request.address = address;
    request.userAgent = "HttpClient";
    request.seconds = seconds;
    request.text = &text;
    request.textLimit = maxBytes;
    return request;
}

uint32_t TakeTextAnswer(const HttpResult& result, std::string& text) {
    // A cut or oversized answer is no answer: a half text must not pass for a whole one.
    // The memory of a failed answer goes with it (clear() would keep it).
    if (!result.answered) {
        std::string().swap(text);
        return HTTP_FAILED;
    }
    if (!result.ok)
        std::string().swap(text);
    else if (!text.empty() && text.back() != '\n')
        text += '\n';
    return 0;
}

uint32_t HttpGetTextLimited(const std::string& address, std::string& text, int32_t seconds,
                            size_t maxBytes, HttpTextInfo* info, TransferLoop* loop) {
    text.clear();
    HttpResult result;
    if (!IsHttpAddress(address)) {
        result = Refused("not an http or https address");
    } else if (loop) {
        result = loop->Run(TextRequest(address, text, seconds, maxBytes));
    } else {
        TransferLoop own;
        result = own.Run(TextRequest(address, text, seconds, maxBytes));
    }
    if (info) *info = result;
    return TakeTextAnswer(result, text);
}

uint32_t HttpGetText(const std::string& address, std::string& text, int32_t seconds,
                     HttpTextInfo* info, TransferLoop* loop) {
    return HttpGetTextLimited(address, text, seconds, HTTP_TEXT_LIMIT, info, loop);
}

DownloadMode DownloadModeForStyle(int32_t downstyle) {
    switch (downstyle) {
        case 0:
            return DownloadMode::Cached;
        case 1:
            return DownloadMode::Steady;
        default:
            return DownloadMode::Direct;
    }
}

void StartDownload(TransferLoop& loop, DownloadMode mode, std::string address,
                   const std::string& path, int32_t seconds, DownloadHooks hooks,
                   TransferLoop::Done done) {
    if (mode == DownloadMode::Steady) {
        bool parsed = false;
        // A bare host and path, as a user may type it, is taken as http.
        if (!ParsesAsHttp(address, &parsed) && !parsed) address = "http://" + address;
    }
    if (!IsHttpAddress(address)) {
        loop.Post(Refused("not an http or https address"), std::move(done));
        return;
    }
    HttpRequest request;
    request.address = address;
    request.file = path;
    request.seconds = seconds;
    request.tries = hooks.tries;
    request.progress = std::move(hooks.progress);
    request.abort = std::move(hooks.abort);
    request.receiveBuffer = kPictureReceiveBuffer;
    if (mode == DownloadMode::Steady) {
        request.accept = HttpRequest::Accept::Only200;
        request.credentials = std::move(hooks.credentials);
    }
    if (mode != DownloadMode::Cached) {
        loop.Start(std::move(request), std::move(done));
        return;
    }

    DownloadCache* cache = hooks.cache;
    uint64_t size = 0;
    if (cache && cache->Fetch(address, path, &size)) {
        HttpResult hit;
        hit.answered = hit.ok = true;
        hit.status = 200;
        hit.bytes = size;
        if (request.progress) request.progress(size, size);
        loop.Post(std::move(hit), std::move(done));
        return;
    }
    request.seconds = kCacheModeSeconds;
    loop.Start(std::move(request), [cache, address, path, rewrites = hooks.rewritesFile,
                                    done = std::move(done)](HttpResult result) {
        // Only a picture saved whole: a 206 or a cut answer never reaches the cache. The
        // cache's thread makes the entry from the saved file, beside the next downloads.
        if (cache && result.ok) {
            if (rewrites)
                cache->Store(address, path);
            else
                cache->StoreSaved(address, path, result.bytes);
        }
        done(std::move(result));
    });
}

HttpResult RunDownload(TransferLoop& loop, DownloadMode mode, std::string address,
                       const std::string& path, int32_t seconds, DownloadHooks hooks) {
    return loop.RunToEnd([&](TransferLoop::Done done) {
        StartDownload(loop, mode, std::move(address), path, seconds, std::move(hooks),
                      std::move(done));
    });
}

uint32_t DownloadCached(DownloadCache& cache, std::string address, const std::string& path,
                        int32_t seconds) {
    return DownloadAlone(DownloadMode::Cached, std::move(address), path, seconds, &cache);
}

uint32_t DownloadSteady(std::string address, const std::string& path, int32_t seconds) {
    return DownloadAlone(DownloadMode::Steady, std::move(address), path, seconds);
}

uint32_t DownloadOpenUrl(std::string address, const std::string& path, int32_t seconds) {
    return DownloadAlone(DownloadMode::Direct, std::move(address), path, seconds);
}

void PauseUnless(std::chrono::milliseconds pause, const std::function<bool()>& stop) {
    const auto end = std::chrono::steady_clock::now() + pause;
    while (!(stop && stop())) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0)) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
}

bool IsHttpAddress(const std::string& address) { return ParsesAsHttp(address, nullptr); }
