/*
 * Shows a modal dialog while a worker thread fetches a file. exec() first runs OnInitDialog, which
 * checks the address, opens the target and starts the worker; the worker then runs m_transfer and
 * reports through the callbacks of WorkerEvents. Those callbacks queue their work to the dialog's
 * thread, so the widgets are touched there alone. Cancelling merely requests an abort: the dialog
 * stays open until the worker's final message reaches OnDownloadFinished, which joins the thread
 * and sets the result.
 */
#include "controls/DownloadDialog.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>
#include <utility>

#include "app/AnsiText.h"
#include "app/MessageBoxes.h"
#include "controls/ControlId.h"
#include "controls/ControlText.h"
#include "controls/DialogUnits.h"
#include "controls/ScreenFit.h"
#include "controls/TransferTexts.h"
#include "platform/FileOps.h"

// The clip of the dialog: a silent loop of moving blocks on a transparent background,
// played from the moment the transfer starts until it ends.
class BusyClip : public QWidget {
public:
    explicit BusyClip(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        // Integer division gives 66 ms a frame, so the 31 frames take about two seconds.
        m_timer.setInterval(1000 / kFramesPerSecond);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_frame = (m_frame + 1) % kFrames;
            update();
        });
    }
    void Play() { m_timer.start(); }
    void Stop() { m_timer.stop(); }
    bool Playing() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int blocks = 8;
        // Eight blocks share ten steps, block i starting at step i + 1. At a width of 200 a step
        // is 20 pixels, the blocks start at 20 to 160 and are at most 14 wide.
        const qreal step = width() / qreal(blocks + 2);
        const qreal side = std::min(step * 0.7, height() * 0.5);
        const qreal y = (height() - side) / 2;
        // Spreads the 31 frames over the 8 blocks: frames 0 to 3 light block 0, frame 4 gives 32 /
        // 31 = 1, and frame 30 gives 240 / 31 = 7, so the index stays below 8.
        const int lit = m_frame * blocks / kFrames;
        for (int i = 0; i < blocks; ++i) {
            // The unlit blocks in the frame colour: a lighter shade comes out as the
            // dialog's own face and leaves one block alone on an empty strip.
            const QColor color = i == lit ? palette().highlight().color() : palette().mid().color();
            painter.setBrush(color);
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(step * (i + 1), y, side, side), 2, 2);
        }
    }

private:
    static constexpr int kFrames = 31;
    static constexpr int kFramesPerSecond = 15;
    QTimer m_timer;
    int m_frame = 0;
};

namespace {

// The box that asks for a user name and password when the server wants them.
bool AskCredentials(QWidget* parent, int status, QString& user, QString& password) {
    // The user name starts with the one passed in, the password empty. On Cancel both references
    // are left as they were.
    QDialog box(parent);
    box.setWindowTitle(DownloadDialog::tr("Enter Network Password"));
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(
        status == 407 ? DownloadDialog::tr("The proxy server needs a user name and password.")
                      : DownloadDialog::tr("The server needs a user name and password."),
        &box));
    auto* form = new QFormLayout;
    auto* userEdit = new QLineEdit(user, &box);
    auto* passwordEdit = new QLineEdit(&box);
    passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(DownloadDialog::tr("User name:"), userEdit);
    form->addRow(DownloadDialog::tr("Password:"), passwordEdit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(buttons);
    KeepOnScreen(&box);
    if (box.exec() != QDialog::Accepted) return false;
    user = userEdit->text();
    password = passwordEdit->text();
    return true;
}

QLabel* MakeLabel(QWidget* parent, const DialogUnits& du, int id, int x, int y, int cx, int cy,
                  const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    // Captions pass 0 and so carry no number by which GetDlgItem could find them.
    if (id != 0) SetControlId(label, id);
    label->setGeometry(du.Rect(x, y, cx, cy));
    // Names from the address or the server are shown as written, not read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

DownloadDialog::DownloadDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    setWindowTitle(tr("File Download"));
    setModal(true);

    // Template 28452: 228 x 143 dialog units.
    const DialogUnits du(font());
    m_animation = new BusyClip(this);
    SetControlId(m_animation, kAnimationId);
    m_animation->setGeometry(du.Rect(7, 7, 192, 32));
    m_status = MakeLabel(this, du, kStatusId, 7, 47, 214, 8);
    m_fileLine = MakeLabel(this, du, kFileLineId, 7, 60, 214, 8);
    m_progress = new QProgressBar(this);
    SetControlId(m_progress, kProgressId);
    m_progress->setGeometry(du.Rect(7, 74, 214, 10));
    m_progress->setTextVisible(false);
    // A provisional scale, replaced when the transfer reports its range.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    QLabel* timeCaption = MakeLabel(this, du, 0, 7, 91, 60, 8, tr("Estimated time left:"));
    m_timeLeft = MakeLabel(this, du, kTimeLeftId, 79, 91, 142, 8);
    QLabel* rateCaption = MakeLabel(this, du, 0, 7, 104, 43, 8, tr("Transfer rate:"));
    m_rate = MakeLabel(this, du, kRateId, 80, 104, 141, 8);
    // A caption keeps its colon: it grows to its text and its value starts after it.
    for (auto [caption, value] :
         {std::pair{timeCaption, m_timeLeft}, std::pair{rateCaption, m_rate}}) {
        WidenToText(caption);
        // With a base width of 6 the time caption starts at 11 and is 90 wide, so start is 11 + 90
        // + 3 = 104, and the value at 119 stays. Had the caption grown to 120, start would be 134
        // and the value would move. setLeft keeps the right edge, so the value gets narrower.
        const int start = caption->x() + caption->width() + du.X(2);
        if (value->x() < start) {
            QRect r = value->geometry();
            r.setLeft(start);
            value->setGeometry(r);
        }
    }
    m_cancel = new QPushButton(tr("Cancel"), this);
    SetControlId(m_cancel, kCancelId);
    m_cancel->setGeometry(du.Rect(171, 122, 50, 14));
    m_cancel->setDefault(true);
    m_cancel->setAutoDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &DownloadDialog::OnCancel);
    // The time-left line is the longest the dialog shows; where its words run longer than
    // the template allows, the dialog and its lines grow so that no figure is cut off.
    const QString widest = TransferTexts::TimeLeftLine({3599, 999ull << 20, 999ull << 20});
    // Measured after the captions were widened, so width the value lost to its caption is won back
    // here.
    const int grow =
        std::max(0, m_timeLeft->fontMetrics().horizontalAdvance(widest) - m_timeLeft->width());
    for (QWidget* line :
         std::initializer_list<QWidget*>{m_status, m_fileLine, m_progress, m_timeLeft, m_rate})
        line->resize(line->width() + grow, line->height());
    // Moving by the same amount keeps the button's distance from the right edge.
    m_cancel->move(m_cancel->x() + grow, m_cancel->y());
    setFixedSize(du.Size(228, 143) + QSize(grow, 0));

    // This default can be replaced between construction and exec().
    credentialsPrompt = [this](int status, QString& user, QString& pass) {
        return AskCredentials(this, status, user, pass);
    };
}

DownloadDialog::~DownloadDialog() {
    // The dialog ends only after the worker's last message, so this waits for a worker
    // that is already ending.
    if (m_worker.joinable()) {
        // Destroying a std::thread that is still joinable would terminate the program, so it is
        // stopped and joined first.
        m_transfer.RequestAbort();
        m_worker.join();
    }
}

bool DownloadDialog::AnimationRunning() const { return m_animation->Playing(); }

int DownloadDialog::exec() {
    if (!OnInitDialog()) {
        // Keeps result() in step with the return value, since QDialog::exec() is not reached.
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    KeepOnScreen(this);
    return QDialog::exec();
}

bool DownloadDialog::OnInitDialog() {
    // Centred over the owner; without one, over the screen.
    const QRect area = parentWidget() ? parentWidget()->frameGeometry()
                                      : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid()) move(area.center() - rect().center());

    // Comes first, so a refused address ends the run before the user is asked about the target or
    // the file is opened.
    if (!m_transfer.SetAddress(downloadUrl)) return false;

    if (!overwriteWithoutAsking && fileops::PathExists(targetPath)) {
        const QString question = TransferTexts::OverwriteQuestion(FromAnsi(targetPath));
        if (AppMessageBox(parentWidget(), question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return false;
    }
    int error = 0;
    // The overwrite question has to come before this, while an existing file is still untouched.
    if (!m_transfer.OpenTarget(targetPath, error)) {
        AppMessageBox(parentWidget(), TransferTexts::OpenFileError(error));
        return false;
    }
    m_fileLine->setText(TransferTexts::FileFromServer(FromAnsi(m_transfer.DisplayName()),
                                                      FromAnsi(m_transfer.Server())));
    // Has to be done before the worker starts, because from then on the transfer runs on that
    // thread.
    if (!userName.empty()) m_transfer.SetCredentials(userName, password);
    try {
        // Started last, when the address, file and credentials are in place. What the worker posts
        // waits in the event queue until the dialog's event loop runs.
        m_worker = std::thread([this] { DownloadThread(); });
    } catch (const std::system_error&) {
        // Without a worker nothing fills the file just opened: an aborted run only closes
        // and deletes it.
        m_transfer.RequestAbort();
        m_transfer.Run({});
        return false;
    }
    return true;
}

void DownloadDialog::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

FileTransfer::Events DownloadDialog::WorkerEvents() {
    FileTransfer::Events events;
    events.status = [this](const TransferMessage& message) {
        // The message is captured by value, because the worker's reference may no longer be valid
        // when the queued call runs.
        Post([this, message] { m_status->setText(TransferTexts::Message(message)); });
    };
    events.started = [this] { Post([this] { m_animation->Play(); }); };
    events.range = [this](int range) { Post([this, range] { m_progress->setRange(0, range); }); };
    events.progress = [this](const TransferProgress::Update& update) {
        Post([this, update] {
            // The fields are optional: one that is not set leaves its part of the dialog as it
            // was.
            if (update.caption) setWindowTitle(TransferTexts::Caption(*update.caption));
            if (update.position) m_progress->setValue(*update.position);
            if (update.rate) m_rate->setText(TransferTexts::Rate(*update.rate));
            if (update.timeLeft) m_timeLeft->setText(TransferTexts::TimeLeftLine(*update.timeLeft));
        });
    };
    // Shown over the dialog while the worker waits for the answer.
    events.credentials = [this](int status, std::string& user, std::string& pass) {
        bool retry = false;
        QString shownUser = FromAnsi(user), shownPassword;
        // The blocking call lets the lambda write to this function's locals by reference. It goes
        // through the same queue as Post, so reports made earlier are shown before the question.
        // With no prompt set, retry stays false.
        QMetaObject::invokeMethod(
            this,
            [&] {
                retry = credentialsPrompt && credentialsPrompt(status, shownUser, shownPassword);
            },
            Qt::BlockingQueuedConnection);
        // Both values are written back whatever the answer was; retry tells the transfer whether
        // to use them.
        user = ToAnsi(shownUser);
        pass = ToAnsi(shownPassword);
        // Overwrites the characters of this local string once they have been converted; pass keeps
        // its own copy for the transfer.
        shownPassword.fill(QChar(0));
        return retry;
    };
    return events;
}

void DownloadDialog::DownloadThread() {
    const FileTransfer::Result result = m_transfer.Run(WorkerEvents());
    // An aborted run does not count as failed here; OnDownloadFinished recognises it by
    // AbortRequested().
    const bool failed = result.outcome == FileTransfer::Outcome::Failed;
    // The worker's last act: the dialog ends only after this message.
    Post([this, failed, error = result.error] {
        // Stored on the dialog's thread, just before the call that reads it, so m_error needs no
        // lock.
        m_error = error;
        OnDownloadFinished(failed);
    });
}

void DownloadDialog::OnCancel() {
    // Once the worker has reported its end there is nothing left to stop, and a late click or
    // Escape must not mark the run as cancelled.
    if (m_safeToClose) return;
    m_cancelled = true;
    m_transfer.RequestAbort();
    // The dialog may stay open for a while until the worker notices the request; the disabled
    // button and the status line show that it was taken. Escape can still come here again and
    // merely repeats the request.
    m_cancel->setEnabled(false);
    m_status->setText(TransferTexts::Aborting());
}

void DownloadDialog::reject() {
    // Escape comes here; so would the close box, which closeEvent takes first.
    OnCancel();
}

void DownloadDialog::closeEvent(QCloseEvent* event) {
    // True from the worker's final message on, for instance while the error box is up; closing may
    // then really end the dialog.
    if (m_safeToClose) {
        event->accept();
        done(QDialog::Rejected);
        return;
    }
    // Ignoring the event keeps the window open while the worker is still running, so the close box
    // acts like Cancel.
    event->ignore();
    OnCancel();
}

void DownloadDialog::OnDownloadFinished(bool failed) {
    // Set before the error box below opens its own event loop, so that OnCancel does nothing from
    // here on.
    m_safeToClose = true;
    m_animation->Stop();
    // The wait is short, since posting this call was the thread's last act.
    if (m_worker.joinable()) m_worker.join();
    // Tested before failed, so a run the user stopped ends without an error box.
    if (m_transfer.AbortRequested()) {
        done(QDialog::Rejected);
    } else if (failed) {
        AppMessageBox(this, TransferTexts::Message(m_error), QMessageBox::Ok);
        done(QDialog::Rejected);
    } else {
        done(QDialog::Accepted);
    }
}
