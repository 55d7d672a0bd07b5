/*
 * Hands out raw bytes over loopback, one connection after the other on a single thread. That
 * thread accepts a client and runs Serve, which reads the request up to its blank line, records
 * the target and sends what the answer function returns. Both waits poll for 50 ms at a time, so
 * that a Stop is noticed soon. The recorded targets are shared with Count under m_mutex.
 */
#include "support/RawServer.h"

#ifndef _WIN32

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

RawServer::RawServer(Answer answer) : m_answer(std::move(answer)) {}

RawServer::~RawServer() { Stop(); }

int RawServer::Start() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is still 0, so the kernel picks a free one and getsockname reads it
    // back. After a failure the socket stays in m_listen until Stop closes it.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 64) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        while (!m_stopping) {
            pollfd ready{m_listen, POLLIN, 0};
            // A plain accept would block without looking at m_stopping, and the join in Stop would
            // hang.
            if (::poll(&ready, 1, 50) <= 0) continue;
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) Serve(client);
        }
    });
    return m_port;
}

void RawServer::Stop() {
    m_stopping = true;
    // The thread is joined before the close, so it cannot poll a descriptor number that has been
    // closed or reused.
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) ::close(m_listen);
    m_listen = -1;
}

int RawServer::Count(const std::string& prefix) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_targets.begin(), m_targets.end(), [&](const auto& t) {
        return t.compare(0, prefix.size(), prefix) == 0;
    }));
}

// One request at a time is enough for the transfers of a test; the connection closes after
// every answer, so the client never waits on a kept-alive one.
void RawServer::Serve(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && !m_stopping) {
        pollfd ready{client, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
    }
    // "GET /a?b=1 HTTP/1.1" gives "/a?b=1". A request without two spaces gives an empty target,
    // which is still recorded and answered.
    const size_t begin = request.find(' ');
    const size_t end = begin == std::string::npos ? begin : request.find(' ', begin + 1);
    const std::string target =
        end == std::string::npos ? std::string() : request.substr(begin + 1, end - begin - 1);
    {
        // Recorded before the answer goes out, so a client that has its answer is already counted.
        // The lock ends before m_answer runs, so that function may call Count.
        std::lock_guard lock(m_mutex);
        m_targets.push_back(target);
    }
    const std::string answer = m_answer(target);
    size_t sent = 0;
    while (sent < answer.size()) {
        // MSG_NOSIGNAL turns a client that hung up early into an error here instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}

#endif
