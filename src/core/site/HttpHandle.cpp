#include "site/HttpHandle.h"

#include <memory>
#include <mutex>

namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;

std::once_flag g_globalInit;

}  // namespace

CURL* HttpHandle::ForThisThread() {
    // Never cleaned up globally: worker threads may still hold handles when the process
    // ends without waiting for them.
    std::call_once(g_globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    thread_local EasyPtr t_handle;
    if (!t_handle) t_handle.reset(curl_easy_init());
    if (!t_handle) return nullptr;
    curl_easy_reset(t_handle.get());
    return t_handle.get();
}
