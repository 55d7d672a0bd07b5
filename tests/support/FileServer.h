#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

// A repeatable byte pattern for bodies that tests compare.
std::string Pattern(size_t size);

// A loopback web server with the answers a file download meets: "/files/new.exe" (the
// body), "/chunked" (the body without a length, in `chunk`-byte pieces), "/empty",
// "/missing" (404), "/moved" (a redirect to the file), "/auth" (Basic veyka:secret, else
// 401 with realm "files") and "/slow" (one MiB at 1 KiB per 20 ms, ended by Stop). More
// routes may be added through Server() before Start().
class FileServer {
public:
    FileServer(std::string body, size_t chunk);
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    // Listens on 127.0.0.1 and returns the port, 0 on failure.
    int Start();
    void Stop();

    httplib::Server& Server() { return m_server; }
    const std::string& Body() const { return m_body; }
    int Port() const { return m_port; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    const std::string m_body;
    httplib::Server m_server;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    int m_port = 0;
};
