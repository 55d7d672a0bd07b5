/*
 * Lends simulators to other processes over loopback TCP, with one JSON object per line in both
 * directions. The accept thread gives each connection a worker, and Serve there owns a SiteSim,
 * cuts the incoming bytes into lines, has Apply carry them out and sends the reply. A worker that
 * is done notes its descriptor in `ended`, and the next accepted connection joins it and closes
 * the descriptor. Stop ends the accept thread first and then the workers. The mutex guards the
 * worker map and the list of ended ones.
 */
#include "SimControl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimWire.h"
#include "SiteSim.h"

namespace {

// False means the peer is gone, and Serve then ends the connection. MSG_NOSIGNAL keeps such a peer
// from ending the whole process with SIGPIPE.
bool SendLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Runs one request on the connection's own simulator. The reply starts out as a success, and the
// operations that can refuse overwrite "ok". Fields missing from the request read as null, so an
// object without "op" ends in the last branch as an unknown operation.
Json::Value Apply(SiteSim& sim, const Json::Value& request) {
    using simwire::FromBytes;
    Json::Value reply;
    reply["ok"] = true;
    const std::string op = request["op"].asString();
    if (op == "LoadFolder") {
        reply["ok"] = sim.LoadFolder(FromBytes(request["root"]));
    } else if (op == "AddDemoAccount") {
        sim.AddDemoAccount();
    } else if (op == "SetAccount") {
        sim.SetAccount(FromBytes(request["name"]), simwire::ToAccount(request["account"]));
    } else if (op == "SetRawAnswer") {
        sim.SetRawAnswer(FromBytes(request["account"]), FromBytes(request["gid"]),
                         static_cast<long>(request["page"].asInt64()), FromBytes(request["body"]),
                         request["status"].asInt());
    } else if (op == "ClearRawAnswers") {
        sim.ClearRawAnswers();
    } else if (op == "SetTargetDelay") {
        sim.SetTargetDelay(FromBytes(request["prefix"]), request["ms"].asInt());
    } else if (op == "ClearTargetDelays") {
        sim.ClearTargetDelays();
    } else if (op == "SetTargetFault") {
        sim.SetTargetFault(FromBytes(request["prefix"]), simwire::ToFault(request["fault"]));
    } else if (op == "ClearTargetFaults") {
        sim.ClearTargetFaults();
    } else if (op == "SetPictureBase") {
        sim.SetPictureBase(FromBytes(request["base"]));
    } else if (op == "SetAnnouncedVersion") {
        sim.SetAnnouncedVersion(FromBytes(request["version"]));
    } else if (op == "SetDownload") {
        sim.SetDownload(FromBytes(request["body"]), FromBytes(request["signature"]));
    } else if (op == "Start") {
        // "ok" stays true whatever Start returns; the client judges by the port.
        reply["port"] = sim.Start(request["port"].asInt());
    } else if (op == "Stop") {
        sim.Stop();
    } else if (op == "Fault") {
        // Set's own result becomes "ok", so a switch it refuses is reported to the client.
        reply["ok"] = sim.Faults().Set(request["name"].asString(),
                                       static_cast<long>(request["value"].asInt64()));
    } else if (op == "SetCredentials") {
        sim.Faults().SetCredentials(FromBytes(request["user"]), FromBytes(request["password"]));
    } else if (op == "RequestCount") {
        reply["count"] = static_cast<Json::Int64>(sim.RequestCount(FromBytes(request["prefix"])));
    } else if (op == "ConnectionCount") {
        reply["count"] = static_cast<Json::Int64>(sim.ConnectionCount());
    } else if (op == "ResetCounters") {
        sim.ResetCounters();
    } else {
        reply["ok"] = false;
        reply["error"] = "unknown op " + op;
    }
    return reply;
}

// One connection's simulator, for as long as the connection lasts.
void Serve(int fd) {
    SiteSim sim;
    std::string buffer;
    char chunk[64 * 1024];
    for (;;) {
        // The buffer is searched before more is received, so two requests that arrive in one piece
        // are both answered. "a\nb" gives the line "a" and leaves "b" waiting for its newline.
        const size_t end = buffer.find('\n');
        if (end == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            // Zero comes from a client that closed and also from the shutdown in SimControl::Stop,
            // which is how a waiting worker is woken.
            if (n <= 0) break;
            buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        Json::Value request, reply;
        if (simwire::Parse(line, request)) {
            reply = Apply(sim, request);
        } else {
            // A line that cannot be read still gets its one answer. The client waits for a line
            // per request and would hang without it.
            reply["ok"] = false;
            reply["error"] = "not a JSON object";
        }
        if (!SendLine(fd, simwire::Line(reply))) break;
    }
    sim.Stop();
}

}  // namespace

struct SimControl::Impl {
    int listenFd = -1;
    std::thread acceptor;
    std::mutex mutex;
    // A connection's number stays open until its worker is joined, so that accept cannot
    // hand the same number out again while the worker still holds it.
    std::map<int, std::thread> workers;
    // Descriptors whose worker has left Serve and waits to be joined by Reap.
    std::vector<int> ended;

    // Joins the workers whose connection ended. Under the lock.
    void Reap() {
        for (int fd : ended) {
            // Joining under the lock cannot block for long: noting the descriptor is the last
            // thing a worker does with the mutex, and it has let go of it by the time the entry
            // can be seen here.
            workers[fd].join();
            workers.erase(fd);
            ::close(fd);
        }
        ended.clear();
    }

    void Accept() {
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;  // Stop shut the socket down
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // Taken before the thread starts. The worker needs the same lock to report its end, so
            // it cannot do so before its entry is in the map.
            std::lock_guard lock(mutex);
            // Ended connections keep their thread and descriptor until a new one arrives or Stop
            // runs.
            Reap();
            workers[fd] = std::thread([this, fd] {
                Serve(fd);
                std::lock_guard done(mutex);
                ended.push_back(fd);
            });
        }
    }
};

SimControl::SimControl() : m_impl(std::make_unique<Impl>()) {}

SimControl::~SimControl() { Stop(); }

int SimControl::Start(int port) {
    // Already running. Assigning a new thread over a joinable one would terminate the process.
    if (m_impl->acceptor.joinable()) return 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // Lets a fixed port be bound again soon after an earlier run, while old connections still
    // linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname below finds out which port it took.
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return 0;
    }
    // Set before the thread starts, because Accept reads it without the lock.
    m_impl->listenFd = fd;
    m_impl->acceptor = std::thread([this] { m_impl->Accept(); });
    return ntohs(address.sin_port);
}

void SimControl::Stop() {
    if (!m_impl->acceptor.joinable()) return;
    ::shutdown(m_impl->listenFd, SHUT_RDWR);
    // The shutdown makes the blocked accept fail, which ends the loop. Closing waits for the join,
    // so the number cannot be reused under a running accept; from here on no new workers appear.
    m_impl->acceptor.join();
    ::close(m_impl->listenFd);
    m_impl->listenFd = -1;
    // The threads are moved out under the lock but joined outside it. A worker takes the mutex to
    // note its end, so joining while holding it would deadlock.
    std::map<int, std::thread> workers;
    {
        std::lock_guard lock(m_impl->mutex);
        // Wakes workers that wait in recv. Descriptors of ended workers are still open, so their
        // numbers cannot belong to something else.
        for (auto& [fd, worker] : m_impl->workers) ::shutdown(fd, SHUT_RDWR);
        workers.swap(m_impl->workers);
        m_impl->ended.clear();
    }
    for (auto& [fd, worker] : workers) {
        worker.join();
        ::close(fd);
    }
}
