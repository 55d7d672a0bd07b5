#pragma once

#include <curl/curl.h>

// The calling thread's one libcurl easy handle. It lives as long as the thread, and a
// reset between requests drops the options but keeps the connection cache, so a worker
// that fetches picture after picture from one host talks over one connection.
class HttpHandle {
public:
    // The handle reset to libcurl's defaults; nullptr only when libcurl cannot make one.
    static CURL* ForThisThread();
};
