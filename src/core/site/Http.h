#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "site/TransferLoop.h"

class DownloadCache;

// The system's own HTTP layer on libcurl, on top of TransferLoop: the picture downloads of
// the three modes as requests on a caller's loop, and "run this one to its end" wrappers
// for one-off fetches, each on a loop of its own unless the caller passes one.

constexpr uint32_t HTTP_FAILED = 0x80000000u;

using HttpTextInfo = HttpResult;

// Fetches an address into text (body lines joined by "\n", a final "\n" added when the
// body lacks one). 0 when the server answered, whatever its status (a non-2xx status
// leaves the text empty); HTTP_FAILED when no answer was obtained. `tries` asks again an
// answer worth asking again (IsRetryable), as a picture is.
uint32_t HttpGetText(const std::string& address, std::string& text, int32_t seconds,
                     HttpTextInfo* info = nullptr, TransferLoop* loop = nullptr);

// A text answer longer than this is no answer (HTTP_FAILED): a server cannot make the
// process hold an unbounded text. HttpGetTextLimited is the same fetch with another limit.
constexpr size_t HTTP_TEXT_LIMIT = size_t{64} << 20;
uint32_t HttpGetTextLimited(const std::string& address, std::string& text, int32_t seconds,
                            size_t maxBytes, HttpTextInfo* info = nullptr,
                            TransferLoop* loop = nullptr);
// The request behind HttpGetText, for callers that run several on one loop.
HttpRequest TextRequest(const std::string& address, std::string& text, int32_t seconds,
                        size_t maxBytes = HTTP_TEXT_LIMIT);
// What HttpGetText does with an ended text request's result and text.
uint32_t TakeTextAnswer(const HttpResult& result, std::string& text);

// The three download modes ("downstyle" 0, 1 and 2). Each writes the body to a temporary
// file beside `path` and renames it over `path` only when the body is complete, so a
// failure leaves `path` as it was. Cache mode keeps a bounded disk cache of the pictures
// and takes no time-out from its caller, yet gives up on a server that sends nothing for
// 60 seconds; steady mode takes only a 200 and asks the credentials handler for 401 and
// 407; direct mode takes any 2xx but a 206.
enum class DownloadMode { Cached, Steady, Direct };
DownloadMode DownloadModeForStyle(int32_t downstyle);

// What a caller adds to a picture's download.
struct DownloadHooks {
    DownloadProgress progress;
    TransferAbortCheck abort;
    int tries = 1;
    // The caller rewrites the saved file as soon as `done` has it (the window's previews
    // become thumbnails in place): cache mode then keeps its copy before `done`, instead of
    // leaving it to the cache's thread, which would find the file changed and keep nothing.
    bool rewritesFile = false;
    // Steady mode's answer to a 401 or 407; empty: the download fails.
    CredentialsHandler credentials;
    // Cache mode's cache; without one the picture is fetched as cache mode fetches it, and
    // nothing is kept.
    DownloadCache* cache = nullptr;
};

// Starts the download of `address` into `path` on `loop`; `done` gets its result (ok for
// a picture saved whole) on the loop's thread.
void StartDownload(TransferLoop& loop, DownloadMode mode, std::string address,
                   const std::string& path, int32_t seconds, DownloadHooks hooks,
                   TransferLoop::Done done);

// One download run to its end on `loop`, the loop's other transfers going on meanwhile.
HttpResult RunDownload(TransferLoop& loop, DownloadMode mode, std::string address,
                       const std::string& path, int32_t seconds, DownloadHooks hooks = {});

// One download run to its end on a loop of its own. Results: HTTP_FAILED or a success
// value (0, or the status code for the direct mode).
using PictureDownloader =
    std::function<uint32_t(std::string address, const std::string& path, int32_t seconds)>;
uint32_t DownloadCached(DownloadCache& cache, std::string address, const std::string& path,
                        int32_t seconds);
uint32_t DownloadSteady(std::string address, const std::string& path, int32_t seconds);
uint32_t DownloadOpenUrl(std::string address, const std::string& path, int32_t seconds);

// Waits `pause`, in short steps, ending early once `stop` says true, so that a long wait
// never holds a stopped run.
void PauseUnless(std::chrono::milliseconds pause, const std::function<bool()>& stop);

// Only http and https are ever fetched (also after redirects).
bool IsHttpAddress(const std::string& address);
