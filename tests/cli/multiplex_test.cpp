// Pictures on an https server that speaks HTTP/2: the real veyka-album at 16 jobs shares one
// connection to it instead of opening one a job. The server is Debian's nginx with a
// certificate of a private CA, which the run trusts through a bundle mounted over libcurl's
// own in a mount namespace of this test's process; without nginx, openssl or the right to
// mount, the test says why it is skipped.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "SiteSim.h"
#include "support/CliRunner.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

// Ties the figures of the test together: the files written (001.jpg to 064.jpg), the saved count
// in the run's last line and the requests in the server's log. At four times the 16 jobs, a job
// has to fetch several pictures.
constexpr int kPictures = 64;

// Gives the first path this process may execute, in the order listed; an empty result means none,
// and the caller skips on it.
std::string Found(const std::vector<std::string>& candidates) {
    for (const std::string& path : candidates)
        if (access(path.c_str(), X_OK) == 0) return path;
    return {};
}

// The port in the address stays 0, so the kernel picks a free one and getsockname reads it back.
// Closing the socket releases the number for nginx to bind, it does not reserve it. A failed bind
// gives 0, which the test refuses.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// True only when the shell ran and the command exited with 0.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

class MultiplexTest : public SandboxTest {
protected:
    // Runs after a skip or a failed assertion too, so nginx may never have started: without a pid
    // file the read fails and nothing is signalled. The test for a positive pid matters because
    // kill with 0 would signal this process's own group. nginx runs as a daemon, so its pid file
    // is the way to find it.
    void TearDown() override {
        std::ifstream pidFile(Path("nginx.pid"));
        pid_t pid = 0;
        if (pidFile >> pid && pid > 0) kill(pid, SIGTERM);
        m_sim.Stop();
        SandboxTest::TearDown();
    }

    SiteSim m_sim;
};

TEST_F(MultiplexTest, SixteenJobsShareOneConnectionToAnHttp2Server) {
    const std::string nginx = Found({"/usr/sbin/nginx", "/usr/bin/nginx"});
    if (nginx.empty()) GTEST_SKIP() << "nginx is not installed (Debian: nginx-light)";
    const std::string openssl = Found({"/usr/bin/openssl"});
    if (openssl.empty()) GTEST_SKIP() << "openssl is not installed";
    char* defaultBundle = nullptr;
    CURL* probe = curl_easy_init();
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &defaultBundle);
    // Copied before the handle that reported it is cleaned up; a null pointer becomes the empty
    // string that skips the test.
    const std::string bundle = defaultBundle ? defaultBundle : "";
    curl_easy_cleanup(probe);
    if (bundle.empty() || !fs::exists(bundle)) GTEST_SKIP() << "libcurl names no CA bundle";
    // Everything mounted from here on is this process's and its children's alone.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
        GTEST_SKIP() << "this process may not make a mount namespace";

    const std::string dir = Dir();
    // Started as root, nginx hands requests to a worker of an unprivileged user, which must be
    // able to enter this folder to read the pictures.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // The key is left unencrypted, so openssl asks for no passphrase.
    ASSERT_TRUE(Shell(openssl +
                      " req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=TestCA -keyout '" +
                      dir + "ca.key' -out '" + dir + "ca.crt' 2>/dev/null"));
    ASSERT_TRUE(Shell(openssl + " req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout '" + dir +
                      "server.key' -out '" + dir + "server.csr' 2>/dev/null"));
    // The host name is checked against this entry, so it must match the localhost in the picture
    // addresses.
    WriteWholeFile(Path("ext.cnf"), "subjectAltName=DNS:localhost\n");
    ASSERT_TRUE(Shell(openssl + " x509 -req -days 1 -in '" + dir + "server.csr' -CA '" + dir +
                      "ca.crt' -CAkey '" + dir + "ca.key' -CAcreateserial -extfile '" + dir +
                      "ext.cnf' -out '" + dir + "server.crt' 2>/dev/null"));
    // From here the bundle's path shows the test CA alone, also to the program started below,
    // which inherits the namespace. The certificate must exist by now, as a bind mount needs its
    // source.
    ASSERT_EQ(mount((dir + "ca.crt").c_str(), bundle.c_str(), nullptr, MS_BIND, nullptr), 0);

    // A fixed seed gives the same picture bytes on every run.
    std::mt19937 random(7);
    fs::create_directories(dir + "tree/member/album");
    for (int i = 1; i <= kPictures; ++i) {
        std::string body(16 * 1024, '\0');
        for (char& c : body) c = static_cast<char>(random());
        char name[16];
        std::snprintf(name, sizeof(name), "%03d.jpg", i);
        WriteWholeFile(dir + "tree/member/album/" + name, body);
    }
    const int port = FreePort();
    ASSERT_NE(port, 0);
    fs::create_directories(dir + "nginx-temp");
    // The log format puts the connection's serial number first, as in "1 HTTP/2.0 200", which the
    // count at the end rests on. The alias maps /files/member/album/001.jpg to
    // tree/member/album/001.jpg.
    WriteWholeFile(Path("nginx.conf"),
                   "worker_processes 1;\n"
                   "pid " +
                       dir +
                       "nginx.pid;\n"
                       "error_log " +
                       dir +
                       "nginx-error.log warn;\n"
                       "events { worker_connections 256; }\n"
                       "http {\n"
                       "  log_format connection '$connection $server_protocol $status';\n"
                       "  access_log " +
                       dir +
                       "access.log connection;\n"
                       "  client_body_temp_path " +
                       dir +
                       "nginx-temp;\n"
                       "  types { image/jpeg jpg; }\n"
                       "  server {\n"
                       "    listen 127.0.0.1:" +
                       std::to_string(port) +
                       " ssl http2;\n"
                       "    ssl_certificate " +
                       dir +
                       "server.crt;\n"
                       "    ssl_certificate_key " +
                       dir +
                       "server.key;\n"
                       "    location /files/ { alias " +
                       dir +
                       "tree/; }\n"
                       "  }\n"
                       "}\n");
    // The command returns once nginx has opened its port and gone to the background, so no wait is
    // needed before the run.
    ASSERT_TRUE(Shell(nginx + " -p '" + dir + "' -e '" + dir + "nginx-error.log' -c '" + dir +
                      "nginx.conf'"))
        << ReadWholeFile(Path("nginx-error.log"));

    ASSERT_TRUE(m_sim.LoadFolder(dir + "tree"));
    m_sim.SetPictureBase("https://localhost:" + std::to_string(port));
    ASSERT_GT(m_sim.Start(), 0);
    fs::create_directories(dir + "run");
    const CliResult r =
        RunCli(dir + "run/", {"-q", "--site", m_sim.HostPort(), "--mode", "direct", "-j", "16",
                              "--skip-downloaded", "off", "--out", dir + "out/", "member"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LastLine(r.out), "done: 1 albums, " + std::to_string(kPictures) +
                                   " saved, 0 skipped, 0 failed -> " + dir + "out/member/");

    // One line a request: its connection's number, its protocol and its status.
    std::map<std::string, int> connections;
    int requests = 0;
    std::istringstream log(ReadWholeFile(Path("access.log")));
    // Splits on whitespace, which none of the three fields contains; the loop ends when a full
    // triple can no longer be read.
    for (std::string connection, protocol, status; log >> connection >> protocol >> status;) {
        ++requests;
        ++connections[connection];
        EXPECT_EQ(protocol, "HTTP/2.0");
        EXPECT_EQ(status, "200");
    }
    // One request a picture: a repeated or missing fetch would show here even if every file was
    // saved.
    EXPECT_EQ(requests, kPictures);
    // The map has one key for each connection that carried a request, so 16 jobs with their own
    // connections would give up to 16.
    EXPECT_EQ(connections.size(), 1u) << "a connection a job instead of one for all";
}

}  // namespace
