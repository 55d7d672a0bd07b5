#include "update/FileTransfer.h"

#include <curl/curl.h>
#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "site/TransferLoop.h"

namespace {

constexpr size_t kBlockBytes = 1024;

using CurlUrlPtr = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return {};
    std::string text = value;
    curl_free(value);
    return text;
}

bool ParseAddress(const std::string& address, std::string& server, std::string& object,
                  uint16_t& port) {
    CurlUrlPtr url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return false;
    server = UrlPart(url.get(), CURLUPART_HOST);
    if (server.empty()) return false;
    object = UrlPart(url.get(), CURLUPART_PATH);
    const std::string query = UrlPart(url.get(), CURLUPART_QUERY);
    if (!query.empty()) object += "?" + query;
    port = static_cast<uint16_t>(
        std::atoi(UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str()));
    return true;
}

uint32_t SteadyTickMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// The state of one Run, reached from the request's callbacks.
struct FileTransfer::Session {
    FileTransfer* owner = nullptr;
    const Events* events = nullptr;
    bool begun = false;      // a 200 answer's body is being taken
    bool resolving = false;  // a name lookup ran for the coming connection
    int writeError = 0;      // errno of a failed file write
    uint64_t received = 0;
    TransferProgress progress;

    void Status(TransferTextId id, std::string value = {}) {
        if (events->status) events->status({id, std::move(value)});
    }
    uint32_t Tick() const { return events->tickMs ? events->tickMs() : SteadyTickMs(); }

    // `length` is -1 when the answer announced none.
    void Begin(int64_t length) {
        begun = true;
        Status(IDS_GETTING_FILE_INFO);
        const bool known = length >= 0;
        if (known && events->range)
            events->range(TransferProgress::RangeFor(static_cast<uint64_t>(length)));
        Status(IDS_RETRIEVING_FILE);
        received = 0;
        progress.Start(Tick(), known, known ? static_cast<uint64_t>(length) : 0,
                       owner->DisplayName());
    }

    // One block into the file, then the progress display.
    bool WriteBlock(const char* data, size_t size) {
        errno = 0;
        if (!owner->m_file->Write(data, size)) {
            writeError = errno ? errno : EIO;
            return false;
        }
        received += size;
        TransferProgress::Update update = progress.OnBlock(received, Tick());
        if (events->progress &&
            (update.caption || update.position || update.rate || update.timeLeft))
            events->progress(update);
        return true;
    }

    // A piece of the 200 answer's body; the pages of other answers never come here.
    bool Take(const char* data, size_t bytes) {
        if (owner->m_abort) return false;
        if (!begun) Begin(-1);
        for (size_t offset = 0; offset < bytes; offset += kBlockBytes) {
            if (owner->m_abort) return false;
            if (!WriteBlock(data + offset, std::min(kBlockBytes, bytes - offset))) return false;
        }
        return true;
    }

    void On(const TransferEvent& event) {
        switch (event.kind) {
            case TransferEvent::Kind::Resolving:
                resolving = true;
                Status(IDS_RESOLVING_NAME, event.detail);
                break;
            case TransferEvent::Kind::Connecting:
                if (resolving) Status(IDS_RESOLVED_NAME, event.detail);
                resolving = false;
                Status(IDS_CONNECTING, event.detail);
                break;
            case TransferEvent::Kind::Connected:
                Status(IDS_CONNECTED, event.detail);
                break;
            case TransferEvent::Kind::Redirecting:
                Status(IDS_REDIRECTING, event.detail);
                break;
            case TransferEvent::Kind::Answer:
                if (event.status == 200 && !begun) Begin(event.length);
                break;
        }
    }
};

FileTransfer::FileTransfer() = default;

FileTransfer::~FileTransfer() { sodium_memzero(m_password.data(), m_password.size()); }

bool FileTransfer::SetAddress(const std::string& address) {
    std::string server, object;
    uint16_t port = 0;
    std::string full = address;
    if (!ParseAddress(full, server, object, port)) {
        full = "http://" + address;
        if (!ParseAddress(full, server, object, port)) return false;
    }
    m_address = full;
    m_server = server;
    m_object = object;
    m_port = port;
    return true;
}

std::string FileTransfer::DisplayName() const { return DisplayNameOf(m_object); }

void FileTransfer::SetCredentials(const std::string& user, const std::string& password) {
    m_user = user;
    m_password = password;
}

bool FileTransfer::OpenTarget(const std::string& path, int& error) {
    m_targetPath = path;
    m_file = std::make_unique<AtomicFile>(path);
    errno = 0;
    if (m_file->Open()) {
        error = 0;
        return true;
    }
    error = errno ? errno : EIO;
    m_file.reset();
    return false;
}

FileTransfer::Result FileTransfer::Finish(Outcome outcome, TransferMessage error) {
    HttpResult http = m_http;
    if (m_file) {
        errno = 0;
        // A file whose last bytes did not reach the disk is not complete.
        if (outcome == Outcome::Complete && !m_file->Commit()) {
            outcome = Outcome::Failed;
            error = {IDS_ERROR_TRANSFER, std::to_string(errno ? errno : EIO)};
            http.reason = "cannot write " + m_targetPath;
        }
        m_file.reset();  // without a commit, the temporary file goes
    }
    // The user agreed to replace the target when the transfer began, and a failed one
    // leaves no file under its name, as it always did.
    if (outcome != Outcome::Complete && !m_targetPath.empty()) fileops::Remove(m_targetPath);
    if (outcome == Outcome::Aborted) http.reason = "stopped";
    if (outcome != Outcome::Failed) error = {};
    return {outcome, std::move(error), std::move(http)};
}

FileTransfer::Result FileTransfer::Fail(TransferTextId id, long number) {
    if (id == IDS_ERROR_NO_RESPONSE || id == IDS_ERROR_BAD_STATUS)
        return Finish(Outcome::Failed, {id, {}});
    if (number == 0) number = errno ? errno : 1;
    return Finish(Outcome::Failed, {id, std::to_string(number)});
}

FileTransfer::Result FileTransfer::Run(const Events& events) {
    m_http = HttpResult();
    if (!m_file) return Fail(IDS_ERROR_TRANSFER, EBADF);
    if (m_abort) return Finish(Outcome::Aborted);

    Session session;
    session.owner = this;
    session.events = &events;

    HttpRequest request;
    request.address = m_address;
    // Only web addresses are fetched, also after redirects (the common options): a
    // descriptor cannot point the download at a local file or another protocol.
    request.accept = HttpRequest::Accept::Only200;
    // Always from the server: neither this request nor a proxy on the way may answer
    // from a cache.
    request.headers = {"Cache-Control: no-cache", "Pragma: no-cache", "Accept: */*"};
    request.receiveBuffer = kBlockBytes;
    request.sink = [&session](const char* data, size_t size) { return session.Take(data, size); };
    request.abort = [this] { return m_abort.load(); };
    request.events = [&session](const TransferEvent& event) { session.On(event); };
    if (events.credentials)
        request.credentials = [&events](const CredentialsRequest& asked, std::string& user,
                                        std::string& password) {
            return events.credentials(asked.status, user, password);
        };
    request.user = m_user;
    request.password = m_password;
    if (events.started) events.started();

    TransferLoop loop;
    m_http = loop.Run(std::move(request));
    const auto code = static_cast<CURLcode>(m_http.curlCode);
    const long status = m_http.status;

    if (m_abort) return Finish(Outcome::Aborted);
    if (session.writeError != 0) {
        m_http.reason = std::strerror(session.writeError);
        return Fail(IDS_ERROR_TRANSFER, session.writeError);
    }
    // Refused before any exchange (no transfer handle, a stop of every transfer).
    if (code == CURLE_OK && !m_http.answered) return Fail(IDS_ERROR_ROOT, 0);
    if (code != CURLE_OK) {
        if (session.begun) return Fail(IDS_ERROR_TRANSFER, code);
        if (status == 0 && (code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_GOT_NOTHING))
            return Fail(IDS_ERROR_NO_RESPONSE, 0);
        if (status != 0 && status != 200 && status != 401 && status != 407)
            return Fail(IDS_ERROR_BAD_STATUS, status);
        return Fail(IDS_ERROR_CONNECT, code);
    }
    if (status == 0) return Fail(IDS_ERROR_NO_RESPONSE, 0);
    // A 401 or 407 still standing had no new credentials: the page that came was the
    // server's refusal, and a result of OK must mean the whole file.
    if (status != 200) return Fail(IDS_ERROR_BAD_STATUS, status);
    if (!session.begun) session.Begin(-1);
    return Finish(Outcome::Complete);
}
