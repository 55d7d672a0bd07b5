#include "site/HttpHandle.h"

#include <memory>
#include <mutex>

namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct ThreadHandle {
    std::unique_ptr<CURL, EasyCleanup> handle;
    bool leased = false;
};

std::once_flag g_globalInit;

ThreadHandle& ThisThread() {
    thread_local ThreadHandle t_handle;
    return t_handle;
}

}  // namespace

HttpHandle::HttpHandle() {
    // Never cleaned up globally: worker threads may still hold handles when the process
    // ends without waiting for them.
    std::call_once(g_globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    ThreadHandle& thread = ThisThread();
    if (thread.leased) {
        m_handle = curl_easy_init();
        m_own = true;
        return;
    }
    if (!thread.handle) thread.handle.reset(curl_easy_init());
    if (!thread.handle) return;
    thread.leased = true;
    m_handle = thread.handle.get();
    curl_easy_reset(m_handle);
}

HttpHandle::~HttpHandle() {
    if (!m_handle) return;
    if (m_own) {
        curl_easy_cleanup(m_handle);
        return;
    }
    // Drop the options now, the credentials among them, rather than at the next use.
    curl_easy_reset(m_handle);
    ThisThread().leased = false;
}

void SetCommonOptions(CURL* handle, const std::string& address, const std::string& userAgent) {
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
}
