/*
 * Tests a server that lends every connection its own site simulator, steered by requests and
 * replies of one JSON line each. A small client sends the operations, while the catalogue of a
 * lent simulator is fetched over HTTP from the port that its Start operation returned. The first
 * test runs two connections side by side to show that accounts, faults, counts and lifetime are
 * not shared. The second checks that the wire format brings bytes and fault settings back
 * unchanged.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "SimControl.h"
#include "SimWire.h"
#include "SiteSim.h"
#include "support/Sandbox.h"

namespace {

// One connection to the lender, spoken to as the Windows tests' stand-in speaks.
class Line {
public:
    explicit Line(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        EXPECT_EQ(connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~Line() { Close(); }
    // May be called twice: a test closes a line early and the destructor calls it again, when the
    // descriptor is already -1.
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    Json::Value Call(Json::Value request) {
        const std::string line = simwire::Line(request) + "\n";
        // MSG_NOSIGNAL turns a connection closed by the other side into a failed check instead of
        // a signal that would end the test program.
        EXPECT_EQ(send(m_fd, line.data(), line.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(line.size()));
        size_t end;
        char chunk[4096];
        while ((end = m_buffer.find('\n')) == std::string::npos) {
            const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
            // A connection that ended gives a null value, in which "ok" reads as false and "port"
            // as 0, so the caller's check fails.
            if (n <= 0) return {};
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        Json::Value reply;
        EXPECT_TRUE(simwire::Parse(m_buffer.substr(0, end), reply));
        // Removes the reply and its newline but keeps what follows, because one recv() may already
        // have brought part of the next reply.
        m_buffer.erase(0, end + 1);
        return reply;
    }

    static Json::Value Op(const char* name) {
        Json::Value request;
        request["op"] = name;
        return request;
    }

private:
    int m_fd = -1;
    std::string m_buffer;
};

std::string CatalogOf(int port, const std::string& account) {
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get(("/?u=" + account + "&c=photo&a=getdata&gid=0&total=0&page=0").c_str());
    // Without an HTTP answer the result is empty, which differs from the reply "{"catalog":[]}" of
    // a running simulator that has no such account.
    return res ? res->body : "";
}

TEST(SimControl, LendsEveryConnectionASimulatorOfItsOwnForAsLongAsItLasts) {
    SimControl lender;
    // Port 0 lets the system pick a free one, and the lender returns the port it got.
    const int port = lender.Start(0);
    ASSERT_NE(port, 0);

    Line first(port), second(port);
    // Bytes that are no UTF-8 and a zero byte arrive as they were sent.
    SimAccount account;
    SimAlbum album;
    album.id = "7";
    // The length 7 is two characters of three bytes each and the single byte 0xff.
    album.name = std::string("春游\xff", 7);
    album.countText = "1";
    SimPicture pic;
    pic.id = "7-1";
    pic.title = "t";
    // The length has to be given, or the string would end at the zero byte.
    pic.bigBody = std::string("B\0G", 3);
    pic.smallBody = "s";
    album.pictures.push_back(pic);
    account.albums.push_back(album);
    Json::Value set = Line::Op("SetAccount");
    set["name"] = simwire::Bytes("anna");
    set["account"] = simwire::FromAccount(account);
    EXPECT_TRUE(first.Call(set)["ok"].asBool());

    const int firstPort = first.Call(Line::Op("Start"))["port"].asInt();
    const int secondPort = second.Call(Line::Op("Start"))["port"].asInt();
    ASSERT_NE(firstPort, 0);
    ASSERT_NE(secondPort, 0);
    ASSERT_NE(firstPort, secondPort);
    EXPECT_NE(CatalogOf(firstPort, "anna").find("\"id\":\"7\""), std::string::npos);
    EXPECT_EQ(CatalogOf(secondPort, "anna"), "{\"catalog\":[]}") << "the other's account";

    // A fault switched on one line reaches that simulator only.
    Json::Value fault = Line::Op("Fault");
    fault["name"] = "requireAuth";
    fault["value"] = 1;
    EXPECT_TRUE(first.Call(fault)["ok"].asBool());
    fault["name"] = "noSuchSwitch";
    EXPECT_FALSE(first.Call(fault)["ok"].asBool());
    Json::Value count = Line::Op("RequestCount");
    count["prefix"] = simwire::Bytes("/");
    // The one request is the catalogue fetched above. Another fetch from this simulator before
    // this point would change the number; those sent to the second one do not count here.
    EXPECT_EQ(first.Call(count)["count"].asInt(), 1);
    EXPECT_FALSE(first.Call(Line::Op("NoSuchOp"))["ok"].asBool());

    // The simulator of a line that ends stops with it; the other one goes on.
    first.Close();
    // Polled because the lender notices the closed connection on its own time, not within Close().
    EXPECT_TRUE(WaitFor([&] { return CatalogOf(firstPort, "anna").empty(); }));
    EXPECT_EQ(CatalogOf(secondPort, "anna"), "{\"catalog\":[]}");
}

TEST(SimControl, WireKeepsAnyBytesAndFaults) {
    for (const std::string& bytes :
         {std::string(), std::string("a"), std::string("\0\xff\x80", 3), std::string(1000, 'x')})
        EXPECT_EQ(simwire::FromBytes(simwire::Bytes(bytes)), bytes);
    SimTargetFault fault;
    fault.kind = SimTargetFault::Trickle;
    fault.status = 429;
    fault.retryAfter = 3;
    // More than 32 bits can hold: a size cut to 32 bits on the way would come back as 705032704.
    // The numbers all differ, so swapped fields would show as well.
    fault.bytes = 5000000000L;
    fault.count = 2;
    const SimTargetFault back = simwire::ToFault(simwire::FromFault(fault));
    EXPECT_EQ(back.kind, fault.kind);
    EXPECT_EQ(back.status, fault.status);
    EXPECT_EQ(back.retryAfter, fault.retryAfter);
    EXPECT_EQ(back.bytes, fault.bytes);
    EXPECT_EQ(back.count, fault.count);
}

}  // namespace
