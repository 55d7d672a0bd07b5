#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A local album site that speaks the site's JSON photo interface on loopback, for tests,
// the demo and the benchmarks. Accounts come from a folder tree (account/album/pictures)
// or from the built-in demo account "tolen0812".

struct SimPicture {
    std::string id;
    std::string title;        // UTF-8
    std::string smallBody;    // bytes served for the small address
    std::string bigBody;      // bytes served for the full-size address
    std::string smallPath;    // served path, e.g. "/pic/tolen0812/1/3/s.jpg"
    std::string bigPath;
};

struct SimAlbum {
    std::string id;
    std::string name;  // UTF-8
    std::string countText;  // sent as "count"; normally the number of pictures
    std::vector<SimPicture> pictures;
};

struct SimAccount {
    std::vector<SimAlbum> albums;
};

// Switchable faults; all may be changed while the server runs.
struct SimFaults {
    std::atomic<int> delayMs{0};          // before every answer
    std::atomic<int> bigStatus{0};        // e.g. 404 or 500 for every full-size picture
    std::atomic<bool> prefixBeforeMarker{false};  // text before {"catalog"
    std::atomic<long> cutAfterBytes{-1};  // picture bodies cut after N bytes
    std::atomic<bool> requireAuth{false}; // pictures answer 401 without the credentials
    std::string authUser = "veyka", authPassword = "secret";
};

class SiteSim {
public:
    SiteSim();
    ~SiteSim();
    SiteSim(const SiteSim&) = delete;
    SiteSim& operator=(const SiteSim&) = delete;

    // Serve accounts from a folder tree; without it the demo account is served.
    bool LoadFolder(const std::string& root);
    void AddDemoAccount();
    void SetAccount(const std::string& name, SimAccount account);
    // Base address for picture addresses ("http://127.0.0.1:8080"); default: this server.
    void SetPictureBase(const std::string& base);
    // The version the descriptor announces (default "2.12").
    void SetAnnouncedVersion(const std::string& version);

    // Starts listening on 127.0.0.1; port 0 picks a free one. Returns the port, 0 on failure.
    int Start(int port = 0);
    void Stop();
    int Port() const;
    std::string HostPort() const;  // "127.0.0.1:<port>"

    SimFaults& Faults();

    // What the server saw, for tests.
    long RequestCount(const std::string& pathPrefix = "/") const;
    long ConnectionCount() const;
    void ResetCounters();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
