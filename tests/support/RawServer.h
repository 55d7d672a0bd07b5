#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback server that answers each request with exactly the bytes its answer function
// gives for the request's target, then closes the connection: for answers no HTTP library
// would send (a status line alone, headers without their end, a body shorter than its
// length).
class RawServer {
public:
    using Answer = std::function<std::string(const std::string& target)>;

    explicit RawServer(Answer answer);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // Listens on 127.0.0.1 and returns the port, 0 on failure.
    int Start();
    void Stop();
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Requests whose target starts with `prefix`.
    int Count(const std::string& prefix) const;

private:
    void Serve(int client);

    Answer m_answer;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_targets;
};
