#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "site/Http.h"
#include "update/TransferProgress.h"
#include "update/TransferText.h"

class AtomicFile;

// The transfer behind the file download dialog: one address into one file, read in blocks
// of 1024 bytes past every cache, with the dialog's statuses, progress and failures as
// codes the dialog words. It runs on a transfer loop of its own, driven by the thread that
// calls Run, which it blocks meanwhile; Events are called on that thread, so the dialog
// decides how to show them.
class FileTransfer {
public:
    struct Events {
        std::function<void(const TransferMessage& message)> status;  // the status line
        std::function<void()> started;                               // start the animation
        std::function<void(int range)> range;                        // progress bar 0 .. range
        std::function<void(const TransferProgress::Update& update)> progress;
        // The server wants credentials (401, or 407 for a proxy): fill them in and return
        // true to send the request again. Without a handler the download fails.
        std::function<bool(int status, std::string& user, std::string& password)> credentials;
        // A millisecond tick; a steady clock when empty.
        std::function<uint32_t()> tickMs;
    };

    enum class Outcome { Complete, Aborted, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        TransferMessage error;  // for Failed
        HttpResult http;        // the last answer's status, libcurl's code, the reason
    };

    FileTransfer();
    ~FileTransfer();
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;

    // Parses the address; one without a scheme is taken as http. False when it does not
    // parse even so.
    bool SetAddress(const std::string& address);
    const std::string& Address() const { return m_address; }
    const std::string& Server() const { return m_server; }
    const std::string& Object() const { return m_object; }
    uint16_t Port() const { return m_port; }
    std::string DisplayName() const;

    // Sent from the first request on when the user name is not empty.
    void SetCredentials(const std::string& user, const std::string& password);

    // Prepares the target: the file is written beside it and replaces it only when
    // complete. False with the system error number when its folder takes no file.
    bool OpenTarget(const std::string& path, int& error);

    // The whole transfer. The target is replaced when the outcome is Complete and removed
    // otherwise; it never holds part of the file, and nothing is left beside it.
    Result Run(const Events& events);

    // May be called from any thread; the transfer ends at its next step or block.
    void RequestAbort() { m_abort = true; }
    bool AbortRequested() const { return m_abort; }

private:
    struct Session;

    Result Finish(Outcome outcome, TransferMessage error = {});
    Result Fail(TransferTextId id, long number);

    std::string m_address;
    std::string m_server;
    std::string m_object;
    uint16_t m_port = 0;
    std::string m_user;
    std::string m_password;
    std::string m_targetPath;
    std::unique_ptr<AtomicFile> m_file;
    HttpResult m_http;
    std::atomic<bool> m_abort{false};
};
