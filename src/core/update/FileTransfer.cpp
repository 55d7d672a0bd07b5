#include "update/FileTransfer.h"

#include <curl/curl.h>
#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/AppDir.h"
#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/Sockets.h"
#include "site/TransferLoop.h"
#include "update/TransferText.h"

namespace {

constexpr size_t kBlockBytes = 1024;

using CurlPtr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlUrlPtr = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
using CurlListPtr = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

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

uint32_t SteadyTickMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// The state of one Run, reached from libcurl's callbacks.
struct FileTransfer::Session {
    FileTransfer* owner = nullptr;
    const Events* events = nullptr;
    CURL* handle = nullptr;
    bool begun = false;      // a 200 answer's body is being taken
    bool badStatus = false;  // an answer other than 200, 401, 407 was refused
    bool resolving = false;  // a name lookup ran for the coming connection
    int writeError = 0;      // errno of a failed file write
    uint64_t received = 0;
    TransferProgress progress;

    void Status(int id, const std::string& arg) {
        if (events->status) events->status(FormatText(id, {arg}));
    }
    uint32_t Tick() const { return events->tickMs ? events->tickMs() : SteadyTickMs(); }

    void Begin() {
        begun = true;
        Status(IDS_GETTING_FILE_INFO, {});
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        const bool known = length >= 0;
        if (known && events->range)
            events->range(TransferProgress::RangeFor(static_cast<uint64_t>(length)));
        Status(IDS_RETRIEVING_FILE, {});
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

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Session*>(user);
        const size_t bytes = size * count;
        if (self->owner->m_abort) return 0;
        long status = 0;
        curl_easy_getinfo(self->handle, CURLINFO_RESPONSE_CODE, &status);
        // The page that comes with a demand for credentials is read past, not stored.
        if (status == 401 || status == 407) return bytes;
        if (status != 200) {
            self->badStatus = true;
            return 0;
        }
        if (!self->begun) self->Begin();
        for (size_t offset = 0; offset < bytes; offset += kBlockBytes) {
            if (self->owner->m_abort) return 0;
            if (!self->WriteBlock(data + offset, std::min(kBlockBytes, bytes - offset))) return 0;
        }
        return bytes;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Session*>(user);
        const size_t bytes = size * count;
        const bool endOfHeaders =
            (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');
        if (!endOfHeaders) return bytes;
        long status = 0;
        curl_easy_getinfo(self->handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400) {
            const std::string target = RedirectTarget(self->handle);
            if (!target.empty()) self->Status(IDS_REDIRECTING, target);
        } else if (status == 200 && !self->begun) {
            self->Begin();
        }
        return bytes;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Session*>(user)->owner->m_abort ? 1 : 0;
    }

    static int OnResolverStart(void*, void*, void* user) {
        auto* self = static_cast<Session*>(user);
        char* address = nullptr;
        curl_easy_getinfo(self->handle, CURLINFO_EFFECTIVE_URL, &address);
        self->resolving = true;
        self->Status(IDS_RESOLVING_NAME, HostOf(address));
        return 0;
    }

    static curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
        auto* self = static_cast<Session*>(user);
        const std::string text = AddressText(*address);
        if (self->resolving) self->Status(IDS_RESOLVED_NAME, text);
        self->resolving = false;
        self->Status(IDS_CONNECTING, text);
        return OpenPrivateSocket(*address);
    }

    static int OnConnected(void* user, char* primaryIp, char*, int, int) {
        static_cast<Session*>(user)->Status(IDS_CONNECTED, primaryIp ? primaryIp : "");
        return CURL_PREREQFUNC_OK;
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

FileTransfer::Result FileTransfer::Finish(Outcome outcome, std::string errorText) {
    if (m_file) {
        errno = 0;
        // A file whose last bytes did not reach the disk is not complete.
        if (outcome == Outcome::Complete && !m_file->Commit()) {
            outcome = Outcome::Failed;
            errorText = FormatText(IDS_ERROR_TRANSFER, {std::to_string(errno ? errno : EIO)});
        }
        m_file.reset();  // without a commit, the temporary file goes
    }
    // The user agreed to replace the target when the transfer began, and a failed one
    // leaves no file under its name, as it always did.
    if (outcome != Outcome::Complete && !m_targetPath.empty()) fileops::Remove(m_targetPath);
    HttpResult http = m_http;
    if (outcome == Outcome::Failed) http.reason = errorText;
    if (outcome == Outcome::Aborted) http.reason = "stopped";
    return {outcome, std::move(errorText), std::move(http)};
}

FileTransfer::Result FileTransfer::Fail(int textId, long number) {
    if (textId == IDS_ERROR_NO_RESPONSE || textId == IDS_ERROR_BAD_STATUS)
        return Finish(Outcome::Failed, LoadTransferText(textId));
    if (number == 0) number = errno ? errno : 1;
    return Finish(Outcome::Failed, FormatText(textId, {std::to_string(number)}));
}

FileTransfer::Result FileTransfer::Run(const Events& events) {
    m_http = HttpResult();
    if (!m_file) return Fail(IDS_ERROR_TRANSFER, EBADF);
    CurlPtr curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return Fail(IDS_ERROR_ROOT, ENOMEM);
    if (m_abort) return Finish(Outcome::Aborted);

    Session session;
    session.owner = this;
    session.events = &events;
    session.handle = curl.get();
    CURL* h = curl.get();
    const std::string agent = AppName();
    // Always from the server: neither this request nor a proxy on the way may answer
    // from a cache.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Accept: */*");
    CurlListPtr headerList(headers, curl_slist_free_all);

    CURLcode setup = CURLE_OK;
    auto set = [&setup](CURLcode code) {
        if (setup == CURLE_OK) setup = code;
    };
    // Only web addresses are fetched, also after redirects: a descriptor cannot point the
    // download at a local file or another protocol.
    SetCommonOptions(h, m_address, agent);
    set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get()));
    set(curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kBlockBytes)));
    set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Session::OnBody));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &session));
    set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Session::OnHeader));
    set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &session));
    set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Session::OnProgress));
    set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &session));
    set(curl_easy_setopt(h, CURLOPT_RESOLVER_START_FUNCTION, &Session::OnResolverStart));
    set(curl_easy_setopt(h, CURLOPT_RESOLVER_START_DATA, &session));
    set(curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Session::OnOpenSocket));
    set(curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &session));
    set(curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Session::OnConnected));
    set(curl_easy_setopt(h, CURLOPT_PREREQDATA, &session));
    if (setup != CURLE_OK) return Fail(IDS_ERROR_ROOT, setup);
    if (m_abort) return Finish(Outcome::Aborted);

    Credentials server, proxy;
    if (!m_user.empty()) {
        server.user = m_user;
        server.password = m_password;
    }
    if (events.started) events.started();

    TransferLoop loop;
    for (;;) {
        if (m_abort) return Finish(Outcome::Aborted);
        if (!server.user.empty()) {
            curl_easy_setopt(h, CURLOPT_USERNAME, server.user.c_str());
            curl_easy_setopt(h, CURLOPT_PASSWORD, server.password.c_str());
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        }
        if (!proxy.user.empty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        }
        session.begun = session.badStatus = false;
        session.writeError = 0;
        const CURLcode code = loop.Perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        m_http.status = status;
        m_http.curlCode = code;

        if (m_abort) return Finish(Outcome::Aborted);
        if (session.writeError != 0) return Fail(IDS_ERROR_TRANSFER, session.writeError);
        if (session.badStatus) return Fail(IDS_ERROR_BAD_STATUS, status);
        if (code != CURLE_OK) {
            if (session.begun) return Fail(IDS_ERROR_TRANSFER, code);
            if (status == 0 && (code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_GOT_NOTHING))
                return Fail(IDS_ERROR_NO_RESPONSE, 0);
            if (status != 0 && status != 200 && status != 401 && status != 407)
                return Fail(IDS_ERROR_BAD_STATUS, status);
            return Fail(IDS_ERROR_CONNECT, code);
        }
        if (status == 0) return Fail(IDS_ERROR_NO_RESPONSE, 0);
        if (status == 401 || status == 407) {
            Credentials& asked = status == 407 ? proxy : server;
            asked.Wipe();
            if (events.credentials &&
                events.credentials(static_cast<int>(status), asked.user, asked.password))
                continue;
            // Without new credentials there is no file: the page that came was the
            // server's refusal, and a result of OK must mean the whole file.
            return Fail(IDS_ERROR_BAD_STATUS, status);
        }
        if (status != 200) return Fail(IDS_ERROR_BAD_STATUS, status);
        if (!session.begun) session.Begin();
        return Finish(Outcome::Complete);
    }
}
