#include "platform/Services.h"

#include <cctype>
#include <memory>
#include <mutex>

const char* const kNoticeUpToDate = "当前版本是最新版!";
const char* const kNoticeNoVersionInfo =
    "无法获取最新版本信息，可能是以下原因导致：\n1.网络连接断开；\n2."
    "杀软误报，请把本软件添加为信任；\n3."
    "防火墙阻止了本软件，请允许本软件访问网络；\n";
const char* const kNoticeSaveDirMissing = "图片保存目录不存在，请在“选项设置”中重新设置";
const char* const kNoticeNothingTicked = "请先勾选要下载的相册，然后再进行下载!";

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

std::string NoticeText(int code, const std::string& text) {
    switch (code) {
        case NOTICE_UP_TO_DATE:
            return kNoticeUpToDate;
        case NOTICE_NO_VERSION_INFO:
            return kNoticeNoVersionInfo;
        case NOTICE_SAVE_DIR_MISSING:
            return kNoticeSaveDirMissing;
        case NOTICE_NOTHING_TICKED:
            return kNoticeNothingTicked;
        case NOTICE_TEXT:
            return text;
        default:
            return {};
    }
}
