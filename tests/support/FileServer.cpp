/*
 * Serves one fixed body over loopback HTTP, together with the failures and detours a download can
 * run into. The constructor registers the routes, Start binds a free port and runs the accept loop
 * on its own thread, and Stop ends that loop and joins the thread. The handlers run on the
 * server's threads and read m_body without a lock, which works because it is const. They hold
 * `this`, so the object has to stay in place while the server runs.
 */
#include "support/FileServer.h"

#include <algorithm>
#include <chrono>

std::string Pattern(size_t size) {
    std::string body(size, '\0');
    // The letters repeat after 26 bytes: Pattern(28) ends in "zab".
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
}

FileServer::FileServer(std::string body, size_t chunk) : m_body(std::move(body)) {
    // One request per connection, so that every download is a transfer of its own.
    m_server.set_keep_alive_max_count(1);
    m_server.Get("/files/new.exe", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(m_body, "application/octet-stream");
    });
    m_server.Get("/chunked", [this, chunk](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [this, chunk](size_t offset, httplib::DataSink& sink) {
                // The provider is called again with the count of bytes already sent. A body of 10
                // bytes with a chunk of 4 goes out as 4, 4 and 2; the call at offset 10 then ends
                // the transfer.
                if (offset >= m_body.size()) {
                    sink.done();
                    return true;
                }
                sink.write(m_body.data() + offset, std::min(chunk, m_body.size() - offset));
                return true;
            });
    });
    m_server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "application/octet-stream");
    });
    m_server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html>not here</html>", "text/html");
    });
    m_server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/files/new.exe");
    });
    m_server.Get("/auth", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") != "Basic dmV5a2E6c2VjcmV0") {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"files\"");
            res.set_content("denied", "text/plain");
            return;
        }
        res.set_content(m_body, "application/octet-stream");
    });
    m_server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
        constexpr size_t kTotal = size_t{1} << 20;
        res.set_content_provider(kTotal, "application/octet-stream",
                                 [this](size_t offset, size_t, httplib::DataSink& sink) {
                                     // False breaks the transfer off. Without this check the join
                                     // in Stop could wait for the rest of 1024 blocks at 20 ms,
                                     // about 20 seconds.
                                     if (m_stopping) return false;
                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     const std::string block = Pattern(1024);
                                     sink.write(block.data(), block.size());
                                     return offset + 1024 < kTotal;
                                 });
    });
}

FileServer::~FileServer() { Stop(); }

int FileServer::Start() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return 0;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // A stop before the accept loop runs would be lost and the join would wait for ever.
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void FileServer::Stop() {
    // Covers a server that was not started and the destructor's call after an explicit Stop.
    if (!m_thread.joinable()) return;
    // Has to be set before the join, since a running "/slow" transfer looks at it to give up.
    m_stopping = true;
    m_server.stop();
    m_thread.join();
}
