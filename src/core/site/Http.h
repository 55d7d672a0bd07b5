#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The system's own HTTP layer on libcurl. Every function blocks its calling thread and
// reports failure only through its result. The transfers themselves all run through one
// libcurl multi handle (TransferScheduler), which keeps the connections of every caller;
// their callbacks run on whichever waiting caller drives it at the time.

constexpr uint32_t HTTP_FAILED = 0x80000000u;

// How a transfer ended, the same for every transfer of the system; a text fetch gives it
// for messages that say why no text came.
struct HttpResult {
    long status = 0;              // the last answer's HTTP status; 0 when none came
    int curlCode = 0;             // libcurl's CURLcode, 0 when the exchange itself went through
    std::string reason;           // readable; empty for a success
    long retryAfterSeconds = -1;  // the answer's Retry-After, at most 30; -1 when none
    bool tooLarge = false;        // a text answer went past its caller's limit
};
using HttpTextInfo = HttpResult;

// Fetches an address into text (body lines joined by "\n", a final "\n" added when the
// body lacks one). 0 when the server answered, whatever its status (a non-2xx status
// leaves the text empty); HTTP_FAILED when no answer was obtained.
uint32_t HttpGetText(const std::string& address, std::string& text, int32_t seconds,
                     HttpTextInfo* info = nullptr);

// A text answer longer than this is no answer (HTTP_FAILED): a server cannot make the
// process hold an unbounded text. HttpGetTextLimited is the same fetch with another limit.
constexpr size_t HTTP_TEXT_LIMIT = size_t{64} << 20;
uint32_t HttpGetTextLimited(const std::string& address, std::string& text, int32_t seconds,
                            size_t maxBytes, HttpTextInfo* info = nullptr);

// The three download modes. Each writes the body to a temporary file beside `path` and
// renames it over `path` only when the body is complete, so a failure leaves `path` as
// it was. Results: HTTP_FAILED or a success value (0, or the status code for
// DownloadOpenUrl).
using PictureDownloader = uint32_t (*)(std::string address, const std::string& path,
                                       int32_t seconds);

// Cache mode takes no time-out from its caller (`seconds` is unused), yet gives up on a
// server that sends nothing for 60 seconds.
uint32_t DownloadCached(std::string address, const std::string& path, int32_t seconds);
uint32_t DownloadSteady(std::string address, const std::string& path, int32_t seconds);
uint32_t DownloadOpenUrl(std::string address, const std::string& path, int32_t seconds);

// Asked in steady mode when the server answers 401 or 407. Fill in user and password and
// return true to send the request again; false fails the download. Without a handler
// (command line, tests) the download fails.
struct CredentialsRequest {
    std::string address;
    int status = 0;  // 401 or 407
    std::string realm;
};
using CredentialsHandler = std::function<bool(const CredentialsRequest& request, std::string& user,
                                              std::string& password)>;
void SetCredentialsHandler(CredentialsHandler handler);

// Cache mode keeps its own bounded disk cache keyed by address. The default folder is the
// program's cache folder (ProgramFiles; also when `dir` is empty) and the default limit
// 512 MiB; the least recently used entries go first.
void SetDownloadCacheDir(const std::string& dir, uint64_t maxBytes = 512ull << 20);
std::string DownloadCacheDir();
// The cache's index and eviction run beside the downloads; this waits until they have
// caught up with every store so far (the folder is then within its limit).
void FlushDownloadCache();

// Progress of the file downloads that the calling thread makes (the command line's
// progress line): bytes received so far and the announced total (0 when unknown). Called
// on the thread that drives the transfers at the time, at most about every 100 ms, and once
// more on the calling thread when a download completes. An empty function turns it off.
using DownloadProgress = std::function<void(uint64_t received, uint64_t total)>;
void SetThreadDownloadProgress(DownloadProgress progress);

// A stop that must not wait for the transfers in flight (the command line's Ctrl-C):
// every transfer under way ends as failed within about a second, its temporary file
// removed, and every later one fails at once, until AllowTransfers.
void CancelTransfers();
void AllowTransfers();
bool TransfersCancelled();

// Transfers the calling thread starts from now on end (fail) as soon as `check` returns
// true; it is called often, from the driving thread, and must be cheap and thread-safe.
using TransferAbortCheck = std::function<bool()>;
void SetThreadTransferAbort(TransferAbortCheck check);
// A start for the threads of a pool that fetch for somebody: each sets `check` as its own
// abort check, so its transfers end when the one who started them would stop.
std::function<void()> TransferThreadStart(TransferAbortCheck check);
// The calling thread's check, for threads that make transfers on its behalf.
TransferAbortCheck ThreadTransferAbort();

// The result of the calling thread's last text fetch or file download.
const HttpResult& LastHttpResult();
void ResetLastHttpResult();

// A connection error (before or after the status line: refused, reset, a body cut short),
// a 5xx or a 429: worth asking again. A stalled or timed-out transfer is not, since its
// time-out is the user's limit, nor one whose answer was a definite refusal (a 4xx).
bool IsRetryable(const HttpResult& result);
// How often one address is asked in all when its answers are worth asking again.
constexpr int kTransferTries = 3;
// The wait before the try after `attempt` (1 for the first): the answer's Retry-After when
// it gave one, else 1 and then 3 seconds.
std::chrono::milliseconds RetryPause(const HttpResult& result, int attempt);

// Waits `pause`, in short steps, ending early once `stop` says true or the transfers are
// cancelled, so that a long Retry-After never holds a stopped run.
void PauseUnless(std::chrono::milliseconds pause, const std::function<bool()>& stop);

// The stall rule of every transfer given a time-out of T seconds: it ends when no byte has
// arrived for T seconds, or when over a span of kStallSpanFactor × T seconds it received
// less than kStallFloorBytesPerSecond on average. A picture small enough to arrive within
// the span at that floor thus only has to keep sending something every T seconds, while a
// trickle on a big one ends after one span.
constexpr int kStallSpanFactor = 6;
constexpr uint64_t kStallFloorBytesPerSecond = 1024;

// Only http and https are ever fetched (also after redirects).
bool IsHttpAddress(const std::string& address);
