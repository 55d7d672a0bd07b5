#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/CommandLine.h"
#include "controls/ResizeLayout.h"
#include "persistence/HistoryStore.h"

class AlbumPageBase;
class AppSettings;
class Coalescer;
class TabSheet;
struct RunContext;
struct UpdateUi;
class QAction;
class QMenu;
class QMenuBar;
class RunProgressPane;
class StatusBar;

// The program's only top-level window: a resizable dialog with the menu, the tab sheet
// of the three pages, a status bar of three panes and the tray icon. It carries out the
// menu commands, shows the notices that workers send, and provides the services that the
// core's dispatchers forward to. No worker waits for it: what they send is queued, and
// status texts show the latest a few times a second. The update check it starts is a
// worker it owns and joins before it goes.
class MainWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 28160;
    static constexpr int kTabSheetId = 28161;
    static constexpr int kStatusBarId = 3;

    enum Command : int {
        ID_START_DOWNLOAD = 40032,
        ID_EXPORT_ADDRESSES = 40033,
        ID_PAUSE_DOWNLOAD = 40010,
        ID_RESUME_DOWNLOAD = 40011,
        ID_STOP_DOWNLOAD = 40012,
        ID_OPEN_SAVE_DIR = 40035,
        ID_MINIMIZE_TO_TRAY = 40013,
        ID_EXIT = 40014,
        ID_UPDATE = 40008,
        ID_PROMOTE = 40036,
        ID_HELP = 40009,
        ID_FORUM = 40030,
    };

    // Checks the command line and loads `settings`, as the start-up asks. The window's
    // runs, services and pages use `context` and `settings`, which outlive the window.
    // `albumPage` (the application's, which outlives the window too) is its album tab: it
    // offers the slots OnStartDownload() and OnExportAddresses() and its "开始下载" button
    // as control 1004; when it is an AlbumPageBase, the window follows its runs.
    MainWindow(RunContext& context, AppSettings& settings, QWidget* albumPage = nullptr,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The set-up before the window is first shown; DoModal runs it when nobody did.
    bool OnInitDialog();
    // Shows the window and returns when it has closed, with its result. Hiding the window
    // (to the tray) does not end the run. Only the modal run starts the version check at
    // set-up: a window set up on its own (a test, an embedding) stays off the network.
    int DoModal();

    // The services, on the UI thread.
    void SetStatusText(const QString& text, int pane);
    // Shows the latest status texts that workers sent.
    void ShowPendingStatus();
    QString StatusText(int pane) const;
    void ShowTrayTip(const QString& text, const QString& title,
                     QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information);
    // Status pane 2, balloon and message box for a notice code; returns once the box is
    // closed. Codes without a text do nothing.
    void OnMainNotice(int code, const std::string& text);
    // A history that could not be used, or was replaced: status pane 2 and a balloon, no
    // box, since the download goes on.
    void OnHistoryProblem(const HistoryProblem& problem);

    // Closing while a download runs asks first; true when the window may close (the run
    // then stopped and its thread joined). Tests replace the question.
    bool ConfirmClose();
    std::function<bool()> m_askStopRun;

    QAction* CommandAction(int id) const;
    AlbumPageBase* AlbumPage() const;
    TabSheet* Tabs() const { return m_tabSheet; }
    StatusBar* StatusBarCtrl() const { return m_statusBar; }
    RunProgressPane* RunProgress() const { return m_runProgress; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    QWidget* ClientArea() const { return m_client; }
    bool HasTray() const { return m_tray != nullptr; }
    // The tray icon's menu (made on first use, with or without a tray) and its tip: the
    // program's title, and while a run is on its progress.
    QMenu* TrayMenu();
    QString TrayToolTip() const;

    // The menu commands.
    void OnStartDownload();
    void OnExportAddresses();
    void OnPauseDownload();
    void OnResumeDownload();
    void OnStopDownload();
    void OnOpenSaveDir();
    void OnMinimizeToTray();
    void OnExit();
    void OnUpdate();
    void OnHelp();
    void OnForum();

public slots:
    void accept() override;  // OnOK
    void reject() override;  // OnCancel

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildMenu();
    // The three pages of the tab sheet: browser, album (the application's) and options.
    void CreatePages();
    void InstallServices();
    void PlaceWindow();
    // Centres the window in its screen's available area, shrunk to it where the window
    // with its frame would not fit.
    void CenterWindow();
    void AddTrayIcon();
    void StartUpdateCheckAtStart();
    // Runs one update flow (start-up check or update command) on a detached worker whose
    // question box and download dialog belong to this window.
    void StartUpdateThread(int (*flow)(const UpdateUi*));
    // Cancels the update flows' requests and waits for their threads; their window steps
    // are skipped from now on.
    void JoinUpdateThread();
    void SaveAndRemoveTray();
    void LayOutFrame();
    void OnSize();
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void ShowFromTray();
    // Pause, continue and stop are enabled only while a run is on, and only the one of
    // pause and continue that applies.
    void UpdateRunCommands();
    void SetPaused(bool paused);
    void ShowRunInTray();
    // The album page's "开始下载" button (control 1004) decides whether the start and
    // export commands may run.
    bool AlbumStartEnabled() const;
    void CallAlbumPage(const char* slot);

    RunContext& m_context;
    AppSettings& m_settings;
    QPointer<QWidget> m_albumPage;
    // The latest status texts of workers, shown by m_statusShow on the UI thread; shared
    // with the services' handler, which a worker may still be calling while the window goes.
    struct StatusMailbox {
        std::mutex mutex;
        QString text[3];
        bool pending[3] = {false, false, false};
        std::atomic<bool> posted{false};
    };
    std::shared_ptr<StatusMailbox> m_status;
    Coalescer* m_statusShow = nullptr;
    CommandLineCleanup m_cleanup;
    // The version checks and updates under way or ended and not yet joined.
    struct UpdateWorker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::list<UpdateWorker> m_updateWorkers;
    std::atomic<bool> m_closing{false};
    bool m_joiningUpdate = false;
    QPointer<QSystemTrayIcon> m_tray;
    QMenu* m_trayMenu = nullptr;
    // The user paused the run under way.
    bool m_paused = false;
    std::unique_ptr<QWidget> m_browserPage;
    QIcon m_icon;
    std::unique_ptr<QWidget> m_optionsPage;
    ResizeLayout m_layout;
    StatusBar* m_statusBar = nullptr;
    RunProgressPane* m_runProgress = nullptr;
    TabSheet* m_tabSheet = nullptr;

    QMenuBar* m_menuBar = nullptr;
    QWidget* m_client = nullptr;  // the client area under the menu
    std::map<int, QAction*> m_commands;
    bool m_initialised = false;
    bool m_closed = false;
    bool m_inModalRun = false;
};
