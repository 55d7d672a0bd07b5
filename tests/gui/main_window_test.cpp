/*
 * Drives the whole main window, with its tabs, menus, status bar, tray menu and message boxes,
 * against temporary files and a simulated album site. init() gives each test its own folder and
 * points the hosts at a closed local port; tests that download start a simulator and put its
 * address in place. Settings and page must be ready before Open(), which builds, initialises and
 * shows the window. Runs work on other threads and report through signals, so the tests wait with
 * a time limit before they compare. Message boxes are caught and recorded, and addresses meant for
 * the desktop end in a sink object.
 */
#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "SiteSim.h"
#include "album/AlbumPage.h"
#include "album/RunContext.h"
#include "album/RunProgressPane.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "controls/ControlId.h"
#include "controls/StatusBar.h"
#include "controls/TabSheet.h"
#include "gui/BoxCatcher.h"
#include "gui/SandboxFiles.h"
#include "pages/BrowserPage.h"
#include "pages/OptionsPage.h"
#include "pages/PlaceholderPage.h"
#include "pages/WebView.h"
#include "persistence/AppSettings.h"
#include "platform/AppDir.h"
#include "platform/Services.h"
#include "site/SiteHosts.h"
#include "support/Sandbox.h"
#include "support/SimSite.h"
#include "update/SoftInfo.h"

// Receives every address the program hands to the desktop instead of a browser.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // In order of arrival. init() empties it, so each test counts from zero.
    std::vector<QUrl> opened;
public slots:
    // QDesktopServices finds this by the name "Open", so it has to stay a slot that takes one
    // QUrl.
    void Open(const QUrl& url) { opened.push_back(url); }
};

// An album page whose "开始下载" button is enabled, as after a catalogue was fetched.
class ReadyAlbumPage : public QWidget {
    Q_OBJECT
public:
    ReadyAlbumPage() {
        auto* button = new QPushButton(QStringLiteral("开始下载"), this);
        // The number ties the button to the window's start and export commands. The placeholder
        // page has no such button, and there the same commands end in a warning.
        SetControlId(button, 1004);
    }
    int starts = 0;
    int exports = 0;
public slots:
    // The window gets this page as a plain QWidget and cannot know its class, so the two slots are
    // reached through Qt's meta-object. Their names and empty parameter lists have to stay.
    void OnStartDownload() { ++starts; }
    void OnExportAddresses() { ++exports; }
};

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void FirstStartOpensCentredOnAlbumPage();
    void StoredRectangleDecidesSizeOnly_data();
    void StoredRectangleDecidesSizeOnly();
    void MenuHasEveryCommand_data();
    void MenuHasEveryCommand();
    void EnterAndEscapeDoNotClose_data();
    void EnterAndEscapeDoNotClose();
    void StartAndExportNeedTheStartButton();
    void NoticeCodes_data();
    void NoticeCodes();
    void NoticeFromWorkerDoesNotWaitForTheBox();
    void StatusTextFromWorker();
    void OpenUrlOnlyForWebAddresses();
    void CommandsOpenPages_data();
    void CommandsOpenPages();
    void BrowsersAreMadeWhenTheirPageIsFirstShown();
    void PauseResumeStopReachTheEngine();
    void BarGrowsWhenAnAlbumHoldsMoreThanAnnounced();
    void UnreadSettingsFileIsTold();
    void MinimiseWithoutTrayKeepsWindowReachable();
    void ChildrenFollowTheSize();
    void ClosingWritesTheRectangle_data();
    void ClosingWritesTheRectangle();
    void DetailListFitsTheFirstStartWindow();
    void PaneOneFollowsDownloadRuns();
    void HistoryProblemsShowWithoutABox();
    void PaneOneCountsAgainstTheTickedAlbumsAndShowsThePause();
    void ClosingDuringARunAsksThenStopsIt();

private:
    std::unique_ptr<MainWindow> Open();
    void WriteWindowSettings(int left, int top, int right, int bottom);
    void WriteMainSettings(const QString& lines);
    AlbumPage* UseAlbumPage();
    // Types `account` into the page's box and fetches its catalogue; true once the page has
    // shown it and is idle again.
    bool FetchIn(AlbumPage* page, const QString& account);
    // Starts `sim`, points the album site at it and writes the settings `lines` with a
    // fresh save folder, which `save` receives; false when the site did not start.
    bool UseSite(SiteSim& sim, const QString& lines, QString& save);
    QRect ScreenArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // The window with its frame in the middle of the screen's available area.
    void ExpectCentred(const MainWindow& dlg) {
        const QRect area = ScreenArea();
        // The frame is centred, title bar included, not just the client area. In an area of 1280
        // by 1024, a frame of 800 by 600 would begin at (240, 212).
        const QRect outer = dlg.frameGeometry();
        QCOMPARE(outer.topLeft(), QPoint(area.x() + (area.width() - outer.width()) / 2,
                                         area.y() + (area.height() - outer.height()) / 2));
    }

    RunContext m_context;
    AppSettings m_settings;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owns the page, while the windows get only the bare pointer. A window is a local of its test
    // and ends first; cleanup() deletes the page afterwards.
    std::unique_ptr<QWidget> m_albumPage;
    QWidget* m_shownPage = nullptr;  // the album tab of the windows opened next
    UrlSink m_sink;
};

void MainWindowTest::initTestCase() {
    // The handlers hold for the whole process, so they are set once. Schemes that the window must
    // refuse are caught as well: if one were let through, it would show up in the sink.
    for (const char* scheme : {"http", "https", "file", "ftp", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_sink, "Open");
}

void MainWindowTest::cleanupTestCase() {
    // Taken back while m_sink still exists, so that Qt is left without a handler whose object is
    // gone.
    for (const char* scheme : {"http", "https", "file", "ftp", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void MainWindowTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The settings file gets its path here but is not created, so a test that writes none runs as
    // a first start.
    m_settings.cfgPath =
        UseSandboxFiles(m_context, m_settings, m_dir->path().toStdString()) + "VeykaAlbum.cfg";
    m_context.softInfo.SetBuiltInAddresses("www.veyka-soft.example");
    // The pages load the portal and the recommend page and the start-up asks the update
    // host: point them at a closed loopback port so that no test leaves this machine.
    SiteHosts hosts = m_context.hosts.Current();
    hosts.portalUrl = "http://127.0.0.1:1/";
    hosts.recommend = "127.0.0.1:1";
    hosts.update = "127.0.0.1:1";
    hosts.albumSite = "127.0.0.1:1";
    // Current() was copied into a local, so the changed hosts take effect only with this call, all
    // of them together.
    m_context.hosts.Set(hosts);
    // A plain page is enough for most tests. Those that need the real one call UseAlbumPage()
    // before Open().
    m_albumPage = std::make_unique<PlaceholderPage>(QStringLiteral("查看下载相册"));
    m_shownPage = m_albumPage.get();
    m_sink.opened.clear();
}

void MainWindowTest::cleanup() {
    // Cleared first, so that it does not point at a deleted page. The page then goes before the
    // folder with its settings and history files.
    m_shownPage = nullptr;
    m_albumPage.reset();
    m_dir.reset();
}

std::unique_ptr<MainWindow> MainWindowTest::Open() {
    auto dlg = std::make_unique<MainWindow>(m_context, m_settings, m_shownPage);
    // Called by hand, and before show(), so the window has its size and place when it first
    // appears. The settings file must be written before Open(), or the window starts without those
    // values.
    dlg->OnInitDialog();
    dlg->show();
    // A null result stands for a window that did not appear. The callers check for it before they
    // use the pointer.
    if (!QTest::qWaitForWindowExposed(dlg.get())) return nullptr;
    return dlg;
}

void MainWindowTest::WriteWindowSettings(int left, int top, int right, int bottom) {
    QFile file(QString::fromStdString(m_settings.cfgPath));
    // Opening for writing empties the file, so this and WriteMainSettings() do not add up: the
    // later call replaces the earlier one's section.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[window]\r\ntop=%1\r\nleft=%2\r\nright=%3\r\nbottom=%4\r\n")
                   .arg(top)
                   .arg(left)
                   .arg(right)
                   .arg(bottom)
                   .toUtf8());
}

void MainWindowTest::FirstStartOpensCentredOnAlbumPage() {
    auto dlg = Open();
    QVERIFY(dlg);
    QCOMPARE(dlg->size(), QSize(800, 600));
    ExpectCentred(*dlg);
    // The window starts on the second tab, the album page, not on the first.
    QCOMPARE(dlg->Tabs()->GetCurSel(), 1);
    QVERIFY(m_albumPage->isVisible());
    QCOMPARE(dlg->Tabs()->TabBar()->tabText(0), QStringLiteral("我的Veyka"));
    QCOMPARE(dlg->Tabs()->TabBar()->tabText(1), QStringLiteral("查看下载相册"));
    QCOMPARE(dlg->Tabs()->TabBar()->tabText(2), QStringLiteral("选项设置"));
    QCOMPARE(dlg->Tabs()->TemplateId(1), 104u);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Veyka相册批量下载器 v2.12"));
    // The window's icon is the program's drawing, rendered large enough for any size.
    QCOMPARE(dlg->windowIcon().availableSizes(), QList<QSize>{QSize(256, 256)});
    QCOMPARE(dlg->StatusText(2), QStringLiteral("正在检查是否有最新版本……"));
    // Three panes ending at 120 and 420 pixels, the third to the end.
    QCOMPARE(dlg->StatusBarCtrl()->PartCount(), 3);
    QCOMPARE(dlg->StatusBarCtrl()->PaneRect(0).x() + dlg->StatusBarCtrl()->PaneRect(0).width(),
             120);
    QCOMPARE(dlg->StatusBarCtrl()->PaneRect(1).x(), 120);
    QCOMPARE(dlg->StatusBarCtrl()->PaneRect(2).x(), 420);
}

void MainWindowTest::StoredRectangleDecidesSizeOnly_data() {
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024 x 768 at 100,100") << QRect(100, 100, 1024, 768) << QSize(1024, 768);
    // The limits lie just below this size: 501 by 401 is taken, while a width of 500 or a height
    // of 400 makes the window fall back to 800 by 600.
    QTest::newRow("501 x 401") << QRect(0, 0, 501, 401) << QSize(501, 401);
    QTest::newRow("500 wide") << QRect(10, 10, 500, 600) << QSize(800, 600);
    QTest::newRow("400 high") << QRect(10, 10, 900, 400) << QSize(800, 600);
    // These corners give a width of -799, so the file gets left=900 and right=101, and likewise
    // for top and bottom.
    QTest::newRow("inverted") << QRect(QPoint(900, 900), QPoint(100, 100)) << QSize(800, 600);
}

void MainWindowTest::StoredRectangleDecidesSizeOnly() {
    QFETCH(QRect, stored);
    QFETCH(QSize, size);
    // The file holds edges, not sizes. Left plus width is used because QRect::right() is one less:
    // the first row writes right=1124 and bottom=868.
    WriteWindowSettings(stored.left(), stored.top(), stored.left() + stored.width(),
                        stored.top() + stored.height());
    auto dlg = Open();
    QVERIFY(dlg);
    QCOMPARE(dlg->size(), size);
    // The stored corner plays no part, even when the stored size is taken.
    ExpectCentred(*dlg);
}

void MainWindowTest::MenuHasEveryCommand_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("menu");
    // Every menu and command has its key (Alt and the letter, or the letter in an open
    // menu).
    const QString operate = QStringLiteral("操作(&O)");
    const QString help = QStringLiteral("帮助(&H)");
    QTest::newRow("40032") << 40032 << QStringLiteral("开始下载(&S)") << operate;
    QTest::newRow("40033") << 40033 << QStringLiteral("导出下载地址用迅雷下载(&E)") << operate;
    QTest::newRow("40010") << 40010 << QStringLiteral("暂停下载(&P)") << operate;
    QTest::newRow("40011") << 40011 << QStringLiteral("继续下载(&R)") << operate;
    QTest::newRow("40012") << 40012 << QStringLiteral("停止下载(&T)") << operate;
    QTest::newRow("40035") << 40035 << QStringLiteral("打开图片保存目录(&F)") << operate;
    QTest::newRow("40013") << 40013 << QStringLiteral("最小化到托盘(&M)") << operate;
    QTest::newRow("40014") << 40014 << QStringLiteral("退出(&X)") << operate;
    // An empty menu name marks a command that stands on the menu bar itself.
    QTest::newRow("40008") << 40008 << QStringLiteral("更新升级(&U)") << QString();
    QTest::newRow("40036") << 40036 << QStringLiteral("参与推广获取佣金(&G)") << QString();
    QTest::newRow("40009") << 40009 << QStringLiteral("使用帮助(&H)") << help;
    QTest::newRow("40030") << 40030 << QStringLiteral("官方论坛（建议反馈）(&B)") << help;
}

void MainWindowTest::MenuHasEveryCommand() {
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(QString, menu);
    // Neither initialised nor shown: the constructor alone must have made the menu and the state
    // of its commands.
    MainWindow dlg(m_context, m_settings, m_shownPage);
    QAction* action = dlg.CommandAction(id);
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    // Pause, continue and stop wait for a run.
    const bool runCommand = id == MainWindow::ID_PAUSE_DOWNLOAD ||
                            id == MainWindow::ID_RESUME_DOWNLOAD ||
                            id == MainWindow::ID_STOP_DOWNLOAD;
    QCOMPARE(action->isEnabled(), !runCommand);
    if (menu.isEmpty()) {
        QVERIFY(dlg.MenuBar()->actions().contains(action));
    } else {
        QAction* owner = nullptr;
        // Looks through the direct entries of each top menu, so a command moved into a submenu
        // would not be found.
        for (QAction* top : dlg.MenuBar()->actions())
            if (top->menu() && top->menu()->actions().contains(action)) owner = top;
        QVERIFY(owner);
        QCOMPARE(owner->text(), menu);
    }
}

void MainWindowTest::EnterAndEscapeDoNotClose_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void MainWindowTest::EnterAndEscapeDoNotClose() {
    QFETCH(int, key);
    auto dlg = Open();
    QVERIFY(dlg);
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    // A dialog normally closes on Escape and presses its default button on Enter. The key goes to
    // the tab bar, the tab sheet and the window, since any of them may have the focus.
    QTest::keyClick(dlg->Tabs()->TabBar(), Qt::Key(key));
    QTest::keyClick(dlg->Tabs(), Qt::Key(key));
    QTest::keyClick(dlg.get(), Qt::Key(key));
    QVERIFY(dlg->isVisible());
    QCOMPARE(finished.count(), 0);
    // Closing writes the settings file even on a first start, so a file here would show that the
    // closing code had run.
    QVERIFY(!QFile::exists(QString::fromStdString(m_settings.cfgPath)));
}

void MainWindowTest::StartAndExportNeedTheStartButton() {
    {
        // First with the placeholder page, which has no start button: both commands must warn
        // instead of doing anything.
        auto dlg = Open();
        QVERIFY(dlg);
        BoxCatcher boxes;
        dlg->CommandAction(MainWindow::ID_START_DOWNLOAD)->trigger();
        dlg->CommandAction(MainWindow::ID_EXPORT_ADDRESSES)->trigger();
        // Counted directly after the two triggers: each command comes back only when its box is
        // done.
        QCOMPARE(boxes.seen.size(), size_t(2));
        for (const auto& box : boxes.seen) {
            QCOMPARE(box.text, QStringLiteral("没有相册可以下载，请先获取出相册并勾选!"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.title, AppCaption());
        }
    }
    auto ready = std::make_unique<ReadyAlbumPage>();
    m_shownPage = ready.get();
    auto dlg = Open();
    QVERIFY(dlg);
    BoxCatcher boxes;
    dlg->CommandAction(MainWindow::ID_START_DOWNLOAD)->trigger();
    dlg->CommandAction(MainWindow::ID_EXPORT_ADDRESSES)->trigger();
    QCOMPARE(ready->starts, 1);
    QCOMPARE(ready->exports, 1);
    QVERIFY(boxes.seen.empty());
    // The window goes before the page it shows, and m_shownPage must not keep pointing at a page
    // that ends with this function.
    dlg.reset();
    m_shownPage = m_albumPage.get();
}

void MainWindowTest::NoticeCodes_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::newRow("0 up to date") << 0 << QStringLiteral("当前版本是最新版!")
                                  << int(QMessageBox::Information);
    QTest::newRow("1 no version") << 1
                                  << QStringLiteral(
                                         "无法获取最新版本信息，可能是以下原因导致：\n1."
                                         "网络连接断开；\n2.杀软误报，请把本软件添加为信任；\n3."
                                         "防火墙阻止了本软件，请允许本软件访问网络；\n")
                                  << int(QMessageBox::Critical);
    QTest::newRow("3 no save dir")
        << 3 << QStringLiteral("图片保存目录不存在，请在“选项设置”中重新设置")
        << int(QMessageBox::Critical);
    QTest::newRow("4 nothing ticked")
        << 4 << QStringLiteral("请先勾选要下载的相册，然后再进行下载!")
        << int(QMessageBox::Critical);
    QTest::newRow("5 own text") << 5 << QStringLiteral("下载完成，共12张")
                                << int(QMessageBox::Information);
    QTest::newRow("6 run with failures")
        << 6
        << QStringLiteral(
               "相册下载完毕，但有 3 张图片下载失败。\n保存 2 张，跳过 0 张，失败 3 "
               "张\n图片保存在：\n/save/three/")
        << int(QMessageBox::Warning);
    // An empty text stands for a code that the window does not know: no box, and the status text
    // stays as it was.
    QTest::newRow("2 unknown") << 2 << QString() << int(QMessageBox::NoIcon);
}

void MainWindowTest::NoticeCodes() {
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, icon);
    auto dlg = Open();
    QVERIFY(dlg);
    const QString before = dlg->StatusText(2);
    BoxCatcher boxes;
    // Codes 5 and 6 show the text that the caller passes. For the others the caller passes nothing
    // and the window has its own words.
    m_context.services.MainNotice(code,
                                  code == 5 || code == 6 ? text.toStdString() : std::string());
    if (text.isEmpty()) {
        QVERIFY(boxes.seen.empty());
        QCOMPARE(dlg->StatusText(2), before);
        return;
    }
    // The notice comes from the window's own thread here, so the box has been shown and closed
    // when MainNotice() returns, and no waiting is needed.
    QCOMPARE(boxes.seen.size(), size_t(1));
    QCOMPARE(boxes.seen[0].text, text);
    QCOMPARE(int(boxes.seen[0].icon), icon);
    QCOMPARE(dlg->StatusText(2), text);
}

void MainWindowTest::NoticeFromWorkerDoesNotWaitForTheBox() {
    auto dlg = Open();
    QVERIFY(dlg);
    std::atomic<bool> returned{false};
    bool returnedWhileBoxOpen = false;
    BoxCatcher boxes;
    // Runs while the box is still open, and notes whether the worker had already come back from
    // MainNotice() by then.
    boxes.beforeClose = [&] { returnedWhileBoxOpen = returned; };
    std::thread worker([&] {
        m_context.services.MainNotice(NOTICE_TEXT, "全部下载完成");
        returned = true;
    });
    // The window's thread waits here and can show no box. If MainNotice() waited for one, neither
    // thread could go on.
    worker.join();
    // The worker went on at once; the box came afterwards, on the window's own time.
    QVERIFY(returned);
    QTRY_COMPARE(boxes.seen.size(), size_t(1));
    QVERIFY(returnedWhileBoxOpen);
    QCOMPARE(boxes.seen[0].text, QStringLiteral("全部下载完成"));
    QCOMPARE(dlg->StatusText(2), QStringLiteral("全部下载完成"));
}

void MainWindowTest::StatusTextFromWorker() {
    auto dlg = Open();
    QVERIFY(dlg);
    std::thread worker([&] {
        // Many texts, faster than any window shows them: the latest of each pane stays.
        for (int k = 0; k < 1000; ++k)
            for (int pane = 0; pane < 3; ++pane)
                m_context.services.SetStatusText(
                    "正在下载第" + std::to_string(pane + 1) + "张" + (k < 999 ? "…" : ""), pane);
    });
    // The window shows nothing during the join, so the 3000 texts have piled up when its events
    // run again. Only the last text of each pane lacks the final "…", so an earlier one cannot
    // pass for it.
    worker.join();
    QTRY_COMPARE(dlg->StatusText(0), QStringLiteral("正在下载第1张"));
    QTRY_COMPARE(dlg->StatusText(1), QStringLiteral("正在下载第2张"));
    QTRY_COMPARE(dlg->StatusText(2), QStringLiteral("正在下载第3张"));
    m_context.services.SetStatusText("越界", 3);  // no such pane: nothing happens
    QTest::qWait(100);
    QCOMPARE(dlg->StatusText(2), QStringLiteral("正在下载第3张"));
    // A text the window sets itself is not overwritten later by an older one of a worker.
    std::thread older([&] { m_context.services.SetStatusText("旧的", 2); });
    // After the join the older text has been handed over, but the window has not yet handled it.
    // The newer text, set from the window's own thread, must win over it.
    older.join();
    m_context.services.SetStatusText("新的", 2);
    // Leaves time for a late delivery of the older text, which would show up in the comparison
    // below.
    QTest::qWait(150);
    QCOMPARE(dlg->StatusText(2), QStringLiteral("新的"));
}

void MainWindowTest::OpenUrlOnlyForWebAddresses() {
    auto dlg = Open();
    QVERIFY(dlg);
    QVERIFY(!m_context.services.OpenUrl("file:///etc/passwd"));
    QVERIFY(!m_context.services.OpenUrl("ftp://www.veyka.example/"));
    QVERIFY(!m_context.services.OpenUrl("javascript:alert(1)"));
    QVERIFY(!m_context.services.OpenUrl("/usr/bin/xterm"));
    // The sink takes file and ftp addresses too, so its being empty shows that these were held
    // back before they reached the desktop.
    QVERIFY(m_sink.opened.empty());
    QVERIFY(m_context.services.OpenUrl("HTTPS://www.veyka.example/a?b=1"));
    QCOMPARE(m_sink.opened.size(), size_t(1));
    // QUrl turns the scheme into lower case, so the capital letters passed in are accepted and
    // arrive as https.
    QCOMPARE(m_sink.opened[0], QUrl(QStringLiteral("https://www.veyka.example/a?b=1")));
}

void MainWindowTest::CommandsOpenPages_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QUrl>("url");
    const QUrl help(QStringLiteral("http://www.veyka-soft.example/rw/Veykaalbum.html"));
    QTest::newRow("使用帮助") << 40009 << help;
    QTest::newRow("参与推广获取佣金") << 40036 << help;
    QTest::newRow("官方论坛") << 40030 << QUrl(QStringLiteral("http://www.veyka-soft.example"));
    // An empty address stands for the save folder, which is known only once the test runs.
    QTest::newRow("打开图片保存目录") << 40035 << QUrl();
}

// A web view makes Qt compose its whole window through OpenGL, in software where there is
// no GPU, at every repaint of a run's progress: a window that opens on the album page holds
// no view until a page with a browser is opened.
void MainWindowTest::BrowsersAreMadeWhenTheirPageIsFirstShown() {
    auto dlg = Open();
    QVERIFY(dlg);
    auto* portal =
        qobject_cast<WebView*>(GetDlgItem(dlg->Tabs()->Page(0), BrowserPage::kBrowserId));
    auto* recommend =
        qobject_cast<WebView*>(GetDlgItem(dlg->Tabs()->Page(2), OptionsPage::kBrowserId));
    QVERIFY(portal && recommend);
    // A raster surface means that nothing in the window has asked for OpenGL yet.
    QCOMPARE(dlg->windowHandle()->surfaceType(), QSurface::RasterSurface);
    QVERIFY(!portal->View() && !recommend->View());

    dlg->Tabs()->SetCurSel(0);
    // Showing a tab makes the view of that tab alone; the other page still has none.
    QVERIFY(portal->View() && !recommend->View());
    // The new view shows the page object that its WebView already holds, not one of its own.
    QCOMPARE(portal->View()->page(), portal->Page());
    QTRY_VERIFY(portal->View()->isVisible());
    // The first web view can make Qt rebuild the native window for OpenGL, so exposure is waited
    // for again before the sizes are compared.
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QCOMPARE(portal->View()->size(), portal->size());
    dlg->Tabs()->SetCurSel(2);
    QVERIFY(recommend->View());
    QCOMPARE(recommend->View()->page(), recommend->Page());
}

void MainWindowTest::CommandsOpenPages() {
    QFETCH(int, id);
    QFETCH(QUrl, url);
    auto dlg = Open();
    QVERIFY(dlg);
    if (url.isEmpty()) url = QUrl::fromLocalFile(QString::fromStdString(m_settings.SavePath()));
    dlg->CommandAction(id)->trigger();
    QCOMPARE(m_sink.opened.size(), size_t(1));
    QCOMPARE(m_sink.opened[0], url);

    // A descriptor's "help" address replaces the product page for both commands.
    if (id == 40009) {
        SoftInfoUpdate update;
        update.helpUrl = "https://help.veyka-soft.example/new";
        m_context.softInfo.Apply(update);
        // Only the first data row comes here. It opened the built-in page before, so the replaced
        // address is the last entry in the sink, not the only one.
        dlg->CommandAction(40036)->trigger();
        QCOMPARE(m_sink.opened.back(), QUrl(QStringLiteral("https://help.veyka-soft.example/new")));
    }
}

// Pause, continue and stop by keyboard alone, each enabled only when it applies; a paused
// run's pane 2 keeps saying so while its pictures under way end; the stop's box counts
// the pictures never downloaded, none as failed.
void MainWindowTest::PauseResumeStopReachTheEngine() {
    SiteSim sim;
    SimAccount account;
    // The album holds 30 pictures, enough for four parallel downloads to be still busy at the
    // pause and again at the stop.
    account.albums.push_back(TitledAlbum("41", "slow", 30, "30"));
    sim.SetAccount("slow", account);
    QString save;
    QVERIFY(UseSite(sim, QStringLiteral("viewstyle=1\r\ndownstyle=1\r\ndownjobs=4\r\n"), save));
    AlbumPage* page = UseAlbumPage();
    auto dlg = Open();
    QVERIFY(dlg);
    QAction* pause = dlg->CommandAction(MainWindow::ID_PAUSE_DOWNLOAD);
    QAction* resume = dlg->CommandAction(MainWindow::ID_RESUME_DOWNLOAD);
    QAction* stop = dlg->CommandAction(MainWindow::ID_STOP_DOWNLOAD);
    // In the order pause, continue, stop. The same triple is compared after each change of state.
    auto enabled = [&] {
        return std::vector<bool>{pause->isEnabled(), resume->isEnabled(), stop->isEnabled()};
    };
    QCOMPARE(enabled(), (std::vector<bool>{false, false, false}));
    // The tray's menu: the window, the run's three commands (the menu's own, enabled with
    // them) and quit.
    QStringList trayItems;
    for (QAction* item : dlg->TrayMenu()->actions())
        trayItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(trayItems, (QStringList{QStringLiteral("显示主界面(&S)"), QStringLiteral("-"),
                                     pause->text(), resume->text(), stop->text(),
                                     QStringLiteral("-"), QStringLiteral("退出(&X)")}));
    QVERIFY(dlg->TrayMenu()->actions().contains(pause));
    QCOMPARE(dlg->TrayToolTip(), ProgramTitle());
    // Ctrl+P with nothing running holds nothing.
    QTest::keyClick(dlg.get(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(m_context.control.State() != DOWNLOAD_PAUSED);

    // F10 opens the first menu.
    QTest::keyClick(dlg.get(), Qt::Key_F10);
    QTRY_VERIFY(dlg->MenuBar()->activeAction() != nullptr);
    QCOMPARE(dlg->MenuBar()->activeAction(), dlg->MenuBar()->actions().first());
    // The first Escape closes the open menu, the second leaves the menu bar. Until then the keys
    // below would go to the menu and not to the window.
    QTest::keyClick(dlg->MenuBar()->activeAction()->menu(), Qt::Key_Escape);
    QTest::keyClick(dlg->MenuBar(), Qt::Key_Escape);

    QVERIFY(FetchIn(page, QStringLiteral("slow")));

    BoxCatcher boxes;
    QSignalSpy finished(page, &AlbumPageBase::WorkerFinished);
    // Set after the catalogue was fetched, so only the run is slowed down.
    sim.Faults().delayMs = 150;
    // Keyboard shortcuts work only in the active window.
    dlg->activateWindow();
    dlg->OnStartDownload();
    QVERIFY(page->IsRunning());
    QCOMPARE(enabled(), (std::vector<bool>{true, false, true}));
    // Waits until some pictures are saved, so that the pause falls in the middle of a run.
    QTRY_VERIFY_WITH_TIMEOUT(page->Tally().Snapshot().saved >= 2, 30000);

    QTRY_VERIFY(dlg->TrayToolTip().startsWith(ProgramTitle() + QStringLiteral("\n已下载 ")));
    QVERIFY2(dlg->TrayToolTip().contains(QStringLiteral("/30 张（")),
             qPrintable(dlg->TrayToolTip()));
    QTest::keyClick(dlg.get(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(static_cast<int32_t>(m_context.control.State()), DOWNLOAD_PAUSED);
    QVERIFY(dlg->TrayToolTip().endsWith(QStringLiteral("已暂停")));
    QCOMPARE(enabled(), (std::vector<bool>{false, true, true}));
    // The pictures under way end during the pause; what they say does not replace it.
    QTest::qWait(600);
    // The 600 ms just waited are four times the delay of an answer, so requests sent before the
    // pause have had time to end.
    QCOMPARE(dlg->StatusText(2), QStringLiteral("暂停下载"));

    QTest::keyClick(dlg.get(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(static_cast<int32_t>(m_context.control.State()), DOWNLOAD_RUNNING);
    QCOMPARE(enabled(), (std::vector<bool>{true, false, true}));
    // Taken after the run went on. The count has to grow past it, which shows that pictures are
    // downloaded again and not only that the state changed.
    const int savedBefore = page->Tally().Snapshot().saved;
    QTRY_VERIFY_WITH_TIMEOUT(page->Tally().Snapshot().saved > savedBefore, 30000);

    QTest::keyClick(dlg.get(), Qt::Key_T, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(enabled(), (std::vector<bool>{false, false, false}));
    QCOMPARE(dlg->TrayToolTip(), ProgramTitle());
    QTRY_VERIFY(!boxes.seen.empty());
    const RunTally::Counts counts = page->Tally().Snapshot();
    QVERIFY(counts.stopped);
    QCOMPARE(counts.failed, 0);
    // Some saved, but not all 30: the stop came in the middle of the run.
    QVERIFY(counts.saved > 0 && counts.saved < 30);
    // Saved and not downloaded add up to 30: with 9 saved, the box must speak of 21 not
    // downloaded. Failures are not mentioned.
    QCOMPARE(boxes.seen.back().text,
             QStringLiteral("相册下载已停止。\n保存 %1 张，跳过 0 张，未下载 %2 "
                            "张\n图片保存在：\n%3")
                 .arg(counts.saved)
                 .arg(30 - counts.saved)
                 .arg(save + QStringLiteral("slow/")));
    // m_context is shared with the tests that follow, so its control is resumed before this one
    // ends.
    m_context.control.Resume();
    sim.Stop();
}

void MainWindowTest::MinimiseWithoutTrayKeepsWindowReachable() {
    auto dlg = Open();
    QVERIFY(dlg);
    // With a tray the command has another effect, so there is nothing to check on such a desktop.
    if (dlg->HasTray()) QSKIP("this desktop has a tray");
    dlg->CommandAction(MainWindow::ID_MINIMIZE_TO_TRAY)->trigger();
    // The window is minimised, not hidden: without a tray icon a hidden window could not be
    // brought back.
    QVERIFY(dlg->isVisible());
    QTRY_VERIFY(dlg->isMinimized());
}

void MainWindowTest::ChildrenFollowTheSize() {
    auto dlg = Open();
    QVERIFY(dlg);
    QWidget* client = dlg->ClientArea();
    auto check = [&] {
        const QRect sheet = dlg->Tabs()->geometry();
        const QRect bar = dlg->StatusBarCtrl()->geometry();
        // Measured from the bottom of the client area. With a client height of 500, the status bar
        // takes 480 to 500 and the sheet ends at 478, two pixels above it.
        QCOMPARE(bar.y() + bar.height(), client->height());
        QCOMPARE(bar.height(), 20);
        QCOMPARE(sheet.y() + sheet.height(), client->height() - 22);
    };
    check();
    // Once larger and once smaller than the first size, because children that only grow would pass
    // the first check alone.
    dlg->resize(1000, 700);
    QTRY_COMPARE(dlg->size(), QSize(1000, 700));
    check();
    dlg->resize(640, 480);
    QTRY_COMPARE(dlg->size(), QSize(640, 480));
    check();
    // The album page fills the sheet's display area.
    QCOMPARE(m_albumPage->geometry(), dlg->Tabs()->PageRect());
}

void MainWindowTest::ClosingWritesTheRectangle_data() {
    QTest::addColumn<bool>("byExit");
    QTest::addColumn<bool>("firstStart");
    QTest::newRow("close box") << false << false;
    QTest::newRow("exit command") << true << false;
    QTest::newRow("first start, no settings file") << false << true;
}

void MainWindowTest::ClosingWritesTheRectangle() {
    QFETCH(bool, byExit);
    QFETCH(bool, firstStart);
    if (!firstStart) WriteWindowSettings(0, 0, 900, 700);
    auto dlg = Open();
    QVERIFY(dlg);
    // Taken while the window is open. This is the area without the frame, and the edges in the
    // file are compared with it.
    const QRect shown = dlg->geometry();
    QCOMPARE(shown.size(), firstStart ? QSize(800, 600) : QSize(900, 700));
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    if (byExit)
        dlg->CommandAction(MainWindow::ID_EXIT)->trigger();
    else
        dlg->close();
    QCOMPARE(finished.count(), 1);
    // The exit command and the close box end with different results, but both write the rectangle.
    QCOMPARE(finished.at(0).at(0).toInt(),
             byExit ? int(QDialog::Accepted) : int(QDialog::Rejected));

    // A second settings object reads the file from disk, so values that exist only in m_settings
    // cannot make the comparison pass.
    AppSettings stored;
    stored.cfgPath = m_settings.cfgPath;
    stored.Load();
    QCOMPARE(stored.left.load(), shown.x());
    QCOMPARE(stored.top.load(), shown.y());
    QCOMPARE(stored.right.load(), shown.x() + shown.width());
    QCOMPARE(stored.bottom.load(), shown.y() + shown.height());
}

void MainWindowTest::WriteMainSettings(const QString& lines) {
    QFile file(QString::fromStdString(m_settings.cfgPath));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The caller's lines go under [main], and each must bring its own line break, since UseSite()
    // adds the save path directly after them.
    file.write((QStringLiteral("[main]\r\n") + lines).toUtf8());
}

bool MainWindowTest::UseSite(SiteSim& sim, const QString& lines, QString& save) {
    // The simulator has to run before its address can be entered in the hosts and before the
    // settings are written.
    if (sim.Start(0) <= 0) return false;
    SiteHosts hosts = m_context.hosts.Current();
    // Replaces the closed port from init() for this test. init() sets all four addresses again
    // before the next one.
    hosts.albumSite = sim.HostPort();
    m_context.hosts.Set(hosts);
    save = m_dir->path() + QStringLiteral("/save/");
    if (!QDir().mkpath(save)) return false;
    WriteMainSettings(lines + QStringLiteral("savepath=%1\r\n").arg(save));
    return true;
}

AlbumPage* MainWindowTest::UseAlbumPage() {
    auto page = std::make_unique<AlbumPage>(m_context, m_settings);
    AlbumPage* shown = page.get();
    // The assignment deletes the page that was there, to which m_shownPage still points, so that
    // pointer is changed right after. A window that is already open would keep showing the deleted
    // page; hence this call comes before Open().
    m_albumPage = std::move(page);
    m_shownPage = shown;
    return shown;
}

bool MainWindowTest::FetchIn(AlbumPage* page, const QString& account) {
    qobject_cast<QLineEdit*>(GetDlgItem(page, AlbumPageBase::IDC_ACCOUNT))->setText(account);
    // The spy is in place before the click, or a quick answer could be missed.
    QSignalSpy loaded(page, &AlbumPageBase::CatalogLoaded);
    qobject_cast<QPushButton*>(GetDlgItem(page, AlbumPageBase::IDC_GET_ALBUMS))->click();
    // Both conditions count: the signal alone may come while the worker is still ending, and a run
    // started then would not find the page idle. False after 20 seconds.
    return QTest::qWaitFor([&] { return loaded.count() == 1 && !page->IsWorkerRunning(); }, 20000);
}

void MainWindowTest::DetailListFitsTheFirstStartWindow() {
    WriteMainSettings(QStringLiteral("viewstyle=1\r\n"));
    AlbumPage* page = UseAlbumPage();
    auto dlg = Open();
    QVERIFY(dlg);
    QCOMPARE(dlg->size(), QSize(800, 600));
    auto* tree = qobject_cast<QTreeView*>(page->ListView());
    QVERIFY(tree);
    // Every control of the page lies inside the page as the window shows it.
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(page->rect().contains(child->geometry()), qPrintable(child->objectName()));
    // The six columns fit the list: no horizontal scroll bar, "描述信息" in sight.
    QHeaderView* header = tree->header();
    // Column 5 is the last one: its left edge plus its width must lie inside the visible part. The
    // columns get their widths during layout, so the check is repeated.
    QTRY_VERIFY(header->sectionViewportPosition(5) + header->sectionSize(5) <=
                tree->viewport()->width());
    QVERIFY(!tree->horizontalScrollBar()->isVisible());
    for (int c = 0; c < 6; ++c) QVERIFY(header->sectionSize(c) > 0);
    // The fixed columns keep their widths; the name column takes the rest.
    const int fixed[] = {80, 0, 80, 120, 80, 120};
    for (int c : {0, 2, 3, 4, 5}) QCOMPARE(header->sectionSize(c), fixed[c]);
    // 480 is the sum of the five fixed columns, 80 + 80 + 120 + 80 + 120. The 0 in the table
    // belongs to the name column, which the loop leaves out.
    QCOMPARE(header->sectionSize(1), tree->viewport()->width() - 480);
}

void MainWindowTest::PaneOneFollowsDownloadRuns() {
    SiteSim sim;
    SimAccount three;
    // Two albums with 3 and 12 pictures, so 15 is the total in all the runs below.
    for (const auto& [id, name, pictures] :
         {std::tuple{"11", "春游", 3}, std::tuple{"12", "旅行", 12}}) {
        SimAlbum album;
        album.id = id;
        album.name = name;
        album.countText = std::to_string(pictures);
        for (int i = 1; i <= pictures; ++i) {
            SimPicture picture;
            picture.id = album.id + "-" + std::to_string(i);
            picture.title = "p" + std::to_string(i);
            album.pictures.push_back(picture);
        }
        three.albums.push_back(album);
    }
    sim.SetAccount("three", three);
    QString save;
    QVERIFY(UseSite(
        sim, QStringLiteral("viewstyle=1\r\ndownstyle=1\r\ndowntimeout=5\r\ndupfilter=1\r\n"),
        save));
    AlbumPage* page = UseAlbumPage();
    auto dlg = Open();
    QVERIFY(dlg);
    RunProgressPane* pane = dlg->RunProgress();
    QVERIFY(pane);
    QVERIFY(dlg->StatusBarCtrl()->PaneRect(1).contains(pane->geometry()));
    // Nothing is shown before the first run.
    QCOMPARE(pane->Text(), QString());

    QVERIFY(FetchIn(page, QStringLiteral("three")));

    struct Seen {
        int value, maximum;
        QString text;
    };
    BoxCatcher boxes;  // the completion notice
    // Does one whole run: notes the pane at each progress signal, waits for the worker's end and
    // compares the summary. The four runs below differ only in the settings and in how the site
    // answers.
    auto run = [&](const QString& summary, std::vector<Seen>& seen) {
        auto watch = connect(page, &AlbumPageBase::RunProgressed, pane, [&] {
            seen.push_back({pane->Bar()->value(), pane->Bar()->maximum(), pane->Text()});
            QVERIFY(pane->ShowsRun());
        });
        QSignalSpy finished(page, &AlbumPageBase::WorkerFinished);
        dlg->OnStartDownload();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        // The lambda writes to this call's list, so it must not stay connected when the next run
        // begins.
        disconnect(watch);
        // The summary stays after the run, without the bar.
        QCOMPARE(pane->Text(), summary);
        QVERIFY(!pane->ShowsRun());
        QVERIFY(pane->Bar()->isHidden());
    };

    // Slow answers, so that the pane is seen between the pictures.
    sim.Faults().delayMs = 20;
    std::vector<Seen> seen;
    run(QStringLiteral("保存 15 张，跳过 0 张，失败 0 张"), seen);
    QVERIFY(!seen.empty());
    // Set when a state between empty and full was seen. Without it, a bar that jumps from 0 to 15
    // would pass.
    bool between = false;
    int last = 0;
    for (const Seen& s : seen) {
        // The bar counts the pictures done out of those listed so far, as "k/n" says.
        QVERIFY2(s.text.startsWith(QStringLiteral("%1/").arg(s.value)), qPrintable(s.text));
        QVERIFY(s.value >= last);
        QVERIFY(s.value <= s.maximum);
        last = s.value;
        if (s.value > 0 && s.value < s.maximum) between = true;
    }
    QVERIFY(between);
    QVERIFY2(seen.back().text.startsWith(QStringLiteral("15/15  ")), qPrintable(seen.back().text));
    QVERIFY(seen.back().text.endsWith(QStringLiteral("/Sec")));
    // The status bar's own text in this pane is empty, so it does not lie under the progress
    // pane's text.
    QCOMPARE(dlg->StatusBarCtrl()->ShownText(1), QString());
    QCOMPARE(boxes.seen.back().icon, QMessageBox::Information);
    QCOMPARE(boxes.seen.back().text,
             QStringLiteral("相册下载完毕，图片保存在：\n") + save + QStringLiteral("three/"));

    // The same pictures again: the history skips them all.
    sim.Faults().delayMs = 0;
    seen.clear();
    // The settings have dupfilter=1, so the first run recorded its 15 addresses and this one finds
    // them all.
    run(QStringLiteral("保存 0 张，跳过 15 张，失败 0 张"), seen);

    // Without the history and with pictures the site refuses: every picture fails.
    m_settings.dupfilter = 0;
    // The site now answers 401, which the end box names together with the number of pictures.
    sim.Faults().requireAuth = true;
    seen.clear();
    run(QStringLiteral("保存 0 张，跳过 0 张，失败 15 张"), seen);
    // The end box says that nothing was saved, and why.
    QCOMPARE(boxes.seen.back().icon, QMessageBox::Critical);
    QCOMPARE(boxes.seen.back().text,
             QStringLiteral("没有保存任何图片：15 张图片全部下载失败。\n最常见的原因：服务器返回 "
                            "401（15 张）"));

    // A page of the first album's list that cannot be read: its three pictures are
    // missing, and counted with the failures.
    // The catalogue is read again: the first page kept from the previews would otherwise
    // stand for the page the site now refuses.
    sim.Faults().requireAuth = false;
    sim.SetRawAnswer("three", "11", 1, "not json", 500);
    QVERIFY(FetchIn(page, QStringLiteral("three")));
    seen.clear();
    // The option is still off, so the 12 pictures of the second album are saved again and not
    // skipped.
    run(QStringLiteral("保存 12 张，跳过 0 张，失败 3 张"), seen);
    // Failed pictures count as done, so the bar still ends full.
    QVERIFY2(seen.back().text.startsWith(QStringLiteral("15/15")), qPrintable(seen.back().text));
    sim.Stop();
}

void MainWindowTest::PaneOneCountsAgainstTheTickedAlbumsAndShowsThePause() {
    // Three albums as the catalogue announces them; the third one's list holds fewer.
    SiteSim sim;
    SimAccount account;
    // The catalogue announces 4 + 6 + 9 = 19 pictures, while the lists hold 4 + 6 + 5 = 15.
    for (const auto& [id, announced, pictures] :
         {std::tuple{"21", 4, 4}, std::tuple{"22", 6, 6}, std::tuple{"23", 9, 5}})
        account.albums.push_back(
            TitledAlbum(id, std::string("album") + id, pictures, std::to_string(announced)));
    sim.SetAccount("trio", account);
    QString save;
    QVERIFY(UseSite(sim, QStringLiteral("viewstyle=1\r\ndownstyle=1\r\n"), save));
    AlbumPage* page = UseAlbumPage();
    auto dlg = Open();
    QVERIFY(dlg);
    RunProgressPane* pane = dlg->RunProgress();
    QVERIFY(FetchIn(page, QStringLiteral("trio")));

    struct Seen {
        int value, maximum;
        QString text;
    };
    std::vector<Seen> seen;
    bool paused = false, pauseSeen = false;
    connect(page, &AlbumPageBase::RunProgressed, pane, [&] {
        seen.push_back({pane->Bar()->value(), pane->Bar()->maximum(), pane->Text()});
        // Held once in the middle of the second album.
        if (!paused && pane->Bar()->value() >= 6) {
            // Remembered, because the value stays at 6 or more after the run goes on, and each
            // later signal would pause it again.
            paused = true;
            dlg->OnPauseDownload();
        }
    });
    BoxCatcher boxes;
    QSignalSpy finished(page, &AlbumPageBase::WorkerFinished);
    sim.Faults().delayMs = 10;
    dlg->OnStartDownload();
    QTRY_VERIFY_WITH_TIMEOUT(paused, 30000);
    // Held: "已暂停" and no rate, however long the pause lasts.
    QTRY_VERIFY(pane->Text().endsWith(QStringLiteral("已暂停")));
    QVERIFY2(!pane->Text().contains(QStringLiteral("/Sec")), qPrintable(pane->Text()));
    pauseSeen = true;
    // The text is looked at again later, because a rate worked out during the pause could have
    // replaced it.
    QTest::qWait(100);
    QVERIFY(pane->Text().endsWith(QStringLiteral("已暂停")));
    dlg->OnResumeDownload();
    // The word goes at once, without waiting for the next picture.
    QVERIFY(!pane->Text().contains(QStringLiteral("已暂停")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QVERIFY(pauseSeen);
    QCOMPARE(pane->Text(), QStringLiteral("保存 15 张，跳过 0 张，失败 0 张"));

    // From the first picture on, the bar counts against the 19 pictures announced for the
    // three albums; once the third album's list shows 5 instead of 9, against 15. The
    // share done never goes back.
    QVERIFY(!seen.empty());
    double share = 0;
    for (const Seen& s : seen) {
        QVERIFY2(s.maximum == 19 || s.maximum == 15, qPrintable(s.text));
        QVERIFY2(s.text.startsWith(QStringLiteral("%1/%2").arg(s.value).arg(s.maximum)),
                 qPrintable(s.text));
        // The share is compared and not the value alone, because the total changes on the way. At
        // 10 pictures it goes from 10/19, about 0.53, to 10/15, about 0.67: a smaller total moves
        // the bar forward.
        const double now = double(s.value) / s.maximum;
        QVERIFY2(now >= share, qPrintable(s.text));
        share = now;
    }
    QCOMPARE(seen.front().maximum, 19);
    QCOMPARE(seen.back().maximum, 15);
    m_context.control.Resume();
    sim.Stop();
}

// A settings "file" that is a folder is not read: the window says which and why.
void MainWindowTest::UnreadSettingsFileIsTold() {
    // mkpath() makes a folder of the settings file's name, which can be found but not read as a
    // file.
    QVERIFY(QDir().mkpath(QString::fromStdString(m_settings.cfgPath)));
    // In place before the window opens, since the box belongs to the start-up.
    BoxCatcher boxes;
    auto dlg = Open();
    QVERIFY(dlg);
    QTRY_VERIFY(!boxes.seen.empty());
    const QString start =
        QStringLiteral("未读取设置文件 ") + QString::fromStdString(m_settings.cfgPath);
    QVERIFY2(boxes.seen[0].text.startsWith(start), qPrintable(boxes.seen[0].text));
    QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
}

// An album that holds more pictures than the catalogue announced: every one of them is
// downloaded, the bar's total grows to them, and the bar never goes back.
void MainWindowTest::BarGrowsWhenAnAlbumHoldsMoreThanAnnounced() {
    SiteSim sim;
    SimAccount account;
    // The list holds 30 pictures, but the catalogue's text says 5.
    account.albums.push_back(TitledAlbum("51", "more", 30, "5"));
    sim.SetAccount("more", account);
    QString save;
    QVERIFY(UseSite(sim, QStringLiteral("viewstyle=1\r\ndownstyle=1\r\ndownjobs=2\r\n"), save));
    AlbumPage* page = UseAlbumPage();
    auto dlg = Open();
    QVERIFY(dlg);
    RunProgressPane* pane = dlg->RunProgress();
    QVERIFY(FetchIn(page, QStringLiteral("more")));

    std::vector<std::pair<int, int>> seen;
    connect(page, &AlbumPageBase::RunProgressed, pane, [&] {
        // Values are taken only while the bar stands for a run; after the end the pane shows the
        // summary instead.
        if (pane->ShowsRun()) seen.emplace_back(pane->Bar()->value(), pane->Bar()->maximum());
    });
    BoxCatcher boxes;
    QSignalSpy finished(page, &AlbumPageBase::WorkerFinished);
    sim.Faults().delayMs = 10;
    dlg->OnStartDownload();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(page->Tally().Snapshot().saved, 30);
    QVERIFY(!seen.empty());
    int value = 0, maximum = 0;
    for (const auto& [v, m] : seen) {
        // Value and total are checked separately. The share would be the wrong measure here,
        // because it drops when the total grows: 5/5 is full, 6/30 is a fifth.
        QVERIFY2(v >= value, qPrintable(QStringLiteral("%1/%2 after %3").arg(v).arg(m).arg(value)));
        QVERIFY2(m >= maximum,
                 qPrintable(QStringLiteral("%1/%2 after /%3").arg(v).arg(m).arg(maximum)));
        value = v;
        maximum = m;
    }
    // The last state seen is 30 of 30, so the total had reached the real number before the run
    // ended.
    QCOMPARE(value, 30);
    QCOMPARE(maximum, 30);
    QCOMPARE(pane->Text(), QStringLiteral("保存 30 张，跳过 0 张，失败 0 张"));
    sim.Stop();
}

// Closing while pictures download asks first; "否" keeps the window and the run, "是" stops
// the run at once and leaves no partial file.
void MainWindowTest::ClosingDuringARunAsksThenStopsIt() {
    SiteSim sim;
    SimAccount account;
    account.albums.push_back(TitledAlbum("31", "slow", 40, "40"));
    sim.SetAccount("slow", account);
    QString save;
    QVERIFY(UseSite(
        sim, QStringLiteral("viewstyle=1\r\ndownstyle=2\r\ndupfilter=1\r\ndownjobs=4\r\n"), save));
    AlbumPage* page = UseAlbumPage();
    auto dlg = Open();
    QVERIFY(dlg);
    QVERIFY(FetchIn(page, QStringLiteral("slow")));
    // Every picture takes long: transfers are under way whenever the window closes.
    sim.Faults().delayMs = 3000;
    BoxCatcher boxes;
    dlg->OnStartDownload();
    QVERIFY(page->IsRunning());
    // Long enough for downloads to start, and far below the three seconds of an answer, so none
    // has ended when the window is asked to close.
    QTest::qWait(300);

    int asked = 0;
    bool answer = false;
    // Takes the place of the question box. The answer is captured by reference, so changing the
    // variable later changes what the second reject() gets.
    dlg->m_askStopRun = [&] {
        ++asked;
        return answer;
    };
    dlg->reject();
    // Asked once, and the "no" leaves both the window and the run as they were.
    QCOMPARE(asked, 1);
    QVERIFY(dlg->isVisible());
    QVERIFY(page->IsRunning());

    answer = true;
    dlg->reject();
    QCOMPARE(asked, 2);
    // Checked without waiting: when reject() returns, the window is closed, the run has ended and
    // the history is closed.
    QVERIFY(!dlg->isVisible());
    QVERIFY(!page->IsRunning());
    QVERIFY(!m_settings.HistoryIsOpen());
    std::vector<std::string> partial;
    // Searches the save folder and all folders below it, since pictures go into a folder of their
    // account or album.
    for (const auto& e : std::filesystem::recursive_directory_iterator(save.toStdString()))
        if (e.path().filename().string().find(".part-") != std::string::npos)
            partial.push_back(e.path().string());
    QVERIFY2(partial.empty(), partial.empty() ? "" : partial.front().c_str());
    sim.Faults().delayMs = 0;
    sim.Stop();
}

// A known screen, so that centring can be checked: 1280 x 1024 at 96 dpi.
void MainWindowTest::HistoryProblemsShowWithoutABox() {
    auto dlg = Open();
    QVERIFY(dlg);
    BoxCatcher boxes;
    // A damaged file is replaced, and the window says where the old one went.
    WriteWholeFile(m_settings.HistoryPath(), std::string(5000, '\x5a'));
    m_settings.OpenHistory();
    // Opening found the damage and put a new history in place, so it now closes normally. The
    // window was told on the same thread and can be checked at once.
    QVERIFY(m_settings.CloseHistory());
    QVERIFY2(dlg->StatusText(2).startsWith(QStringLiteral("下载历史文件已损坏（")),
             qPrintable(dlg->StatusText(2)));
    // The name of the old file begins with the history's own path followed by ".corrupt-"; only
    // its beginning is compared.
    QVERIFY(dlg->StatusText(2).contains(
        QString::fromStdString(m_settings.HistoryPath() + ".corrupt-")));

    // A history that cannot be opened, met by the download worker.
    UseSandboxFiles(m_context, m_settings, m_dir->path().toStdString() + "/missing/");
    // The files now lie in a folder that does not exist, so the history cannot be created. The
    // worker goes through the same three calls as a download.
    std::thread worker([this] {
        m_settings.OpenHistory();
        m_settings.AddHistory("http://p/1.jpg", "/s/1.jpg");
        m_settings.CloseHistory();
    });
    // The worker's message reaches the window through its events, so the test lets them run before
    // it compares.
    QTRY_VERIFY(dlg->StatusText(2).startsWith(QStringLiteral("下载历史未能保存：")));
    worker.join();
    QVERIFY(dlg->StatusText(2).contains(QStringLiteral("missing/VeykaAlbum.dwn：")));
    // Both problems appear in the status bar alone, so a run is not held up by a box that waits
    // for an answer.
    QVERIFY(boxes.seen.empty());
}

int main(int argc, char* argv[]) {
    // The process number in the name keeps test programs that run at the same time from sharing
    // one file.
    const QString config =
        QDir::temp().filePath(QStringLiteral("veyka-gui-screen-%1.json").arg(getpid()));
    {
        // The block closes the file, so its text is on disk before the platform plugin reads it.
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280,
                    "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    // Qt chooses its platform while the application object is made, so this has to be set before
    // that. With a screen of known size, centring does not depend on the machine.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    // The browser page's engine refuses to run as root with its sandbox.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine needs shared OpenGL contexts, and the attribute works only if set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int rc;
    {
        QApplication app(argc, argv);
        // Many tests close their only window and go on. Quitting at that moment would end the
        // waits of the tests that follow.
        QApplication::setQuitOnLastWindowClosed(false);
        MainWindowTest test;
        rc = QTest::qExec(&test, argc, argv);
    }
    // Removed after the application has ended, so it is there as long as the platform may read it.
    QFile::remove(config);
    return rc;
}

#include "main_window_test.moc"
