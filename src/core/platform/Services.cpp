#include "platform/Services.h"

#include <cctype>
#include <memory>
#include <mutex>

namespace {

// Handlers are swapped as a whole under a lock and called outside it, so that a handler
// may block (a message box) without holding up other threads' dispatch.
std::mutex g_mutex;
std::shared_ptr<const ServiceHandlers> g_handlers = std::make_shared<ServiceHandlers>();

std::shared_ptr<const ServiceHandlers> Current() {
    std::lock_guard lock(g_mutex);
    return g_handlers;
}

}  // namespace

void InstallServiceHandlers(ServiceHandlers handlers) {
    auto next = std::make_shared<const ServiceHandlers>(std::move(handlers));
    std::lock_guard lock(g_mutex);
    g_handlers = std::move(next);
}

void SetStatusText(const std::string& text, int pane) {
    auto h = Current();
    if (h->statusText) h->statusText(text, pane);
}

void ShowTrayTip(const std::string& text, const std::string& title) {
    auto h = Current();
    if (h->trayTip) h->trayTip(text, title);
}

void MainNotice(int code, const std::string& text) {
    auto h = Current();
    if (h->notice) h->notice(code, text);
}

bool OpenUrl(const std::string& address) {
    auto lower = address.substr(0, 8);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return false;
    auto h = Current();
    if (h->openUrl) h->openUrl(address);
    return true;
}

void OpenPath(const std::string& path) {
    auto h = Current();
    if (h->openPath) h->openPath(path);
}

void RunOnUiThread(const std::function<void()>& fn) {
    auto h = Current();
    if (h->runOnUiThread)
        h->runOnUiThread(fn);
    else
        fn();
}
