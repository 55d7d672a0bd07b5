#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "update/FileTransfer.h"

class QLabel;
class QProgressBar;
class QPushButton;
class BusyClip;

// A modal progress dialog that downloads one address into one file. The transfer runs on
// a worker thread of its own (the core's FileTransfer); this thread only shows what the
// worker reports and reacts to the user. The result is Accepted only when the whole body
// was written and the file closed; in every other case no partial file is left (an
// existing file the user chose to keep stays untouched).
class DownloadDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 28452;
    static constexpr int kAnimationId = 28467;
    static constexpr int kStatusId = 28468;
    static constexpr int kFileLineId = 28469;
    static constexpr int kProgressId = 28470;
    static constexpr int kTimeLeftId = 28471;
    static constexpr int kRateId = 28472;
    static constexpr int kCancelId = 2;

    // The caller sets these between construction and the modal run.
    std::string downloadUrl;  // a missing scheme is taken as http
    std::string targetPath;
    bool overwriteWithoutAsking = false;
    std::string userName;  // sent only when not empty
    std::string password;

    // Asked on the UI thread when the server wants credentials (401, or 407 for a proxy);
    // true with the fields filled in sends the request again. The default shows a small
    // credentials box; tests replace it.
    std::function<bool(int status, QString& user, QString& password)> credentialsPrompt;

    explicit DownloadDialog(QWidget* parent = nullptr);
    ~DownloadDialog() override;

    // Initialises and runs the dialog; Accepted (IDOK) or Rejected (IDCANCEL).
    int DoModal() { return exec(); }
    int exec() override;

    QLabel* StatusLine() const { return m_status; }
    QLabel* FileLine() const { return m_fileLine; }
    QLabel* TimeLeftLine() const { return m_timeLeft; }
    QLabel* RateLine() const { return m_rate; }
    QProgressBar* Progress() const { return m_progress; }
    QPushButton* CancelButton() const { return m_cancel; }
    bool AnimationRunning() const;
    // After the modal run: true when the user stopped the transfer (Cancel, Return, Escape
    // or the close box), false when it completed or failed.
    bool Cancelled() const { return m_cancelled; }

public slots:
    // Cancel, Return (Cancel is the default button) and Escape: ask the worker to stop; the
    // dialog stays until the worker has ended.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The set-up before the window shows; false when the dialog ends at once.
    bool OnInitDialog();
    void OnCancel();
    void OnDownloadFinished(bool failed);
    void DownloadThread();
    FileTransfer::Events WorkerEvents();
    // Runs `fn` on this dialog's thread after the worker's earlier calls; dropped when the
    // dialog is gone.
    void Post(std::function<void()> fn);

    BusyClip* m_animation = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_fileLine = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_timeLeft = nullptr;
    QLabel* m_rate = nullptr;
    QPushButton* m_cancel = nullptr;

    FileTransfer m_transfer;
    TransferMessage m_error;
    bool m_safeToClose = false;
    bool m_cancelled = false;
    std::thread m_worker;
};
