#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "site/RateLimit.h"

// How a transfer ended, the same for every transfer of the system.
struct HttpResult {
    long status = 0;              // the last answer's HTTP status; 0 when none came
    int curlCode = 0;             // libcurl's CURLcode, 0 when the exchange itself went through
    std::string reason;           // readable; empty for a success
    long retryAfterSeconds = -1;  // the answer's Retry-After, at most 30; -1 when none
    bool tooLarge = false;        // a text answer went past its caller's limit
    bool answered = false;        // a complete answer arrived, whatever its status
    bool ok = false;              // an accepted answer, stored whole where it was to go
    // The exchange went through yet left no whole answer: its headers never ended, or a
    // file's body was empty or shorter than its Content-Length. Asked again as a cut body is.
    bool incomplete = false;
    bool timedOut = false;  // ended by the stall rule or a time-out, not by an answer
    uint64_t bytes = 0;     // the body's bytes as stored
};

// A progress report: bytes received so far and the announced total (0 when unknown).
using DownloadProgress = std::function<void(uint64_t received, uint64_t total)>;
// True when the transfer is to end now; asked often, so it must be cheap.
using TransferAbortCheck = std::function<bool()>;

// Asked when the server answers 401 or 407. Fill in user and password and return true to
// send the request again; false fails the download.
struct CredentialsRequest {
    std::string address;
    int status = 0;  // 401 or 407
    std::string realm;
};
using CredentialsHandler = std::function<bool(const CredentialsRequest& request, std::string& user,
                                              std::string& password)>;

// A user name and password, wiped when dropped or replaced so that the password does not
// linger in freed memory. They go to libcurl only, never into a log or a file.
struct Credentials {
    std::string user;
    std::string password;
    bool given = false;

    Credentials() = default;
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
    ~Credentials();
    void Wipe();
};

// A step on the way to an answer, for a caller that shows each one (the update's download
// dialog).
struct TransferEvent {
    enum class Kind { Resolving, Connecting, Connected, Redirecting, Answer };
    Kind kind = Kind::Answer;
    // Resolving: the host; Connecting and Connected: the numeric address; Redirecting: the
    // absolute address the answer points to.
    std::string detail;
    long status = 0;      // Answer: its status, once its headers are in
    int64_t length = -1;  // Answer: the body length it announced; -1 when none
};
using TransferEvents = std::function<void(const TransferEvent& event)>;

// One GET. The body goes into `text` (a caller's string that outlives the request), into
// a caller's `sink`, or into the file `file`, written beside it and put in its place only
// when whole, so that a failure leaves the file as it was.
struct HttpRequest {
    enum class Accept { AnySuccess, Only200 };

    std::string address;
    std::string userAgent;  // empty: the program's name
    // The stall rule's T in seconds (see kStallSpanFactor); 0 for no limit.
    int32_t seconds = 0;
    Accept accept = Accept::AnySuccess;
    // A 206 answers a request for a range, and none is asked: by default it is a failure,
    // since its body is a piece of the resource only.
    bool acceptPartial = false;
    std::string* text = nullptr;
    size_t textLimit = 0;
    // Each piece of the accepted answer's body, in order; false fails the transfer. A
    // caller that keeps the body itself cannot take it twice, so such a request is not
    // retried.
    std::function<bool(const char* data, size_t size)> sink;
    std::string file;
    // How often the address is asked in all while its answers are worth asking again
    // (IsRetryable), with RetryPause between.
    int tries = 1;
    DownloadProgress progress;
    TransferAbortCheck abort;
    CredentialsHandler credentials;  // empty: a 401 or 407 is the answer
    // Sent from the first request on when `user` is not empty; Start takes them over and
    // wipes these copies.
    std::string user;
    std::string password;
    std::vector<std::string> headers;  // extra request header lines, "Name: value"
    size_t receiveBuffer = 0;          // bytes; 0 for libcurl's default
    // The steps to each answer. The sockets of a request that reports them are opened so
    // that programs started later (the updater) do not inherit them.
    TransferEvents events;
};

// True for a status that `request` accepts as its answer.
bool IsAcceptedStatus(const HttpRequest& request, long status);

// "HTTP 404 Not Found": the reason a refused answer gives, with the status's standard
// phrase where it has one.
std::string HttpStatusReason(long status);

// A connection error (before or after the status line: refused, reset, a body cut short),
// a 5xx or a 429: worth asking again. A stalled or timed-out transfer is not, since its
// time-out is the user's limit, nor one whose answer was a definite refusal (a 4xx).
bool IsRetryable(const HttpResult& result);
// How often one address is asked in all when its answers are worth asking again.
constexpr int kTransferTries = 3;
// The wait before the try after `attempt` (1 for the first): the answer's Retry-After when
// it gave one, else 1 and then 3 seconds.
std::chrono::milliseconds RetryPause(const HttpResult& result, int attempt);

// The stall rule of every transfer given a time-out of T seconds: it ends when no byte has
// arrived for T seconds, or when over a span of kStallSpanFactor × T seconds it received
// less than kStallFloorBytesPerSecond on average. A picture whole before the first span
// ends may come at any pace without a gap of T seconds; one still arriving then must have
// kept to the floor, so a trickle on a big one ends after one span.
constexpr int kStallSpanFactor = 6;
constexpr uint64_t kStallFloorBytesPerSecond = 1024;

// The transfers of one thread: one libcurl multi handle that this thread alone drives, in
// the shape of libcurl's ten-at-a-time example. Start adds a request; Step drives every
// transfer for a while and calls the `done` of those that ended, on this thread, in the
// order they ended. Requests wait for their retries inside the loop, so a caller sees one
// result per request. Connections live in the multi handle and are kept alive between
// requests of the loop. A loop given a cancel flag (RunControl's) ends every transfer as
// failed while the flag is set, and fails every later one at once.
class TransferLoop {
public:
    using Done = std::function<void(HttpResult result)>;
    static constexpr long kMaxConnectionsPerHost = 16;

    explicit TransferLoop(const std::atomic<bool>* cancelled = nullptr);
    ~TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    void Start(HttpRequest request, Done done);
    // A result known without a transfer (a cache hit, a refused address), handed to `done`
    // at the next Step like any other, so that callers see one order of events.
    void Post(HttpResult result, Done done);
    // Drives the transfers, waiting at most `wait` for something to happen, and calls the
    // `done` of every request that ended. Returns at once when nothing is under way.
    void Step(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));
    // Requests started and not yet handed to their `done`.
    size_t Active() const { return m_active; }

    // A request run to its end, with the loop's other transfers going on meanwhile.
    HttpResult Run(HttpRequest request);
    // The same for whatever `start` starts on this loop with the `done` it is given.
    HttpResult RunToEnd(const std::function<void(Done)>& start);

    // How often a request that is worth asking again is asked again at most, for every such
    // request of the loop (the run's --retries); unset: as each request says.
    std::optional<int> m_retries;
    // The run's limit on the bytes received a second (not owned; null: none). While it is
    // in debt no transfer of the loop reads, and the stall rule counts none of that time.
    RateLimit* m_rateLimit = nullptr;

    // Injectable for tests: the wait before a retry, made on the calling thread instead of
    // leaving the other transfers running meanwhile.
    std::function<void(std::chrono::milliseconds)> m_retryPause;

private:
    struct Transfer;

    void Launch(Transfer& transfer);
    void Finish(Transfer& transfer, CURLcode code);
    // Drops the transfer's file (without a commit, its temporary file goes) and keeps its
    // gathering buffer for the next file.
    void EndFile(Transfer& transfer);
    void TakeFinished();
    void WakeWaiting();
    // Holds the transfers while the rate limit is in debt, for at most `wait`; true when
    // it held them.
    bool HoldForRate(std::chrono::milliseconds wait);

    bool Cancelled() const { return m_cancelled && *m_cancelled; }

    const std::atomic<bool>* m_cancelled;
    CURLM* m_multi = nullptr;
    // The loop's TLS sessions, so that a new connection to a host resumes one instead of a
    // whole handshake; only this loop's thread uses it, so it takes no locks.
    CURLSH* m_share = nullptr;
    std::vector<std::unique_ptr<Transfer>> m_running;
    std::vector<std::unique_ptr<Transfer>> m_waiting;  // for a retry's time
    std::deque<std::pair<HttpResult, Done>> m_ready;
    std::vector<CURL*> m_spareHandles;
    // Kept rather than freed, like the handles: a new buffer for every small picture cost
    // two calls of the system's allocator (the heap grown, then given back).
    std::vector<std::string> m_spareBuffers;
    size_t m_active = 0;
};

// True for a redirect from an https address to a plain http one: never followed.
bool IsDowngrade(const std::string& from, const std::string& to);

// The options every transfer of the system sets the same way: the address, only http and
// https also after redirects (only https after an https address), at most ten redirects, the user
// agent and no signals. A new transfer does not wait to learn whether a connection can multiplex:
// on an HTTP/1.1 server that would hold every transfer of a run behind the first answer. (A
// TransferLoop's https transfers do wait: there the TLS handshake tells, long before an answer.)
void SetCommonOptions(CURL* handle, const std::string& address, const std::string& userAgent);

// Runs requests at most `jobs` at a time on `loop` and hands their results to `take` in
// index order, each as soon as it and all before it have ended. `start(i, done)` starts
// request i on `loop` with `done` as its end (a request, a download, a posted result), or
// returns false to start none from i on; `take(i, result)` returns false to start no
// further request (those under way still end, and are not handed over).
void FetchInOrder(TransferLoop& loop, int jobs,
                  const std::function<bool(int, TransferLoop::Done)>& start,
                  const std::function<bool(int, HttpResult&)>& take);
