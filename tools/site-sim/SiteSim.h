#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A local album site that speaks the site's JSON photo interface on loopback, for tests,
// the demo and the benchmarks. Accounts come from a folder tree (account/album/pictures)
// or from the built-in demo account "tolen0812".

// Where a picture's bytes come from, first match wins: a body given here, a file on disk,
// or (both empty) a JPEG generated on first request and cached, whose look depends on
// the served path. Paths left empty are assigned by SetAccount.
struct SimPicture {
    std::string id;
    std::string title;      // UTF-8
    std::string smallBody;  // bytes served for the small address
    std::string bigBody;    // bytes served for the full-size address
    std::string smallPath;  // served path (not escaped), e.g. "/pic/tolen0812/1/3/s.jpg"
    std::string bigPath;
    std::string smallFile;  // read from disk on every request when the body is empty
    std::string bigFile;
};

struct SimAlbum {
    std::string id;
    std::string name;       // UTF-8
    std::string countText;  // sent as "count"; normally the number of pictures
    std::vector<SimPicture> pictures;
};

struct SimAccount {
    std::vector<SimAlbum> albums;
};

class SimFaults;

// One switch of SimFaults: an atomic value whose every assignment SimFaults passes on to
// its listener.
template <class T>
class SimSwitch {
public:
    SimSwitch(SimFaults& owner, const char* name, T initial);
    SimSwitch(const SimSwitch&) = delete;
    SimSwitch& operator=(const SimSwitch&) = delete;
    SimSwitch& operator=(T value);
    operator T() const { return m_value.load(); }
    T load() const { return m_value.load(); }
    std::atomic<T>& Atomic() { return m_value; }

private:
    SimFaults& m_owner;
    const char* m_name;
    std::atomic<T> m_value;
};

// Hears every change of a SimFaults made through its switches or SetCredentials; a
// simulator in another process learns the faults this way.
class SimFaultListener {
public:
    virtual ~SimFaultListener() = default;
    virtual void SwitchChanged(const std::string& name, long value) = 0;
    virtual void CredentialsChanged(const std::string& user, const std::string& password) = 0;
};

// Switchable faults; all may be changed while the server runs.
class SimFaults {
    // First, so that they exist before the switches below register themselves.
    template <class T>
    friend class SimSwitch;
    std::vector<std::pair<std::string, std::function<void(long)>>> m_setters;
    std::atomic<SimFaultListener*> m_listener{nullptr};
    void Changed(const char* name, long value);

public:
    SimFaults() = default;
    SimFaults(const SimFaults&) = delete;
    SimFaults& operator=(const SimFaults&) = delete;

    // Before every answer; before every picture answer besides.
    SimSwitch<int> delayMs{*this, "delayMs", 0};
    SimSwitch<int> pictureDelayMs{*this, "pictureDelayMs", 0};
    // A status (e.g. 404 or 500) for every full-size picture, only for this many answers
    // (-1: all), with Retry-After seconds (-1: none).
    SimSwitch<int> bigStatus{*this, "bigStatus", 0};
    SimSwitch<int> bigStatusCount{*this, "bigStatusCount", -1};
    SimSwitch<int> retryAfter{*this, "retryAfter", -1};
    // Text before {"catalog".
    SimSwitch<bool> prefixBeforeMarker{*this, "prefixBeforeMarker", false};
    // Picture bodies cut after N bytes.
    SimSwitch<long> cutAfterBytes{*this, "cutAfterBytes", -1};
    // Pictures answer 401 without the credentials.
    SimSwitch<bool> requireAuth{*this, "requireAuth", false};

    // The credentials that requireAuth asks for; a lock guards them because they are
    // text and may change while the server answers.
    void SetCredentials(const std::string& user, const std::string& password);
    void GetCredentials(std::string& user, std::string& password) const;

    // Sets the switch of that member name without telling the listener; false for a name
    // that names none.
    bool Set(const std::string& name, long value);
    void SetListener(SimFaultListener* listener) { m_listener = listener; }

private:
    mutable std::mutex m_authMutex;
    std::string m_authUser = "veyka";
    std::string m_authPassword = "secret";
};

template <class T>
SimSwitch<T>::SimSwitch(SimFaults& owner, const char* name, T initial)
    : m_owner(owner), m_name(name), m_value(initial) {
    owner.m_setters.emplace_back(name, [this](long value) { m_value = static_cast<T>(value); });
}

template <class T>
SimSwitch<T>& SimSwitch<T>::operator=(T value) {
    m_value = value;
    m_owner.Changed(m_name, static_cast<long>(value));
    return *this;
}

// A fault of the answers to requests whose target starts with a prefix (as RequestCount
// matches it), for the first `count` such answers (-1: every one).
struct SimTargetFault {
    enum Kind {
        Status,   // answers `status` with "Retry-After: <retryAfter>" (none when negative)
        Cut,      // a picture: the full length announced, `bytes` sent, then the connection closed
        Reset,    // the same, but the connection reset (RST) instead of closed
        Partial,  // a picture: 206 with the first `bytes` bytes, although no range was asked
        Trickle,  // a picture: the full length announced, then `bytes` bytes a second
        Flood,    // any answer: 200 with `bytes` blanks, made as they are sent (never held)
    };
    Kind kind = Status;
    int status = 503;
    int retryAfter = 0;
    long bytes = 0;
    int count = -1;
};

class SiteSim {
public:
    SiteSim();
    ~SiteSim();
    SiteSim(const SiteSim&) = delete;
    SiteSim& operator=(const SiteSim&) = delete;

    // Serve the accounts of a folder tree instead of the demo account:
    // root/<account>/<album folder>/<pictures>. Folder names become album names, file base
    // names titles, both sorted by name. A picture's address mirrors its file
    // ("/files/<account>/<album>/<file>", percent-escaped), so a web server that maps
    // "/files/" onto the same tree (nginx: location /files/ { alias <root>/; }) serves the
    // same bytes once SetPictureBase points at it. When an album folder has a subfolder "small"
    // holding a file of the same name, that file is the small picture; otherwise the
    // small address equals the full-size one.
    bool LoadFolder(const std::string& root);
    void AddDemoAccount();
    void SetAccount(const std::string& name, SimAccount account);
    // Answers one JSON request with exactly `body` instead of the account's data, for
    // answers the data model cannot express (odd types, missing members, broken JSON).
    // gid "0" with page 0 is the catalogue; other gids name a picture page (1-based). The
    // answer carries `status`.
    void SetRawAnswer(const std::string& account, const std::string& gid, long page,
                      std::string body, int status = 200);
    void ClearRawAnswers();
    // Answers to requests whose target (as RequestCount matches it) starts with the prefix
    // wait `ms` besides delayMs, so that tests can make answers arrive out of order. The
    // first prefix set that matches counts; ClearTargetDelays forgets them all.
    void SetTargetDelay(const std::string& targetPrefix, int ms);
    void ClearTargetDelays();
    // The first fault set for a matching prefix counts; ClearTargetFaults forgets them all.
    void SetTargetFault(const std::string& targetPrefix, SimTargetFault fault);
    void ClearTargetFaults();
    // Base address for picture addresses ("http://127.0.0.1:8080"); default: this server.
    void SetPictureBase(const std::string& base);
    // The version the descriptor announces (default "2.12").
    void SetAnnouncedVersion(const std::string& version);
    // The new executable behind the descriptor's download addresses ("/download/..." and
    // "/download2/...", any name) and its detached signature, served at the same address
    // plus ".minisig". Until a body is set those addresses answer 404; so does the
    // signature address while the signature is empty.
    void SetDownload(std::string body, std::string signature);

    // Starts listening on 127.0.0.1; port 0 picks a free one. Returns the port, 0 on failure.
    int Start(int port = 0);
    void Stop();
    int Port() const;
    std::string HostPort() const;  // "127.0.0.1:<port>"

    SimFaults& Faults();

    // What the server saw, for tests. The prefix is matched against the request target as
    // sent (path and query, e.g. "/?u=tolen0812&c=photo&a=getdata&gid=0").
    long RequestCount(const std::string& pathPrefix = "/") const;
    // Accepted TCP connections.
    long ConnectionCount() const;
    void ResetCounters();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
