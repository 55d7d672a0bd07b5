// SiteSim for the Windows tests under Wine: the simulator itself runs in the Linux
// `veyka-site-sim --control` (SimControl), which lends one to every connection. The host
// and port of that program come from VEYKA_SIM_CONTROL, or from the file that
// VEYKA_SIM_CONTROL_FILE names (where the tests' fixture writes them).

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "SimWire.h"
#include "SiteSim.h"
#include "platform/windows/WideText.h"

namespace {

// The variable wins over the file, and an empty variable counts as unset. Of the file just the
// first line is read; a file that cannot be opened gives an empty address, which Connect reports
// as no simulator.
std::string ControlAddress() {
    if (const char* address = std::getenv("VEYKA_SIM_CONTROL"); address && *address) return address;
    std::string address;
    if (const char* file = std::getenv("VEYKA_SIM_CONTROL_FILE"); file && *file) {
        std::ifstream in(file);
        std::getline(in, address);
    }
    return address;
}

// The Linux name of a file for the simulator to read: Wine knows how its drives map onto
// the Linux tree. Elsewhere the name stays as it is.
std::string ForSimulator(const std::string& path) {
    if (path.empty()) return path;
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Looked up once per process. Wine's kernel32 exports this function and that of Windows does
    // not, so a null pointer means there is nothing to translate.
    static const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return path;
    char* unixName = toUnix(Utf8ToUtf16(path).c_str());
    if (!unixName) return path;
    std::string out = unixName;
    // Wine allocates the name on the process heap and leaves freeing it to the caller, hence the
    // copy into `out` first.
    HeapFree(GetProcessHeap(), 0, unixName);
    return out;
}

// Works on its own copy of the account, so the caller's paths stay as they were. Pictures without
// a file keep their empty path, since ForSimulator hands that back unchanged.
SimAccount WithSimulatorFiles(SimAccount account) {
    for (SimAlbum& album : account.albums) {
        for (SimPicture& pic : album.pictures) {
            pic.smallFile = ForSimulator(pic.smallFile);
            pic.bigFile = ForSimulator(pic.bigFile);
        }
    }
    return account;
}

}  // namespace

// The client end of one control connection. The methods of SiteSim build a request with Op and
// pass it to Call, which sends one line of JSON and waits for one line back. It also listens to
// the local fault switches and forwards their changes the same way.
struct SiteSim::Impl : SimFaultListener {
    SOCKET socket = INVALID_SOCKET;
    std::mutex mutex;  // one request and its answer at a time
    // Received bytes not yet used up as an answer; they carry over to the next Call.
    std::string buffer;
    SimFaults faults;
    // Kept from the last Start, so that Port and HostPort need no round trip.
    int port = 0;

    // Winsock has to be started before Connect makes a socket. The listener comes last, so that
    // fault changes are forwarded once the connection attempt is over.
    Impl() {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        Connect();
        faults.SetListener(this);
    }

    ~Impl() override {
        // Detached first, so that no change of a switch is sent through a socket that is being
        // closed.
        faults.SetListener(nullptr);
        if (socket != INVALID_SOCKET) closesocket(socket);
        WSACleanup();
    }

    void Connect() {
        const std::string address = ControlAddress();
        const size_t colon = address.rfind(':');
        // The socket stays invalid on this and the other failures here. Call then returns null,
        // which SiteSim::Start turns into port 0, and that is where a test sees it.
        if (colon == std::string::npos) {
            std::fprintf(stderr, "SiteSim: no simulator to drive (VEYKA_SIM_CONTROL unset)\n");
            return;
        }
        addrinfo hints{};
        // SimControl listens on the IPv4 loopback address, so other families are of no use.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints,
                        &found) != 0)
            return;
        socket = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        if (socket != INVALID_SOCKET &&
            ::connect(socket, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
            closesocket(socket);
            socket = INVALID_SOCKET;
        }
        freeaddrinfo(found);
        if (socket == INVALID_SOCKET) {
            std::fprintf(stderr, "SiteSim: cannot reach the simulator at %s\n", address.c_str());
            return;
        }
        // A request is a short line whose answer is awaited at once. With Nagle's algorithm on,
        // its last piece could be held back until the other side acknowledges the one before.
        const BOOL on = TRUE;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    }

    // Sends one request and waits for its answer; a null value when the line broke.
    Json::Value Call(Json::Value request) {
        // Held from the first byte sent to the answer's last. Answers carry no number and belong
        // to their request by order alone, so two threads in between each other could take the
        // wrong one.
        std::lock_guard lock(mutex);
        if (socket == INVALID_SOCKET) return {};
        const std::string line = simwire::Line(request) + "\n";
        // send may accept just a part of the line; a request with picture bodies can be long.
        for (size_t sent = 0; sent < line.size();) {
            const int n = send(socket, line.data() + sent, static_cast<int>(line.size() - sent), 0);
            if (n <= 0) return Broken();
            sent += static_cast<size_t>(n);
        }
        char chunk[4096];
        size_t end;
        // One recv may bring part of an answer, so the pieces are gathered until the newline that
        // SimControl puts after its reply.
        while ((end = buffer.find('\n')) == std::string::npos) {
            const int n = recv(socket, chunk, sizeof chunk, 0);
            if (n <= 0) return Broken();
            buffer.append(chunk, static_cast<size_t>(n));
        }
        Json::Value reply;
        const bool parsed = simwire::Parse(buffer.substr(0, end), reply);
        // The newline goes too; otherwise the next Call would find it at once and read an empty
        // answer.
        buffer.erase(0, end + 1);
        // A refusal is printed but the reply is still returned, so a caller that ignores the
        // result leaves a trace in the test's output.
        if (!parsed || !reply["ok"].asBool())
            std::fprintf(stderr, "SiteSim: %s failed: %s\n", request["op"].asString().c_str(),
                         reply["error"].asString().c_str());
        return reply;
    }

    // Under the lock.
    Json::Value Broken() {
        std::fprintf(stderr, "SiteSim: the line to the simulator broke\n");
        // Nothing reconnects. With the socket invalid, later calls return null at once instead of
        // sending into a dead connection.
        closesocket(socket);
        socket = INVALID_SOCKET;
        return {};
    }

    // The name has to match one of the strings that Apply in SimControl.cpp compares; an unlisted
    // one is answered with "unknown op".
    static Json::Value Op(const char* name) {
        Json::Value request;
        request["op"] = name;
        return request;
    }

    // Waits for the simulator's answer, so the switch is set over there when this returns.
    void SwitchChanged(const std::string& name, long value) override {
        Json::Value request = Op("Fault");
        request["name"] = name;
        // Windows' long matches none of the integer constructors of Json::Value exactly, and
        // without the cast the choice would be ambiguous.
        request["value"] = static_cast<Json::Int64>(value);
        Call(request);
    }

    void CredentialsChanged(const std::string& user, const std::string& password) override {
        Json::Value request = Op("SetCredentials");
        // What is wrapped by simwire::Bytes here is unwrapped by FromBytes in SimControl's Apply,
        // so the two ends must change together.
        request["user"] = simwire::Bytes(user);
        request["password"] = simwire::Bytes(password);
        Call(request);
    }
};

SiteSim::SiteSim() : m_impl(std::make_unique<Impl>()) {}

// Stop needs the connection, which closes when Impl is destroyed afterwards. Without a connection
// the call does nothing.
SiteSim::~SiteSim() { Stop(); }

bool SiteSim::LoadFolder(const std::string& root) {
    Json::Value request = Impl::Op("LoadFolder");
    // The folder is opened by the Linux process, which cannot use a Wine path such as one with a
    // drive letter.
    request["root"] = simwire::Bytes(ForSimulator(root));
    // False also stands for a missing or broken connection: the null reply has no "ok", and a null
    // value reads as false.
    return m_impl->Call(request)["ok"].asBool();
}

void SiteSim::AddDemoAccount() { m_impl->Call(Impl::Op("AddDemoAccount")); }

void SiteSim::SetAccount(const std::string& name, SimAccount account) {
    Json::Value request = Impl::Op("SetAccount");
    request["name"] = simwire::Bytes(name);
    // The file names are translated before the account is turned into JSON, because the simulator
    // opens them on its own side.
    request["account"] = simwire::FromAccount(WithSimulatorFiles(std::move(account)));
    m_impl->Call(request);
}

void SiteSim::SetRawAnswer(const std::string& account, const std::string& gid, long page,
                           std::string body, int status) {
    Json::Value request = Impl::Op("SetRawAnswer");
    request["account"] = simwire::Bytes(account);
    request["gid"] = simwire::Bytes(gid);
    request["page"] = static_cast<Json::Int64>(page);
    request["body"] = simwire::Bytes(body);
    request["status"] = status;
    m_impl->Call(request);
}

void SiteSim::ClearRawAnswers() { m_impl->Call(Impl::Op("ClearRawAnswers")); }

void SiteSim::SetTargetDelay(const std::string& targetPrefix, int ms) {
    Json::Value request = Impl::Op("SetTargetDelay");
    request["prefix"] = simwire::Bytes(targetPrefix);
    request["ms"] = ms;
    m_impl->Call(request);
}

void SiteSim::ClearTargetDelays() { m_impl->Call(Impl::Op("ClearTargetDelays")); }

void SiteSim::SetTargetFault(const std::string& targetPrefix, SimTargetFault fault) {
    Json::Value request = Impl::Op("SetTargetFault");
    request["prefix"] = simwire::Bytes(targetPrefix);
    request["fault"] = simwire::FromFault(fault);
    m_impl->Call(request);
}

void SiteSim::ClearTargetFaults() { m_impl->Call(Impl::Op("ClearTargetFaults")); }

void SiteSim::SetPictureBase(const std::string& base) {
    Json::Value request = Impl::Op("SetPictureBase");
    request["base"] = simwire::Bytes(base);
    m_impl->Call(request);
}

void SiteSim::SetAnnouncedVersion(const std::string& version) {
    Json::Value request = Impl::Op("SetAnnouncedVersion");
    request["version"] = simwire::Bytes(version);
    m_impl->Call(request);
}

void SiteSim::SetDownload(std::string body, std::string signature) {
    Json::Value request = Impl::Op("SetDownload");
    request["body"] = simwire::Bytes(body);
    request["signature"] = simwire::Bytes(signature);
    m_impl->Call(request);
}

int SiteSim::Start(int port) {
    Json::Value request = Impl::Op("Start");
    request["port"] = port;
    // A null reply has no "port" and reads as 0, which callers take as a failed start.
    m_impl->port = m_impl->Call(request)["port"].asInt();
    return m_impl->port;
}

// The stored port is left alone, so Port and HostPort go on naming the last one.
void SiteSim::Stop() { m_impl->Call(Impl::Op("Stop")); }

int SiteSim::Port() const { return m_impl->port; }

// The loopback address is used whatever host the control address names, so the simulator has to
// run on the same machine as the tests.
std::string SiteSim::HostPort() const { return "127.0.0.1:" + std::to_string(m_impl->port); }

// The caller changes the local switches; the listener set in Impl passes the changes on.
SimFaults& SiteSim::Faults() { return m_impl->faults; }

long SiteSim::RequestCount(const std::string& pathPrefix) const {
    Json::Value request = Impl::Op("RequestCount");
    request["prefix"] = simwire::Bytes(pathPrefix);
    // Without a connection this is 0, which looks the same as no requests; the message on stderr
    // tells the two apart.
    return static_cast<long>(m_impl->Call(request)["count"].asInt64());
}

long SiteSim::ConnectionCount() const {
    return static_cast<long>(m_impl->Call(Impl::Op("ConnectionCount"))["count"].asInt64());
}

void SiteSim::ResetCounters() { m_impl->Call(Impl::Op("ResetCounters")); }
