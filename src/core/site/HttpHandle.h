#pragma once

#include <curl/curl.h>

#include <string>

// A lease on the calling thread's one libcurl easy handle. The handle lives as long as
// the thread, and a reset between requests drops the options but keeps the connection
// cache, so a worker that fetches picture after picture from one host talks over one
// connection. A request made while the thread's handle is already in use (from inside a
// callback of another request) gets a handle of its own for that one request.
class HttpHandle {
public:
    HttpHandle();
    ~HttpHandle();
    HttpHandle(const HttpHandle&) = delete;
    HttpHandle& operator=(const HttpHandle&) = delete;

    // Reset to libcurl's defaults; nullptr only when libcurl cannot make a handle.
    CURL* Get() const { return m_handle; }

private:
    CURL* m_handle = nullptr;
    bool m_own = false;  // a one-off handle, not the thread's
};

// The options every transfer of the system sets the same way: the address, only http and
// https also after redirects, at most ten redirects, the user agent, no signals, and
// waiting for a connection that can multiplex rather than opening another.
void SetCommonOptions(CURL* handle, const std::string& address, const std::string& userAgent);
