/*
 * Runs the download dialog against a local file server and checks its layout, its animation, its
 * closing texts and what is left at the target path; the last two tests drive the main window's
 * update command and its check at start against a simulated update site. DoModal blocks until the
 * dialog ends, so steps that belong in the middle of a download run from a QTimer that fires
 * inside the modal loop. BoxCatcher records the message boxes for comparison afterwards. The
 * temporary directory is new for each test and row, while the server, the settings and the run
 * context are shared, so hosts changed in the context must be put back.
 */
#include <httplib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "SiteSim.h"
#include "album/RunContext.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/NoticeTexts.h"
#include "controls/ControlId.h"
#include "controls/DialogUnits.h"
#include "controls/DownloadDialog.h"
#include "controls/TransferTexts.h"
#include "gui/BoxCatcher.h"
#include "gui/SandboxFiles.h"
#include "pages/PlaceholderPage.h"
#include "persistence/AppSettings.h"
#include "platform/AppDir.h"
#include "platform/Services.h"
#include "site/SiteHosts.h"
#include "support/FileServer.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

// The server is built with this body and the written files are compared with it. 300000 is no
// multiple of 1024, which lets CompleteDownloads tell rounding to nearest from rounding down.
const std::string kBody = Pattern(300000);

}  // namespace

class DownloadDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void TemplateLayout();
    void AnimationShowsEveryBlock();
    void CompleteDownloads_data();
    void CompleteDownloads();
    void NotFoundShowsItsTextAndLeavesNoFile();
    void CancelDuringSlowTransfer_data();
    void CancelDuringSlowTransfer();
    void BadAddressEndsAtOnce();
    void DeclinedOverwriteKeepsTheFile();
    void OverwriteWithoutAsking();
    void CredentialsPromptOn401();
    void UpdateCommandTwiceGivesOneDialog();
    void EndedUpdateLeavesNoCheckingStatus_data();
    void EndedUpdateLeavesNoCheckingStatus();

private:
    std::string Base() const { return m_files.Base(); }
    // Sandboxed program files and `sim` as the update host; returns the hosts to put back.
    SiteHosts UseUpdateSite(const SiteSim& sim);
    std::string Target() const { return m_dir->filePath("out.bin").toStdString(); }

    FileServer m_files{kBody, 4000};
    // Zero until initTestCase has started the server; the row without a scheme builds its address
    // from it.
    int m_port = 0;
    // Made once and never deleted, as the program's own: the update workers that the
    // window's command starts are not waited for.
    RunContext& m_context = *new RunContext;
    AppSettings m_settings;
    // Renewed by init, so a target file left by one test or row is not seen by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void DownloadDialogTest::initTestCase() {
    m_port = m_files.Start();
    QVERIFY(m_port > 0);
}

void DownloadDialogTest::cleanupTestCase() { m_files.Stop(); }

void DownloadDialogTest::init() {
    // The new directory is made first; the assignment then deletes the former one together with
    // its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Positions are given in dialog units and turned into pixels with the dialog's own font, so the
// test holds for different fonts. Only the width may exceed the template's 228 by 143: the text
// lines get wider by the surplus, the button moves right by it, and control 28467 stays as it is.
void DownloadDialogTest::TemplateLayout() {
    DownloadDialog dlg;
    const DialogUnits du(dlg.font());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("File Download"));
    // The template, grown to the right by what the longest time-left line needs.
    const int grow = dlg.width() - du.Size(228, 143).width();
    QVERIFY(grow >= 0);
    QCOMPARE(dlg.height(), du.Size(228, 143).height());
    const QString widest = TransferTexts::TimeLeftLine({3599, 999ull << 20, 999ull << 20});
    QVERIFY(dlg.TimeLeftLine()->fontMetrics().horizontalAdvance(widest) <=
            dlg.TimeLeftLine()->width());
    // Adding margins to a QRect moves its edges outwards, here just the right one: with grow at
    // 30, a rectangle 200 wide becomes 230 wide and its left edge stays.
    const QMargins wider(0, 0, grow, 0);
    struct Control {
        int id;
        QRect rect;
    };
    for (const Control& c :
         {Control{28467, du.Rect(7, 7, 192, 32)}, Control{28468, du.Rect(7, 47, 214, 8) + wider},
          Control{28469, du.Rect(7, 60, 214, 8) + wider},
          Control{28470, du.Rect(7, 74, 214, 10) + wider},
          Control{28471, du.Rect(79, 91, 142, 8) + wider},
          Control{28472, du.Rect(80, 104, 141, 8) + wider},
          Control{2, du.Rect(171, 122, 50, 14).translated(grow, 0)}}) {
        QWidget* child = GetDlgItem(&dlg, c.id);
        QVERIFY2(child, qPrintable(QString::number(c.id)));
        if (c.id == 28471 || c.id == 28472) {
            // A value may start later, after a caption grown to its text; its right edge
            // stays.
            QCOMPARE(child->geometry().right(), c.rect.right());
            QCOMPARE(child->geometry().top(), c.rect.top());
            QCOMPARE(child->geometry().height(), c.rect.height());
            QVERIFY(child->geometry().left() >= c.rect.left());
        } else {
            QCOMPARE(child->geometry(), c.rect);
        }
    }
    QCOMPARE(dlg.CancelButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(dlg.CancelButton()->isDefault());
    QStringList labels;
    // The captions are the labels without a control id. Sorting makes the comparison independent
    // of the order in which findChildren meets them.
    for (QLabel* label : dlg.findChildren<QLabel*>())
        if (ControlId(label) == 0) labels << label->text();
    labels.sort();
    QCOMPARE(labels, (QStringList{QStringLiteral("Estimated time left:"),
                                  QStringLiteral("Transfer rate:")}));
    // Each caption shows its whole text, colon included, and ends before its value.
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        if (ControlId(label) != 0) continue;
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                 qPrintable(label->text()));
        // The first letter tells the two captions apart: "Estimated time left:" belongs to the
        // time-left line, the other to the rate line.
        QWidget* value =
            label->text().startsWith(QLatin1Char('E')) ? dlg.TimeLeftLine() : dlg.RateLine();
        // right() is the last pixel column inside the rectangle, so a strict "less than" means the
        // two do not overlap.
        QVERIFY(label->geometry().right() < value->geometry().left());
    }
}

void DownloadDialogTest::AnimationShowsEveryBlock() {
    DownloadDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QWidget* clip = GetDlgItem(&dlg, DownloadDialog::kAnimationId);
    QVERIFY(clip);
    // The picture is taken of the dialog, cut to the clip's rectangle, so that places the clip
    // does not paint show the dialog's face, the colour used below to find the gaps.
    const QImage shot = dlg.grab(clip->geometry()).toImage();
    const QColor face = dlg.palette().color(QPalette::Window);
    // Eight blocks side by side on the middle line: the unlit ones differ from the
    // dialog's face as much as the lit one does.
    const int y = shot.height() / 2;
    int blocks = 0;
    bool inBlock = false;
    // Counts the changes from face to another colour: a row of face, block, block, face, block
    // gives 2. Blocks that touched would count as one, so reaching 8 also needs a gap between
    // neighbours.
    for (int x = 0; x < shot.width(); ++x) {
        const bool differs = shot.pixelColor(x, y) != face;
        if (differs && !inBlock) ++blocks;
        inBlock = differs;
    }
    QCOMPARE(blocks, 8);
}

// Qt Test calls this before init, so the rows can use the server, running since initTestCase, but
// not the directory of the coming test; the test sets the target path itself.
void DownloadDialogTest::CompleteDownloads_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("lengthKnown");
    const QByteArray body = QByteArray::fromStdString(kBody);
    QTest::newRow("with length") << QString::fromStdString(Base() + "/files/new.exe") << body
                                 << true;
    QTest::newRow("without scheme")
        << QString::fromStdString("127.0.0.1:" + std::to_string(m_port) + "/files/new.exe") << body
        << true;
    // Without a length the total is unknown, so the test expects no percentage, no time left and a
    // bar that stays at 0.
    QTest::newRow("without length") << QString::fromStdString(Base() + "/chunked") << body << false;
    QTest::newRow("empty body") << QString::fromStdString(Base() + "/empty") << QByteArray()
                                << true;
}

void DownloadDialogTest::CompleteDownloads() {
    QFETCH(QString, address);
    QFETCH(QByteArray, body);
    QFETCH(bool, lengthKnown);
    BoxCatcher boxes;
    DownloadDialog dlg;
    dlg.downloadUrl = address.toStdString();
    dlg.targetPath = Target();
    QCOMPARE(dlg.DoModal(), int(QDialog::Accepted));
    QVERIFY(boxes.seen.empty());
    QCOMPARE(QByteArray::fromStdString(ReadWholeFile(Target())), body);
    // An empty download must still leave a file; for that row equal contents alone would say
    // little about it.
    QVERIFY(fs::exists(Target()));
    QVERIFY(!dlg.AnimationRunning());
    // The checks below need a body: with 0 bytes the bar's maximum would come out as (0 + 512) /
    // 1024 = 0.
    if (body.isEmpty()) return;
    const QString name = address.section('/', -1);
    QCOMPARE(dlg.FileLine()->text(), name + QStringLiteral(" from 127.0.0.1"));
    if (lengthKnown) {
        // The bar counts in units of 1024 bytes with the total rounded to nearest: (300000 + 512)
        // / 1024 gives 293.
        QCOMPARE(dlg.Progress()->maximum(), (body.size() + 512) / 1024);
        QCOMPARE(dlg.windowTitle(),
                 QStringLiteral("100% of ") + name + QStringLiteral(" Completed"));
        // The progress is rounded down, 300000 / 1024 = 292, so a finished download can stop one
        // step below the maximum while the title already says 100%.
        QCOMPARE(dlg.Progress()->value(), body.size() / 1024);
    } else {
        QCOMPARE(dlg.windowTitle(), QStringLiteral("File Download"));
        QCOMPARE(dlg.Progress()->value(), 0);
        QCOMPARE(dlg.TimeLeftLine()->text(), QString());
    }
}

// An answer that is not a success ends the dialog by itself with Rejected after a single box, and
// the target path stays empty.
void DownloadDialogTest::NotFoundShowsItsTextAndLeavesNoFile() {
    BoxCatcher boxes;
    DownloadDialog dlg;
    dlg.downloadUrl = Base() + "/missing";
    dlg.targetPath = Target();
    QCOMPARE(dlg.DoModal(), int(QDialog::Rejected));
    QCOMPARE(boxes.seen.size(), size_t(1));
    QCOMPARE(boxes.seen[0].text,
             QStringLiteral("Failed to receive a valid HTTP response from the server"));
    QVERIFY(!fs::exists(Target()));
}

void DownloadDialogTest::CancelDuringSlowTransfer_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("Return") << "return";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void DownloadDialogTest::CancelDuringSlowTransfer() {
    QFETCH(QString, how);
    BoxCatcher boxes;
    DownloadDialog dlg;
    dlg.downloadUrl = Base() + "/slow";
    dlg.targetPath = Target();
    QString statusAfterCancel;
    // These start with the opposite of what is expected, so the checks after DoModal fail if the
    // timer never got as far as cancelling.
    bool buttonEnabledAfterCancel = true;
    bool stillOpenAfterCancel = false;
    // Declared after the dialog and the variables its slot refers to, so it is destroyed before
    // them.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        // The body is under way once the bar has moved; the target itself only appears
        // when the file is whole.
        if (!dlg.isVisible() || dlg.Progress()->value() == 0) return;
        // Stopped before anything else, so the cancel is sent once. A failing check below returns
        // from this slot alone and not from the test.
        poll.stop();
        QVERIFY(!fs::exists(Target()));
        QVERIFY(dlg.AnimationRunning());
        QCOMPARE(dlg.StatusLine()->text(), QStringLiteral("Retrieving the file"));
        if (how == "button") {
            dlg.CancelButton()->click();
        } else if (how == "return") {
            QTest::keyClick(&dlg, Qt::Key_Return);
        } else if (how == "escape") {
            QTest::keyClick(&dlg, Qt::Key_Escape);
        } else {
            QCloseEvent close;
            // sendEvent delivers the event directly, so the dialog has dealt with it before the
            // state is read below.
            QApplication::sendEvent(&dlg, &close);
        }
        // Cancelling is a request: the button goes grey and the status changes at once, but the
        // dialog stays open until the transfer has ended. That state has to be read here, as it is
        // over when DoModal returns.
        statusAfterCancel = dlg.StatusLine()->text();
        buttonEnabledAfterCancel = dlg.CancelButton()->isEnabled();
        stillOpenAfterCancel = dlg.isVisible();
    });
    poll.start();
    QCOMPARE(dlg.DoModal(), int(QDialog::Rejected));
    QCOMPARE(statusAfterCancel, QStringLiteral("Aborting transfer"));
    QVERIFY(!buttonEnabledAfterCancel);
    QVERIFY(stillOpenAfterCancel);
    // Cancelling is the user's own wish and no error, so no box may report it.
    QVERIFY(boxes.seen.empty());
    QVERIFY(!fs::exists(Target()));
}

void DownloadDialogTest::BadAddressEndsAtOnce() {
    BoxCatcher boxes;
    DownloadDialog dlg;
    dlg.downloadUrl = "";
    dlg.targetPath = Target();
    QCOMPARE(dlg.DoModal(), int(QDialog::Rejected));
    // An empty address ends with Rejected and without a box, unlike the failure to open the target
    // below.
    QVERIFY(boxes.seen.empty());
    QVERIFY(!fs::exists(Target()));

    // A target that cannot be created: its text with the system error number.
    DownloadDialog second;
    second.downloadUrl = Base() + "/files/new.exe";
    // The parent folders do not exist, so opening fails with ENOENT, which is the 2 at the end of
    // the expected text.
    second.targetPath = m_dir->filePath("no/such/dir/x.bin").toStdString();
    QCOMPARE(second.DoModal(), int(QDialog::Rejected));
    QCOMPARE(boxes.seen.size(), size_t(1));
    QCOMPARE(boxes.seen[0].text,
             QStringLiteral("An error occured while opening the file to be downloaded, Error:2"));
}

void DownloadDialogTest::DeclinedOverwriteKeepsTheFile() {
    WriteWholeFile(Target(), "keep me");
    BoxCatcher boxes;  // answers the Yes/No question without Yes
    DownloadDialog dlg;
    dlg.downloadUrl = Base() + "/files/new.exe";
    dlg.targetPath = Target();
    QCOMPARE(dlg.DoModal(), int(QDialog::Rejected));
    QCOMPARE(boxes.seen.size(), size_t(1));
    QCOMPARE(boxes.seen[0].text,
             QStringLiteral("The file '") + QString::fromStdString(Target()) +
                 QStringLiteral("' already exists.\nDo you want to replace it?"));
    QCOMPARE(ReadWholeFile(Target()), std::string("keep me"));
}

void DownloadDialogTest::OverwriteWithoutAsking() {
    WriteWholeFile(Target(), "old version");
    BoxCatcher boxes;
    DownloadDialog dlg;
    dlg.downloadUrl = Base() + "/files/new.exe";
    dlg.targetPath = Target();
    // Set before DoModal: the existing file is then replaced without the question that
    // DeclinedOverwriteKeepsTheFile expects.
    dlg.overwriteWithoutAsking = true;
    QCOMPARE(dlg.DoModal(), int(QDialog::Accepted));
    QVERIFY(boxes.seen.empty());
    QCOMPARE(ReadWholeFile(Target()), kBody);
}

void DownloadDialogTest::CredentialsPromptOn401() {
    BoxCatcher boxes;
    DownloadDialog dlg;
    dlg.downloadUrl = Base() + "/auth";
    dlg.targetPath = Target();
    int asked = 0;
    // The prompt hands back the name and password through its reference parameters; returning true
    // sends them, returning false gives up.
    dlg.credentialsPrompt = [&](int status, QString& user, QString& password) {
        ++asked;
        // QCOMPARE contains a plain return, which does not compile in a function returning bool,
        // so it sits in a void lambda of its own.
        [&] { QCOMPARE(status, 401); }();
        user = QStringLiteral("veyka");
        password = QStringLiteral("secret");
        return true;
    };
    QCOMPARE(dlg.DoModal(), int(QDialog::Accepted));
    QCOMPARE(asked, 1);
    QCOMPARE(ReadWholeFile(Target()), kBody);

    // Declined: no file, and the result is not OK.
    DownloadDialog declined;
    declined.downloadUrl = Base() + "/auth";
    declined.targetPath = Target();
    // The first dialog has left its file at the same path. The flag keeps the overwrite question
    // away, and the check below expects even that earlier file to be gone once the prompt is
    // declined.
    declined.overwriteWithoutAsking = true;
    declined.credentialsPrompt = [](int, QString&, QString&) { return false; };
    QCOMPARE(declined.DoModal(), int(QDialog::Rejected));
    QVERIFY(!fs::exists(Target()));
    QCOMPARE(boxes.seen.size(), size_t(1));
    QCOMPARE(boxes.seen[0].text,
             QStringLiteral("Failed to receive a valid HTTP response from the server"));
}

// Call it after sim.Start(), since the simulator's host and port go into the hosts. The context
// outlives the test, so the caller must set the returned hosts again when it is done.
SiteHosts DownloadDialogTest::UseUpdateSite(const SiteSim& sim) {
    m_settings.cfgPath =
        UseSandboxFiles(m_context, m_settings, m_dir->path().toStdString()) + "VeykaAlbum.cfg";
    const SiteHosts saved = m_context.hosts.Current();
    SiteHosts hosts = saved;
    hosts.update = sim.HostPort();
    // The window's pages load the portal and the recommend page at once: a refused
    // loopback port keeps them on this machine.
    hosts.portalUrl = "http://127.0.0.1:1/";
    hosts.recommend = "127.0.0.1:1";
    hosts.publisher = "127.0.0.1:1";
    hosts.albumSite = "127.0.0.1:1";
    m_context.hosts.Set(hosts);
    return saved;
}

namespace {

// allWidgets also lists hidden dialogs, hence the visibility test. The pointers hold only as long
// as the dialogs live, so callers use them at once and ask again on the next tick.
std::vector<DownloadDialog*> OpenDownloadDialogs() {
    std::vector<DownloadDialog*> open;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* dlg = qobject_cast<DownloadDialog*>(widget); dlg && dlg->isVisible())
            open.push_back(dlg);
    return open;
}

}  // namespace

// The menu command "更新升级" against the demo site announcing another version: the
// dialog opens once however quickly the command comes twice; cancelling it leaves nothing.
void DownloadDialogTest::UpdateCommandTwiceGivesOneDialog() {
    PlaceholderPage albumPage(QStringLiteral("查看下载相册"));
    SiteSim sim;
    sim.SetAnnouncedVersion("2.13");
    sim.SetDownload(Pattern(1 << 20), "");
    QVERIFY(sim.Start() != 0);
    const SiteHosts saved = UseUpdateSite(sim);
    {
        MainWindow main(m_context, m_settings, &albumPage);
        main.OnInitDialog();
        main.show();
        // Slow answers keep the first command busy (its descriptor, then its dialog) while
        // the second comes.
        sim.Faults().delayMs = 4000;
        main.CommandAction(MainWindow::ID_UPDATE)->trigger();
        // The dialog runs modally inside the worker's hand-over, so the steps run from a
        // timer inside its loop: count, second command, count again, cancel.
        BoxCatcher boxes;
        size_t firstCount = 0, secondCount = 0;
        QString fileLine;
        QTimer poll;
        poll.setInterval(20);
        // Doubles as the state of the steps: invalid while waiting for the first dialog, valid
        // once the command has been sent again with that dialog open.
        QElapsedTimer sinceSecond;
        connect(&poll, &QTimer::timeout, [&] {
            const auto open = OpenDownloadDialogs();
            if (!sinceSecond.isValid()) {
                if (open.empty()) return;
                firstCount = open.size();
                fileLine = open[0]->FileLine()->text();
                main.CommandAction(MainWindow::ID_UPDATE)->trigger();
                sinceSecond.start();
            } else if (sinceSecond.elapsed() >= 300) {
                poll.stop();
                secondCount = open.size();
                for (DownloadDialog* dlg : open) dlg->CancelButton()->click();
            }
        });
        poll.start();
        // Follows the first trigger directly, while the site's answers are held back by 4 seconds;
        // the trigger in the timer covers the later moment when the dialog is already open.
        main.CommandAction(MainWindow::ID_UPDATE)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!poll.isActive(), 20000);
        // The click only asks for the cancel, and each dialog closes some time later, so this
        // needs a wait of its own.
        QTRY_COMPARE_WITH_TIMEOUT(OpenDownloadDialogs().size(), size_t(0), 10000);
        QCOMPARE(firstCount, size_t(1));
        QCOMPARE(secondCount, size_t(1));
        // The file name is made from the announced version: "2.13" gives VeykaAlbum2.13.exe.
        QCOMPARE(fileLine, QStringLiteral("VeykaAlbum2.13.exe from 127.0.0.1"));
        QVERIFY(boxes.seen.empty());
        // Cancelled: no file, and the signature was never asked for.
        QVERIFY(!fs::exists(m_dir->filePath("VeykaAlbum2.13.exe").toStdString()));
        // One request in all shows that the repeated commands started no second download. The L
        // matters because QCOMPARE wants both sides to have the same type.
        QCOMPARE(sim.RequestCount("/download"), 1L);
        main.hide();
    }
    m_context.services.Install({});
    m_context.hosts.Set(saved);
    sim.Stop();
}

void DownloadDialogTest::EndedUpdateLeavesNoCheckingStatus_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("status");
    QTest::newRow("download cancelled")
        << "cancel" << QStringLiteral("已取消更新，仍在使用当前版本");
    QTest::newRow("download failed")
        << "fail" << QStringLiteral("新版本下载失败，仍在使用当前版本");
}

// The check at start says "checking" in pane 2 until it reports. Accepting the new version
// and then cancelling (or failing) its download used to leave those words there for good.
void DownloadDialogTest::EndedUpdateLeavesNoCheckingStatus() {
    QFETCH(QString, how);
    QFETCH(QString, status);
    PlaceholderPage albumPage(QStringLiteral("查看下载相册"));
    SiteSim sim;
    sim.SetAnnouncedVersion("2.13");
    // Without a download body the site answers 404 for the new version.
    if (how == "cancel") sim.SetDownload(Pattern(1 << 20), "");
    QVERIFY(sim.Start() != 0);
    const SiteHosts saved = UseUpdateSite(sim);
    {
        // The modal run is what starts the check.
        MainWindow main(m_context, m_settings, &albumPage);
        const QString checking = NoticeTexts::CheckingForUpdate();
        bool asked = false, cancelled = false;
        QString after;
        QElapsedTimer sinceEnd;
        QTimer poll;
        poll.setInterval(20);
        // Each tick looks at what is on the screen and takes one step: answer a box, cancel an
        // open download, or, once both are gone, read the status and close the window.
        connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
                // A box with a Yes button is taken as the question about the new version; one
                // without it is a plain message and is closed with Ok.
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    asked = true;
                    // Slow answers from now on keep the download open until it is cancelled.
                    if (how == "cancel") sim.Faults().delayMs = 4000;
                    yes->click();
                } else {
                    box->button(QMessageBox::Ok)->click();
                }
                return;
            }
            const auto open = OpenDownloadDialogs();
            if (!open.empty()) {
                // The dialog stays visible for some ticks after the click, so the flag keeps the
                // cancel from being sent again.
                if (how == "cancel" && !cancelled) {
                    cancelled = true;
                    open[0]->CancelButton()->click();
                }
                return;
            }
            // No box and no dialog before the question has been answered means that the check is
            // still running.
            if (!asked) return;
            // The gap between the Yes and the opening of the dialog can lead here too; while the
            // pane still says "checking", the slot returns and the next tick looks again.
            if (!sinceEnd.isValid()) sinceEnd.start();
            // A status that never changes would hold the window open for good: after a
            // generous wait the window closes and the comparison below fails.
            if (main.StatusText(2) == checking && sinceEnd.elapsed() < 30000) return;
            after = main.StatusText(2);
            poll.stop();
            main.accept();
        });
        poll.start();
        main.DoModal();
        QVERIFY(asked);
        // In the "fail" row the download must have ended without any click on Cancel.
        QCOMPARE(cancelled, how == "cancel");
        QCOMPARE(after, status);
        // Compared once more after the window has closed, so a late change of the status is
        // noticed as well.
        QCOMPARE(main.StatusText(2), status);
    }
    m_context.services.Install({});
    m_context.hosts.Set(saved);
    sim.Stop();
}

int main(int argc, char** argv) {
    // The main window's browser page needs these before the application object exists.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The tests open and close windows one after another; by default, closing the last one would
    // quit the application and end event loops that later steps need.
    QApplication::setQuitOnLastWindowClosed(false);
    DownloadDialogTest test;
    // qExec returns the number of failed tests, so the process ends with 0 only when all have
    // passed.
    return QTest::qExec(&test, argc, argv);
}
#include "download_dialog_test.moc"
