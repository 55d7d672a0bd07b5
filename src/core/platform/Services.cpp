/*
 * Passes the core's requests on to the handlers a front end has installed. Each dispatcher takes a
 * snapshot of the handler table through Current and calls through that snapshot, so a table that
 * Install replaces meanwhile stays alive until the calls already using it have returned.
 */
#include "platform/Services.h"

#include <cctype>

Services::Services() : m_handlers(std::make_shared<ServiceHandlers>()) {}

std::shared_ptr<const ServiceHandlers> Services::Current() const {
    std::lock_guard lock(m_mutex);
    return m_handlers;
}

void Services::Install(ServiceHandlers handlers) {
    auto next = std::make_shared<const ServiceHandlers>(std::move(handlers));
    std::lock_guard lock(m_mutex);
    m_handlers = std::move(next);
}

void Services::SetStatusText(const std::string& text, int pane) const {
    auto h = Current();
    if (h->statusText) h->statusText(text, pane);
}

void Services::ShowTrayTip(const std::string& text, const std::string& title) const {
    auto h = Current();
    if (h->trayTip) h->trayTip(text, title);
}

void Services::MainNotice(int code, const std::string& text) const {
    auto h = Current();
    if (h->notice) h->notice(code, text);
}

bool Services::OpenUrl(const std::string& address) const {
    auto lower = address.substr(0, 8);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return false;
    auto h = Current();
    if (h->openUrl) h->openUrl(address);
    return true;
}

void Services::OpenPath(const std::string& path) const {
    auto h = Current();
    if (h->openPath) h->openPath(path);
}

void Services::RunOnUiThread(const std::function<void()>& fn) const {
    auto h = Current();
    if (h->runOnUiThread)
        h->runOnUiThread(fn);
    else
        fn();
}
