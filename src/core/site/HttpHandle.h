#pragma once

#include <curl/curl.h>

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
