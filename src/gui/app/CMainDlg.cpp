#include "app/CMainDlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QScreen>
#include <QUrl>
#include <memory>
#include <thread>

#include "album/CBaseAlbumDlg.h"
#include "album/DownloadGate.h"
#include "album/RunProgressPane.h"
#include "app/AnsiText.h"
#include "app/AppMessageBox.h"
#include "app/CArdeloApp.h"
#include "app/CommandLine.h"
#include "app/UiThread.h"
#include "app/UpdateQuestion.h"
#include "controls/CHttpDownloadDlg.h"
#include "controls/CTabSheet.h"
#include "controls/ControlId.h"
#include "controls/DialogKeys.h"
#include "controls/DialogUnits.h"
#include "controls/ScreenFit.h"
#include "controls/StatusBar.h"
#include "pages/CIEExplorerDlg.h"
#include "pages/CRecommendDlg.h"
#include "persistence/AppSettings.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "update/SelfUpdate.h"
#include "update/SoftInfo.h"

namespace {

const QString kCaption = QStringLiteral("Veyka相册批量下载器");
constexpr int kStartButtonId = 1004;
constexpr int kStatusBarHeight = 20;
constexpr int kTabSheetBottomGap = 22;
// Tray balloons hold a title of 63 and a text of 255 bytes.
constexpr size_t kBalloonTitleBytes = 63;
constexpr size_t kBalloonTextBytes = 255;
constexpr int kBalloonMs = 5000;

QPointer<CMainDlg> g_mainWindow;

}  // namespace

// The resources live in the library; a static library needs them initialised by name,
// outside any namespace.
static void InitResources() { Q_INIT_RESOURCE(veyka_icon); }

CMainDlg::CMainDlg(QWidget* parent) : QDialog(parent) {
    InitResources();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    setWindowTitle(QStringLiteral("Dialog"));

    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    BuildMenu();
    m_client = new QWidget(this);

    // Template 28160: 706 x 315 dialog units, the tab control at (6, 0), 695 x 312.
    const DialogUnits du(font());
    m_tabSheet = new CTabSheet(m_client);
    SetControlId(m_tabSheet, kTabSheetId);
    m_tabSheet->setGeometry(du.Rect(6, 0, 695, 312));
    const QSize client = du.Size(706, 315);
    resize(client.width(), client.height() + m_menuBar->sizeHint().height());
    LayOutFrame();

    StartCleanupFromCommandLine(QCoreApplication::arguments());
    theSettings.Load();
}

CMainDlg::~CMainDlg() {
    // The tab sheet gives its pages back; the browser and options pages are ours to delete,
    // the album page belongs to the application object.
    delete m_tabSheet;
    m_tabSheet = nullptr;
}

void CMainDlg::BuildMenu() {
    auto add = [this](QMenu* menu, int id, const QString& text, void (CMainDlg::*handler)()) {
        QAction* action = menu ? menu->addAction(text) : m_menuBar->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        m_commands[id] = action;
    };
    QMenu* operate = m_menuBar->addMenu(QStringLiteral("  操作  "));
    add(operate, ID_START_DOWNLOAD, QStringLiteral("开始下载"), &CMainDlg::OnStartDownload);
    add(operate, ID_EXPORT_ADDRESSES, QStringLiteral("导出下载地址用迅雷下载"),
        &CMainDlg::OnExportAddresses);
    add(operate, ID_PAUSE_DOWNLOAD, QStringLiteral("暂停下载"), &CMainDlg::OnPauseDownload);
    add(operate, ID_RESUME_DOWNLOAD, QStringLiteral("继续下载"), &CMainDlg::OnResumeDownload);
    add(operate, ID_STOP_DOWNLOAD, QStringLiteral("停止下载"), &CMainDlg::OnStopDownload);
    operate->addSeparator();
    add(operate, ID_OPEN_SAVE_DIR, QStringLiteral("打开图片保存目录"), &CMainDlg::OnOpenSaveDir);
    add(operate, ID_MINIMIZE_TO_TRAY, QStringLiteral("最小化到托盘"), &CMainDlg::OnMinimizeToTray);
    add(operate, ID_EXIT, QStringLiteral("退出"), &CMainDlg::OnExit);
    add(nullptr, ID_UPDATE, QStringLiteral("更新升级"), &CMainDlg::OnUpdate);
    add(nullptr, ID_PROMOTE, QStringLiteral("参与推广获取佣金"), &CMainDlg::OnHelp);
    QMenu* help = m_menuBar->addMenu(QStringLiteral("  帮助？  "));
    add(help, ID_HELP, QStringLiteral("使用帮助"), &CMainDlg::OnHelp);
    help->addSeparator();
    add(help, ID_FORUM, QStringLiteral("官方论坛（建议反馈）"), &CMainDlg::OnForum);
}

CMainDlg* CMainDlg::Instance() { return g_mainWindow; }

QAction* CMainDlg::CommandAction(int id) const {
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

bool CMainDlg::OnInitDialog() {
    if (m_initialised) return true;
    m_initialised = true;

    // 1. The program icon.
    m_icon = QIcon(QStringLiteral(":/res/VeykaAlbum.png"));
    setWindowIcon(m_icon);

    // 3. Pages; the window opens on the album page.
    CreatePages();

    // 4. The tab sheet ends 22 pixels above the client area's bottom.
    const QRect client = m_client->rect();
    QRect sheet = m_tabSheet->geometry();
    sheet.setBottom(client.bottom() - kTabSheetBottomGap);
    m_tabSheet->setGeometry(sheet);

    // 5. The status bar over the client area's bottom 20 pixels.
    m_statusBar = new StatusBar(m_client);
    SetControlId(m_statusBar, kStatusBarId);
    m_statusBar->setGeometry(0, client.height() - kStatusBarHeight, client.width(),
                             kStatusBarHeight);
    m_statusBar->SetParts({120, 420, -1});
    m_statusBar->show();
    // Pane 1 follows the album page's download runs.
    m_runProgress = new RunProgressPane;
    m_statusBar->SetPaneWidget(1, m_runProgress);
    m_runProgress->Follow(qobject_cast<CBaseAlbumDlg*>(theAlbumPage));

    // 6. From here on workers reach the window.
    g_mainWindow = this;
    InstallServices();

    // 7. Title.
    setWindowTitle(kCaption + QStringLiteral(" v") + QStringLiteral(VEYKA_APP_VERSION));

    // 8. Layout.
    m_layout.Init(m_client);
    m_layout.SetItemWindow(m_statusBar, ResizeLayout::KEEP_NEAR,
                           ResizeLayout::KEEP_SIZE | ResizeLayout::FOLLOW_FAR);
    m_layout.SetItemWindow(m_tabSheet, ResizeLayout::KEEP_NEAR,
                           ResizeLayout::KEEP_NEAR | ResizeLayout::FOLLOW_FAR);

    // 9. Size from the settings, always centred.
    PlaceWindow();

    // 10. Version check.
    StartUpdateCheckAtStart();

    // 11. Tray icon.
    AddTrayIcon();
    return true;
}

void CMainDlg::CreatePages() {
    m_browserPage = std::make_unique<CIEExplorerDlg>();
    m_optionsPage = std::make_unique<CRecommendDlg>();
    m_tabSheet->AddPage(QStringLiteral("我的Veyka"), m_browserPage.get(), 28176);
    m_tabSheet->AddPage(QStringLiteral("查看下载相册"), theAlbumPage, theAlbumPageTemplate);
    m_tabSheet->AddPage(QStringLiteral("选项设置"), m_optionsPage.get(), 28224);
    m_tabSheet->Show(0);
    m_tabSheet->SetCurSel(1);
}

void CMainDlg::InstallServices() {
    QPointer<CMainDlg> self(this);
    ServiceHandlers handlers;
    handlers.statusText = [self](const std::string& text, int pane) {
        RunOnGuiThread([&] {
            if (self) self->SetStatusText(FromAnsi(text), pane);
        });
    };
    handlers.trayTip = [self](const std::string& text, const std::string& title) {
        RunOnGuiThread([&] {
            if (self) self->ShowTrayTip(FromAnsi(text), FromAnsi(title));
        });
    };
    handlers.notice = [self](int code, const std::string& text) {
        RunOnGuiThread([&] {
            if (self) self->OnMainNotice(code, text);
        });
    };
    // The dispatcher has already refused every address that is not http or https.
    handlers.openUrl = [](const std::string& address) {
        RunOnGuiThread([&] { QDesktopServices::openUrl(QUrl(FromAnsi(address))); });
    };
    handlers.openPath = [](const std::string& path) {
        RunOnGuiThread([&] { QDesktopServices::openUrl(QUrl::fromLocalFile(FromAnsi(path))); });
    };
    handlers.runOnUiThread = [](const std::function<void()>& fn) { RunOnGuiThread(fn); };
    InstallServiceHandlers(std::move(handlers));
    theSettings.SetHistoryProblemHandler([self](const HistoryProblem& problem) {
        RunOnGuiThread([&] {
            if (self) self->OnHistoryProblem(problem);
        });
    });
}

void CMainDlg::PlaceWindow() {
    const int left = theSettings.left, top = theSettings.top;
    const QRect stored(left, top, theSettings.right - left, theSettings.bottom - top);
    if (stored.width() > 500 && stored.height() > 400)
        setGeometry(stored);
    else
        setGeometry(0, 0, 800, 600);
    // A hidden window gets its resize event only when shown; the children follow now.
    OnSize();
    CenterWindow();
    // The frame is learnt after the window is shown; placing the window with its client
    // area's size alone leaves it lower by half the title bar, or on a small screen with
    // its bottom (the status bar) below the screen's edge.
    KeepOnScreen(this);
}

void CMainDlg::CenterWindow() { FitOnScreen(this); }

void CMainDlg::StartUpdateCheckAtStart() {
    SetStatusText(QStringLiteral("正在检查是否有最新版本……"), 2);
    if (m_inModalRun) StartUpdateThread(&UpdateCheckAtStart);
}

void CMainDlg::StartUpdateThread(int (*flow)(const UpdateUi*)) {
    // The worker outlives neither its window's boxes nor the process: every window step
    // runs on the UI thread and is skipped once the window is gone.
    QPointer<CMainDlg> self(this);
    auto ui = std::make_shared<UpdateUi>();
    ui->askToUpdate = [self](const std::string& caption, const std::string& text) {
        bool yes = false;
        RunOnGuiThread([&] {
            if (self) yes = AskToUpdate(self, FromAnsi(caption), FromAnsi(text));
        });
        return yes;
    };
    ui->download = [self](const std::string& address, const std::string& target) {
        bool complete = false;
        RunOnGuiThread([&] {
            if (!self) return;
            CHttpDownloadDlg dlg(self);
            dlg.downloadUrl = address;
            dlg.targetPath = target;
            dlg.overwriteWithoutAsking = true;
            complete = dlg.DoModal() == QDialog::Accepted;
        });
        return complete;
    };
    std::thread([ui, flow] { flow(ui.get()); }).detach();
}

void CMainDlg::AddTrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    m_tray = new QSystemTrayIcon(m_icon, this);
    m_tray->setToolTip(kCaption);
    connect(m_tray, &QSystemTrayIcon::activated, this, &CMainDlg::OnTrayActivated);
    m_tray->show();
}

void CMainDlg::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick) return;
    show();
    raise();
    activateWindow();
}

int CMainDlg::DoModal() {
    m_inModalRun = true;
    OnInitDialog();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    if (!m_closed) loop.exec(QEventLoop::DialogExec);
    return result();
}

void CMainDlg::SetStatusText(const QString& text, int pane) {
    if (m_statusBar) m_statusBar->SetText(text, pane);
}

QString CMainDlg::StatusText(int pane) const {
    return m_statusBar ? m_statusBar->Text(pane) : QString();
}

void CMainDlg::ShowTrayTip(const QString& text, const QString& title,
                           QSystemTrayIcon::MessageIcon icon) {
    if (!m_tray) return;
    m_tray->showMessage(CutToAnsiBytes(title, kBalloonTitleBytes),
                        CutToAnsiBytes(text, kBalloonTextBytes), icon, kBalloonMs);
}

void CMainDlg::OnMainNotice(int code, const std::string& text) {
    QMessageBox::Icon icon;
    switch (code) {
        case NOTICE_UP_TO_DATE:
        case NOTICE_TEXT:
            icon = QMessageBox::Information;
            break;
        case NOTICE_RUN_INCOMPLETE:
            icon = QMessageBox::Warning;
            break;
        case NOTICE_NO_VERSION_INFO:
        case NOTICE_SAVE_DIR_MISSING:
        case NOTICE_NOTHING_TICKED:
            icon = QMessageBox::Critical;
            break;
        default:
            return;
    }
    const QString shown = FromAnsi(NoticeText(code, text));
    SetStatusText(shown, 2);
    // A run with failures says so in its balloon as well as in its box.
    ShowTrayTip(
        shown, kCaption,
        icon == QMessageBox::Warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    AppMessageBox(this, shown, QMessageBox::Ok, icon);
}

void CMainDlg::OnHistoryProblem(const HistoryProblem& problem) {
    const std::string text = problem.kind == HistoryProblem::MovedAside
                                 ? "下载历史文件已损坏（" + problem.reason + "），已移到 " +
                                       problem.movedTo + "，并新建了下载历史"
                                 : "下载历史未能保存：" + problem.path + "：" + problem.reason;
    const QString shown = FromAnsi(text);
    SetStatusText(shown, 2);
    ShowTrayTip(shown, kCaption);
}

bool CMainDlg::AlbumStartEnabled() const {
    QWidget* button = GetDlgItem(theAlbumPage, kStartButtonId);
    return button && button->isEnabled();
}

void CMainDlg::CallAlbumPage(const char* slot) {
    if (theAlbumPage) QMetaObject::invokeMethod(theAlbumPage, slot, Qt::DirectConnection);
}

void CMainDlg::OnStartDownload() {
    if (AlbumStartEnabled())
        CallAlbumPage("OnStartDownload");
    else
        AppMessageBox(this, QStringLiteral("没有相册可以下载，请先获取出相册并勾选!"));
}

void CMainDlg::OnExportAddresses() {
    if (AlbumStartEnabled())
        CallAlbumPage("OnExportAddresses");
    else
        AppMessageBox(this, QStringLiteral("没有相册可以下载，请先获取出相册并勾选!"));
}

void CMainDlg::OnPauseDownload() {
    PauseDownload();
    if (m_runProgress) m_runProgress->Refresh();
}

void CMainDlg::OnResumeDownload() {
    ResumeDownload();
    if (m_runProgress) m_runProgress->Refresh();
}

void CMainDlg::OnStopDownload() {
    StopDownload();
    if (m_runProgress) m_runProgress->Refresh();
}

void CMainDlg::OnOpenSaveDir() {
    const std::string dir = theSettings.SavePath();
    // An installed program's default save folder exists only once something asked for it.
    PrepareDefaultSaveDir(dir);
    OpenPath(dir);
}

void CMainDlg::OnMinimizeToTray() {
    // Without a tray there would be no way back to a hidden window.
    if (m_tray) {
        hide();
        ShowTrayTip(QStringLiteral("已最小化到托盘区域，双击后打开界面!"), kCaption);
    } else {
        showMinimized();
    }
}

void CMainDlg::OnExit() { accept(); }

void CMainDlg::OnUpdate() { StartUpdateThread(&UpdateNow); }

void CMainDlg::OnHelp() { OpenUrl(theSoftInfo.HelpUrl()); }

void CMainDlg::OnForum() { OpenUrl(theSoftInfo.ForumUrl()); }

void CMainDlg::SaveAndRemoveTray() {
    if (m_closed) return;
    m_closed = true;
    // The rectangle without the window manager's frame, the measure that PlaceWindow gives
    // back: the frame is not known before the window is first shown, so a stored outer
    // rectangle would grow the window by its frame at every start. A minimised window
    // reports its normal rectangle, so it reopens at its last size.
    const QRect r = geometry();
    theSettings.left = r.x();
    theSettings.top = r.y();
    theSettings.right = r.x() + r.width();
    theSettings.bottom = r.y() + r.height();
    theSettings.Save();
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
    }
}

void CMainDlg::accept() {
    SaveAndRemoveTray();
    QDialog::accept();
}

void CMainDlg::reject() {
    SaveAndRemoveTray();
    QDialog::reject();
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    // Neither Enter nor Escape closes the main window; Enter that a focused button of a
    // page passed on presses that button.
    if (IsEnterOrEscape(event)) {
        if (event->key() != Qt::Key_Escape && !event->isAutoRepeat()) PressIfButton(focusWidget());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    OnSize();
}

void CMainDlg::OnSize() {
    LayOutFrame();
    m_layout.Apply();
}

void CMainDlg::LayOutFrame() {
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), menuHeight);
    m_client->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}
