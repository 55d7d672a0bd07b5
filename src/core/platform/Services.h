#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The services that the core calls and a front end carries out. Each dispatcher forwards
// to the handler that the front end installed and does nothing without one. All may be
// called from any thread; a handler that touches a window must hand the call over to its
// UI thread itself.

// The front ends put each code into their own words; codes 5 and 6 carry the text of the
// run's end, which comes with the notice.
enum NoticeCode : int {
    NOTICE_UP_TO_DATE = 0,
    NOTICE_NO_VERSION_INFO = 1,
    NOTICE_SAVE_DIR_MISSING = 3,
    NOTICE_NOTHING_TICKED = 4,
    NOTICE_TEXT = 5,
    // Like NOTICE_TEXT, for the end of a download run in which pictures failed or that was
    // stopped: the window shows it as a warning rather than as news of success.
    NOTICE_RUN_INCOMPLETE = 6,
};

struct ServiceHandlers {
    std::function<void(const std::string& text, int pane)> statusText;
    std::function<void(const std::string& text, const std::string& title)> trayTip;
    std::function<void(int code, const std::string& text)> notice;
    std::function<void(const std::string& address)> openUrl;  // http(s) only, checked before
    std::function<void(const std::string& path)> openPath;    // a local file or folder
    // Runs fn on the UI thread and returns when it has run; without a handler fn runs
    // on the calling thread.
    std::function<void(const std::function<void()>& fn)> runOnUiThread;
};

class Services {
public:
    Services();

    // Replaces all handlers at once; pass {} to remove them.
    void Install(ServiceHandlers handlers);

    void SetStatusText(const std::string& text, int pane = 2) const;
    void ShowTrayTip(const std::string& text, const std::string& title) const;
    void MainNotice(int code, const std::string& text = {}) const;
    // Opens an http or https address in the user's browser; anything else is refused (false).
    bool OpenUrl(const std::string& address) const;
    void OpenPath(const std::string& path) const;
    void RunOnUiThread(const std::function<void()>& fn) const;

private:
    std::shared_ptr<const ServiceHandlers> Current() const;

    // Handlers are swapped as a whole under the lock and called outside it, so that a
    // handler may block (a message box) without holding up other threads' dispatch.
    mutable std::mutex m_mutex;
    std::shared_ptr<const ServiceHandlers> m_handlers;
};
