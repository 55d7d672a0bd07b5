#include "app/MainWindow.h"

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
#include <QShortcut>
#include <QThread>
#include <QUrl>
#include <memory>
#include <thread>

#include "album/AlbumPageBase.h"
#include "album/Coalescer.h"
#include "album/RunContext.h"
#include "album/RunProgressPane.h"
#include "app/AnsiText.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/MessageBoxes.h"
#include "app/NoticeTexts.h"
#include "app/UiThread.h"
#include "controls/ControlId.h"
#include "controls/DialogKeys.h"
#include "controls/DialogUnits.h"
#include "controls/DownloadDialog.h"
#include "controls/ScreenFit.h"
#include "controls/StatusBar.h"
#include "controls/TabSheet.h"
#include "pages/BrowserPage.h"
#include "pages/OptionsPage.h"
#include "persistence/AppSettings.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "update/SelfUpdate.h"
#include "update/SoftInfo.h"

namespace {

constexpr int kStartButtonId = 1004;
constexpr int kStatusBarHeight = 20;
constexpr int kTabSheetBottomGap = 22;
// Tray balloons hold a title of 63 and a text of 255 bytes.
constexpr size_t kBalloonTitleBytes = 63;
constexpr size_t kBalloonTextBytes = 255;
constexpr int kBalloonMs = 5000;

}  // namespace

// The resources live in the library; a static library needs them initialised by name,
// outside any namespace.
static void InitResources() { Q_INIT_RESOURCE(veyka_icon); }

MainWindow::MainWindow(RunContext& context, AppSettings& settings, QWidget* albumPage,
                       QWidget* parent)
    : QDialog(parent),
      m_context(context),
      m_settings(settings),
      m_albumPage(albumPage),
      m_status(std::make_shared<StatusMailbox>()) {
    InitResources();
    m_statusShow = new Coalescer(
        AlbumPageWorker::kShowEvery, [this] { ShowPendingStatus(); }, this);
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
    m_tabSheet = new TabSheet(m_client);
    SetControlId(m_tabSheet, kTabSheetId);
    m_tabSheet->setGeometry(du.Rect(6, 0, 695, 312));
    const QSize client = du.Size(706, 315);
    resize(client.width(), client.height() + m_menuBar->sizeHint().height());
    LayOutFrame();

    m_cleanup.Start(QCoreApplication::arguments());
    m_settings.UseProgramFiles(m_context.files);
    m_settings.Load(&m_context.hosts);
}

MainWindow::~MainWindow() {
    JoinUpdateThread();
    // The page outlives the window, its worker does not: nothing it still says could be
    // shown.
    if (AlbumPageBase* page = AlbumPage()) page->StopWorker();
    // The tab sheet gives its pages back; the browser and options pages are ours to delete,
    // the album page belongs to the application object.
    delete m_tabSheet;
    m_tabSheet = nullptr;
}

AlbumPageBase* MainWindow::AlbumPage() const {
    return qobject_cast<AlbumPageBase*>(m_albumPage.data());
}

bool MainWindow::ConfirmClose() {
    AlbumPageBase* page = AlbumPage();
    if (page && page->IsRunning()) {
        const bool stop = m_askStopRun
                              ? m_askStopRun()
                              : AppMessageBox(this, tr("正在下载图片，确定要停止下载并退出吗？"),
                                              QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::Question) == QMessageBox::Yes;
        if (!stop) return false;
    }
    // A run's transfers are cancelled and its history written and closed; a fetch just ends.
    if (page) page->StopWorker();
    return true;
}

void MainWindow::BuildMenu() {
    auto add = [this](QMenu* menu, int id, const QString& text, void (MainWindow::*handler)(),
                      const QKeySequence& keys = {}) {
        QAction* action = menu ? menu->addAction(text) : m_menuBar->addAction(text);
        action->setData(id);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            // The window itself carries the shortcut, so that it works whichever page or
            // control has the focus and with the menu closed.
            addAction(action);
        }
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        m_commands[id] = action;
    };
    QMenu* operate = m_menuBar->addMenu(tr("操作(&O)"));
    add(operate, ID_START_DOWNLOAD, tr("开始下载(&S)"), &MainWindow::OnStartDownload);
    add(operate, ID_EXPORT_ADDRESSES, tr("导出下载地址用迅雷下载(&E)"),
        &MainWindow::OnExportAddresses);
    add(operate, ID_PAUSE_DOWNLOAD, tr("暂停下载(&P)"), &MainWindow::OnPauseDownload,
        QKeySequence(Qt::CTRL | Qt::Key_P));
    add(operate, ID_RESUME_DOWNLOAD, tr("继续下载(&R)"), &MainWindow::OnResumeDownload,
        QKeySequence(Qt::CTRL | Qt::Key_R));
    add(operate, ID_STOP_DOWNLOAD, tr("停止下载(&T)"), &MainWindow::OnStopDownload,
        QKeySequence(Qt::CTRL | Qt::Key_T));
    operate->addSeparator();
    add(operate, ID_OPEN_SAVE_DIR, tr("打开图片保存目录(&F)"), &MainWindow::OnOpenSaveDir);
    add(operate, ID_MINIMIZE_TO_TRAY, tr("最小化到托盘(&M)"), &MainWindow::OnMinimizeToTray);
    add(operate, ID_EXIT, tr("退出(&X)"), &MainWindow::OnExit);
    add(nullptr, ID_UPDATE, tr("更新升级(&U)"), &MainWindow::OnUpdate);
    add(nullptr, ID_PROMOTE, tr("参与推广获取佣金(&G)"), &MainWindow::OnHelp);
    QMenu* help = m_menuBar->addMenu(tr("帮助(&H)"));
    add(help, ID_HELP, tr("使用帮助(&H)"), &MainWindow::OnHelp);
    help->addSeparator();
    add(help, ID_FORUM, tr("官方论坛（建议反馈）(&B)"), &MainWindow::OnForum);
    // F10 opens the first menu, as in every desktop program with a menu bar.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        const QList<QAction*> menus = m_menuBar->actions();
        if (menus.isEmpty()) return;
        m_menuBar->setFocus(Qt::ShortcutFocusReason);
        m_menuBar->setActiveAction(menus.first());
    });
    UpdateRunCommands();
}

void MainWindow::UpdateRunCommands() {
    const AlbumPageBase* page = AlbumPage();
    const bool running = page && page->IsRunning();
    if (!running) m_paused = false;
    auto enable = [this](int id, bool on) {
        if (QAction* action = CommandAction(id)) action->setEnabled(on);
    };
    enable(ID_PAUSE_DOWNLOAD, running && !m_paused);
    enable(ID_RESUME_DOWNLOAD, running && m_paused);
    enable(ID_STOP_DOWNLOAD, running);
}

QAction* MainWindow::CommandAction(int id) const {
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

bool MainWindow::OnInitDialog() {
    if (m_initialised) return true;
    m_initialised = true;

    m_icon = QIcon(QStringLiteral(":/res/VeykaAlbum.png"));
    setWindowIcon(m_icon);

    // The window opens on the album page.
    CreatePages();

    // The tab sheet leaves the client area's bottom to the status bar.
    const QRect client = m_client->rect();
    QRect sheet = m_tabSheet->geometry();
    sheet.setBottom(client.bottom() - kTabSheetBottomGap);
    m_tabSheet->setGeometry(sheet);

    m_statusBar = new StatusBar(m_client);
    SetControlId(m_statusBar, kStatusBarId);
    m_statusBar->setGeometry(0, client.height() - kStatusBarHeight, client.width(),
                             kStatusBarHeight);
    m_statusBar->SetParts({120, 420, -1});
    m_statusBar->show();
    // Pane 1 follows the album page's download runs.
    m_runProgress = new RunProgressPane(m_context.control);
    m_statusBar->SetPaneWidget(1, m_runProgress);
    m_runProgress->Follow(AlbumPage());
    if (AlbumPageBase* page = AlbumPage()) {
        // A run's end resets the pause (UpdateRunCommands), so a start finds none.
        auto runChanged = [this] {
            UpdateRunCommands();
            ShowRunInTray();
        };
        connect(page, &AlbumPageBase::RunStarted, this, runChanged);
        connect(page, &AlbumPageBase::RunProgressed, this, [this] {
            // The workers' status texts waiting now are shown with the run's state, in the
            // same repaint of the window rather than one of their own.
            m_statusShow->FlushNow();
            ShowRunInTray();
        });
        connect(page, &AlbumPageBase::WorkerFinished, this, runChanged);
    }

    // Only now that the status bar exists: from here on workers reach the window.
    InstallServices();

    setWindowTitle(ProgramTitle() + QStringLiteral(" v") + QStringLiteral(VEYKA_APP_VERSION));

    // The status bar stays at the bottom; the tab sheet takes what the window grows by.
    m_layout.Init(m_client);
    m_layout.SetItemWindow(m_statusBar, ResizeLayout::KEEP_NEAR,
                           ResizeLayout::KEEP_SIZE | ResizeLayout::FOLLOW_FAR);
    m_layout.SetItemWindow(m_tabSheet, ResizeLayout::KEEP_NEAR,
                           ResizeLayout::KEEP_NEAR | ResizeLayout::FOLLOW_FAR);

    PlaceWindow();

    // The check says so in the status bar, which exists by now.
    StartUpdateCheckAtStart();
    // A settings file that was not read leaves the defaults in use (and is not written over
    // at the close): the user is told which file and why.
    if (!m_settings.LoadProblem().empty()) {
        const QString text =
            tr("未读取设置文件 %1（%2），当前使用默认设置")
                .arg(FromAnsi(m_settings.cfgPath), FromAnsi(m_settings.LoadProblem()));
        SetStatusText(text, 2);
        QPointer<MainWindow> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, text] {
                if (self) AppMessageBox(self, text, QMessageBox::Ok, QMessageBox::Warning);
            },
            Qt::QueuedConnection);
    }

    AddTrayIcon();
    return true;
}

void MainWindow::CreatePages() {
    m_browserPage = std::make_unique<BrowserPage>(m_context.hosts);
    m_optionsPage = std::make_unique<OptionsPage>(m_context, m_settings);
    m_tabSheet->AddPage(tr("我的Veyka"), m_browserPage.get(), 28176);
    m_tabSheet->AddPage(tr("查看下载相册"), m_albumPage.data(), AlbumPageBase::kTemplateId);
    m_tabSheet->AddPage(tr("选项设置"), m_optionsPage.get(), 28224);
    m_tabSheet->Show(0);
    m_tabSheet->SetCurSel(1);
}

void MainWindow::InstallServices() {
    // Workers reach the window only through the application object's queue, and each step
    // finds out there whether the window still exists; none waits for it.
    QPointer<MainWindow> self(this);
    auto onUiThread = [] { return QThread::currentThread() == qApp->thread(); };
    // On the UI thread itself a step is taken at once.
    auto later = [onUiThread](std::function<void()> fn) {
        if (onUiThread())
            fn();
        else
            QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
    };
    ServiceHandlers handlers;
    handlers.statusText = [self, box = m_status, later, onUiThread](const std::string& text,
                                                                    int pane) {
        if (pane < 0 || pane > 2) return;
        if (onUiThread()) {
            {
                std::lock_guard lock(box->mutex);
                box->pending[pane] = false;
            }
            if (self) self->SetStatusText(FromAnsi(text), pane);
            return;
        }
        {
            std::lock_guard lock(box->mutex);
            box->text[pane] = FromAnsi(text);
            box->pending[pane] = true;
        }
        if (!box->posted.exchange(true))
            later([self] {
                if (self) self->m_statusShow->Poke();
            });
    };
    handlers.trayTip = [self, later](const std::string& text, const std::string& title) {
        later([self, text = FromAnsi(text), title = FromAnsi(title)] {
            if (self) self->ShowTrayTip(text, title);
        });
    };
    handlers.notice = [self, onUiThread](int code, const std::string& text) {
        if (onUiThread()) {
            if (self) self->OnMainNotice(code, text);
            return;
        }
        // Two turns of the queue: what the worker posted right after its notice (the end
        // of its run, which gives the buttons back) is taken before the box holds the
        // window.
        QMetaObject::invokeMethod(
            qApp,
            [self, code, text] {
                QMetaObject::invokeMethod(
                    qApp,
                    [self, code, text] {
                        if (!self) return;
                        // What the worker said before its notice is shown first, so that nothing
                        // older overwrites the notice's text afterwards.
                        self->ShowPendingStatus();
                        self->OnMainNotice(code, text);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    };
    // The dispatcher has already refused every address that is not http or https.
    handlers.openUrl = [later](const std::string& address) {
        later([address = FromAnsi(address)] { QDesktopServices::openUrl(QUrl(address)); });
    };
    handlers.openPath = [later](const std::string& path) {
        later([path = FromAnsi(path)] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    };
    handlers.runOnUiThread = [](const std::function<void()>& fn) { RunOnGuiThread(fn); };
    m_context.services.Install(std::move(handlers));
    m_settings.SetHistoryProblemHandler([self, later](const HistoryProblem& problem) {
        later([self, problem] {
            if (self) self->OnHistoryProblem(problem);
        });
    });
}

void MainWindow::ShowPendingStatus() {
    QString texts[3];
    bool pending[3];
    {
        // Cleared first: a text that comes while these are shown asks for another showing.
        m_status->posted = false;
        std::lock_guard lock(m_status->mutex);
        for (int pane = 0; pane < 3; ++pane) {
            pending[pane] = m_status->pending[pane];
            m_status->pending[pane] = false;
            if (pending[pane]) texts[pane] = std::move(m_status->text[pane]);
        }
    }
    // A held run's pictures under way still end and say so; pane 2 keeps saying that the
    // run is paused.
    if (m_paused) pending[2] = false;
    for (int pane = 0; pane < 3; ++pane)
        if (pending[pane]) SetStatusText(texts[pane], pane);
}

void MainWindow::PlaceWindow() {
    const int left = m_settings.left, top = m_settings.top;
    const QRect stored(left, top, m_settings.right - left, m_settings.bottom - top);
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

void MainWindow::CenterWindow() { FitOnScreen(this); }

void MainWindow::StartUpdateCheckAtStart() {
    SetStatusText(NoticeTexts::CheckingForUpdate(), 2);
    if (m_inModalRun) StartUpdateThread(&UpdateCheckAtStart);
}

void MainWindow::StartUpdateThread(int (*flow)(const UpdateUi*)) {
    // Flows that have ended are joined here; one still running (a slow start-up check)
    // keeps its thread, and the update command's own guard refuses a second update.
    m_updateWorkers.remove_if([](UpdateWorker& worker) {
        if (!worker.done) return false;
        worker.thread.join();
        return true;
    });
    // Every window step runs on the UI thread and is skipped once the window closes; the
    // close cancels the flow's requests and joins the thread.
    QPointer<MainWindow> self(this);
    std::atomic<bool>* closing = &m_closing;
    auto ui = std::make_shared<UpdateUi>();
    ui->context = &m_context;
    ui->cancel = &m_closing;
    ui->askToUpdate = [self, closing](const std::string& version, const std::string& news) {
        bool yes = false;
        RunOnGuiThread([&] {
            if (self && !*closing)
                yes = AskToUpdate(self, NoticeTexts::UpdateQuestion(FromAnsi(version)),
                                  FromAnsi(news));
        });
        return yes;
    };
    ui->report = [self, closing](UpdateNews news, const std::string& version, int pane) {
        RunOnGuiThread([&] {
            if (!self || *closing) return;
            // Pane 0 is narrow and pane 2 says the same at length: pane 0 has the short
            // form.
            if (pane == 0 && news == UpdateNews::UpToDate)
                self->SetStatusText(tr("v%1 已是最新版本").arg(FromAnsi(version)), 0);
            else
                self->SetStatusText(NoticeTexts::News(news, FromAnsi(version)), pane);
        });
    };
    ui->download = [self, closing](const std::string& address, const std::string& target) {
        bool complete = false;
        RunOnGuiThread([&] {
            if (!self || *closing) return;
            DownloadDialog dlg(self);
            dlg.downloadUrl = address;
            dlg.targetPath = target;
            dlg.overwriteWithoutAsking = true;
            complete = dlg.DoModal() == QDialog::Accepted;
            if (!complete && self)
                self->SetStatusText(NoticeTexts::UpdateDownloadEnded(dlg.Cancelled()), 2);
        });
        return complete;
    };
    UpdateWorker& worker = m_updateWorkers.emplace_back();
    std::atomic<bool>* done = &worker.done;
    worker.thread = std::thread([ui, flow, done, self, closing] {
        flow(ui.get());
        // However the flow ended (some ends report nothing), the check is no longer under
        // way: its words must not stay in the status bar.
        RunOnGuiThread([&] {
            if (self && !*closing && self->StatusText(2) == NoticeTexts::CheckingForUpdate())
                self->SetStatusText(QString(), 2);
        });
        *done = true;
    });
}

void MainWindow::JoinUpdateThread() {
    // A second close that comes while the first waits here leaves the waiting to it.
    if (m_updateWorkers.empty() || m_joiningUpdate) return;
    m_joiningUpdate = true;
    m_closing = true;
    // A flow may be handing a step to this thread: take those steps (they return at once
    // now) until every flow has ended.
    for (UpdateWorker& worker : m_updateWorkers) {
        while (!worker.done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        worker.thread.join();
    }
    m_updateWorkers.clear();
    m_joiningUpdate = false;
}

void MainWindow::AddTrayIcon() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    m_tray = new QSystemTrayIcon(m_icon, this);
    m_tray->setToolTip(ProgramTitle());
    connect(m_tray, &QSystemTrayIcon::activated, this, &MainWindow::OnTrayActivated);
    m_tray->setContextMenu(TrayMenu());
    m_tray->show();
}

QMenu* MainWindow::TrayMenu() {
    if (m_trayMenu) return m_trayMenu;
    m_trayMenu = new QMenu(this);
    QAction* show = m_trayMenu->addAction(tr("显示主界面(&S)"));
    connect(show, &QAction::triggered, this, &MainWindow::ShowFromTray);
    m_trayMenu->addSeparator();
    // The menu's own commands, so that they are enabled and disabled together.
    for (int id : {ID_PAUSE_DOWNLOAD, ID_RESUME_DOWNLOAD, ID_STOP_DOWNLOAD})
        m_trayMenu->addAction(CommandAction(id));
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(CommandAction(ID_EXIT));
    return m_trayMenu;
}

QString MainWindow::TrayToolTip() const {
    const AlbumPageBase* page = AlbumPage();
    if (!page || !page->IsRunning() || !m_runProgress || !m_runProgress->ShowsRun())
        return ProgramTitle();
    const RunTally::Counts counts = page->Tally().Snapshot();
    const int total = counts.Total();
    const int percent = total > 0 ? counts.Done() * 100 / total : 0;
    QString tip = ProgramTitle() + QLatin1Char('\n') +
                  tr("已下载 %1/%2 张（%3%）").arg(counts.Done()).arg(total).arg(percent);
    if (m_paused) tip += QLatin1Char('\n') + tr("已暂停");
    return tip;
}

void MainWindow::ShowRunInTray() {
    if (m_tray) m_tray->setToolTip(TrayToolTip());
}

void MainWindow::ShowFromTray() {
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick) return;
    ShowFromTray();
}

int MainWindow::DoModal() {
    m_inModalRun = true;
    OnInitDialog();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    if (!m_closed) loop.exec(QEventLoop::DialogExec);
    return result();
}

void MainWindow::SetStatusText(const QString& text, int pane) {
    if (m_statusBar) m_statusBar->SetText(text, pane);
}

QString MainWindow::StatusText(int pane) const {
    return m_statusBar ? m_statusBar->Text(pane) : QString();
}

void MainWindow::ShowTrayTip(const QString& text, const QString& title,
                             QSystemTrayIcon::MessageIcon icon) {
    if (!m_tray) return;
    m_tray->showMessage(CutToAnsiBytes(title, kBalloonTitleBytes),
                        CutToAnsiBytes(text, kBalloonTextBytes), icon, kBalloonMs);
}

void MainWindow::OnMainNotice(int code, const std::string& text) {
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
    const QString shown = NoticeTexts::Notice(code, text);
    SetStatusText(shown, 2);
    // A run with failures says so in its balloon as well as in its box.
    ShowTrayTip(
        shown, ProgramTitle(),
        icon == QMessageBox::Warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    AppMessageBox(this, shown, QMessageBox::Ok, icon);
}

void MainWindow::OnHistoryProblem(const HistoryProblem& problem) {
    const QString shown = NoticeTexts::History(problem);
    SetStatusText(shown, 2);
    ShowTrayTip(shown, ProgramTitle());
}

bool MainWindow::AlbumStartEnabled() const {
    QWidget* button = GetDlgItem(m_albumPage.data(), kStartButtonId);
    return button && button->isEnabled();
}

void MainWindow::CallAlbumPage(const char* slot) {
    if (m_albumPage) QMetaObject::invokeMethod(m_albumPage.data(), slot, Qt::DirectConnection);
}

void MainWindow::OnStartDownload() {
    if (AlbumStartEnabled())
        CallAlbumPage("OnStartDownload");
    else
        AppMessageBox(this, tr("没有相册可以下载，请先获取出相册并勾选!"));
}

void MainWindow::OnExportAddresses() {
    if (AlbumStartEnabled())
        CallAlbumPage("OnExportAddresses");
    else
        AppMessageBox(this, tr("没有相册可以下载，请先获取出相册并勾选!"));
}

void MainWindow::OnPauseDownload() {
    m_context.control.Pause();
    SetPaused(true);
    SetStatusText(tr("暂停下载"), 2);
}

void MainWindow::OnResumeDownload() {
    m_context.control.Resume();
    SetPaused(false);
    SetStatusText(tr("继续下载"), 2);
}

void MainWindow::OnStopDownload() {
    m_context.control.Stop();
    SetPaused(false);
    SetStatusText(tr("停止下载"), 2);
}

void MainWindow::SetPaused(bool paused) {
    const bool running = AlbumPage() && AlbumPage()->IsRunning();
    m_paused = paused && running;
    if (AlbumPageBase* page = AlbumPage()) page->SetPaused(paused);
    // What the pictures under way said during the pause is older than the text set now.
    {
        std::lock_guard lock(m_status->mutex);
        m_status->pending[2] = false;
    }
    UpdateRunCommands();
    ShowRunInTray();
    if (m_runProgress) m_runProgress->Refresh();
}

void MainWindow::OnOpenSaveDir() {
    const std::string dir = m_settings.SavePath();
    // An installed program's default save folder exists only once something asked for it.
    PrepareDefaultSaveDir(m_context.files, dir);
    m_context.services.OpenPath(dir);
}

void MainWindow::OnMinimizeToTray() {
    // Without a tray there would be no way back to a hidden window.
    if (m_tray) {
        hide();
        ShowTrayTip(tr("已最小化到托盘区域，双击后打开界面!"), ProgramTitle());
    } else {
        showMinimized();
    }
}

void MainWindow::OnExit() { accept(); }

void MainWindow::OnUpdate() { StartUpdateThread(&UpdateNow); }

void MainWindow::OnHelp() { m_context.services.OpenUrl(m_context.softInfo.HelpUrl()); }

void MainWindow::OnForum() { m_context.services.OpenUrl(m_context.softInfo.ForumUrl()); }

void MainWindow::SaveAndRemoveTray() {
    if (m_closed) return;
    m_closed = true;
    // The rectangle without the window manager's frame, the measure that PlaceWindow gives
    // back: the frame is not known before the window is first shown, so a stored outer
    // rectangle would grow the window by its frame at every start. A minimised window
    // reports its normal rectangle, so it reopens at its last size.
    const QRect r = geometry();
    m_settings.left = r.x();
    m_settings.top = r.y();
    m_settings.right = r.x() + r.width();
    m_settings.bottom = r.y() + r.height();
    m_settings.Save();
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
    }
}

void MainWindow::accept() {
    if (!m_closed && !ConfirmClose()) return;
    JoinUpdateThread();
    SaveAndRemoveTray();
    QDialog::accept();
}

void MainWindow::reject() {
    if (!m_closed && !ConfirmClose()) return;
    JoinUpdateThread();
    SaveAndRemoveTray();
    QDialog::reject();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Neither Enter nor Escape closes the main window; Enter that a focused button of a
    // page passed on presses that button.
    if (IsEnterOrEscape(event)) {
        if (event->key() != Qt::Key_Escape && !event->isAutoRepeat()) PressIfButton(focusWidget());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    OnSize();
}

void MainWindow::OnSize() {
    LayOutFrame();
    m_layout.Apply();
}

void MainWindow::LayOutFrame() {
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), menuHeight);
    m_client->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}
