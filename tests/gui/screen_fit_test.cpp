// The main window, its pages and its dialogs on small screens. A screen's size and scale
// are fixed when the application starts, so every screen is tried in a child run of this
// program, started with the offscreen platform configured for it.
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "album/AlbumPage.h"
#include "album/RunContext.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "controls/FolderPicker.h"
#include "controls/ScreenFit.h"
#include "controls/StatusBar.h"
#include "controls/TabSheet.h"
#include "gui/ModalDriver.h"
#include "gui/SandboxFiles.h"
#include "pages/OptionsPage.h"
#include "pages/PlaceholderPage.h"
#include "persistence/AppSettings.h"
#include "platform/AppDir.h"
#include "site/SiteHosts.h"

namespace {

const char kChildArgument[] = "--fit-child";

bool Inside(const QRect& area, const QRect& r) { return area.contains(r); }

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

// Runs in the child, on the screen the parent configured.
class OnOneScreen : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void MainWindowFrameStaysInTheAvailableArea_data();
    void MainWindowFrameStaysInTheAvailableArea();
    void NoPageControlIsCut();
    void DialogsStayInTheAvailableArea();

private:
    std::unique_ptr<MainWindow> Open();
    QRect Area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    RunContext m_context;
    AppSettings m_settings;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_albumPage;
    QWidget* m_shownPage = nullptr;  // the album tab of the windows opened next
};

void OnOneScreen::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings.cfgPath =
        UseSandboxFiles(m_context, m_settings, m_dir->path().toStdString()) + "VeykaAlbum.cfg";
    // The pages' web views load nothing from outside.
    SiteHosts hosts = m_context.hosts.Current();
    hosts.portalUrl = "http://127.0.0.1:1/";
    hosts.recommend = "127.0.0.1:1";
    hosts.update = "127.0.0.1:1";
    hosts.albumSite = "127.0.0.1:1";
    m_context.hosts.Set(hosts);
    m_albumPage = std::make_unique<PlaceholderPage>(QStringLiteral("查看下载相册"));
    m_shownPage = m_albumPage.get();
}

void OnOneScreen::cleanup() {
    m_shownPage = nullptr;
    m_albumPage.reset();
    m_dir.reset();
}

std::unique_ptr<MainWindow> OnOneScreen::Open() {
    auto dlg = std::make_unique<MainWindow>(m_context, m_settings, m_shownPage);
    dlg->OnInitDialog();
    dlg->show();
    if (!QTest::qWaitForWindowExposed(dlg.get())) return nullptr;
    return dlg;
}

void OnOneScreen::MainWindowFrameStaysInTheAvailableArea_data() {
    QTest::addColumn<QSize>("stored");
    QTest::newRow("first start") << QSize();
    QTest::newRow("1024 x 768 stored") << QSize(1024, 768);
    QTest::newRow("2000 x 1500 stored") << QSize(2000, 1500);
}

void OnOneScreen::MainWindowFrameStaysInTheAvailableArea() {
    QFETCH(QSize, stored);
    if (stored.isValid()) {
        QFile file(QString::fromStdString(m_settings.cfgPath));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[window]\ntop=0\nleft=0\nright=%1\nbottom=%2\n")
                       .arg(stored.width())
                       .arg(stored.height())
                       .toUtf8());
    }
    auto dlg = Open();
    QVERIFY(dlg);
    // The frame comes with the first exposure; the window is placed again then.
    QTRY_VERIFY2(Inside(Area(), dlg->frameGeometry()),
                 qPrintable(Describe(dlg->frameGeometry()) + " in " + Describe(Area())));
    QVERIFY(dlg->frameGeometry() != dlg->geometry());  // a frame was taken into account
    // Centred: the gaps on both sides differ by at most a pixel.
    const QRect f = dlg->frameGeometry(), a = Area();
    QVERIFY(qAbs((f.left() - a.left()) - (a.right() - f.right())) <= 1);
    QVERIFY(qAbs((f.top() - a.top()) - (a.bottom() - f.bottom())) <= 1);
    // The status bar, with every pane, is on the screen.
    QVERIFY(Inside(Area(), QRect(dlg->StatusBarCtrl()->mapToGlobal(QPoint(0, 0)),
                                 dlg->StatusBarCtrl()->size())));
}

void OnOneScreen::NoPageControlIsCut() {
    // The real album page, in its detail view, whose list follows the page's size.
    QFile file(QString::fromStdString(m_settings.cfgPath));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[main]\nviewstyle=1\n");
    file.close();
    m_albumPage = std::make_unique<AlbumPage>(m_context, m_settings);
    m_shownPage = m_albumPage.get();
    auto dlg = Open();
    QVERIFY(dlg);
    for (bool maximised : {false, true}) {
        if (maximised) dlg->showMaximized();
        QTRY_VERIFY(Inside(Area(), dlg->frameGeometry()));
        for (int tab = 0; tab < dlg->Tabs()->TabBar()->count(); ++tab) {
            dlg->Tabs()->SetCurSel(tab);
            QWidget* page = dlg->Tabs()->Page(tab);
            QVERIFY(page);
            QTRY_VERIFY(page->isVisible());
            for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!child->isVisibleTo(page)) continue;
                QVERIFY2(page->rect().contains(child->geometry()),
                         qPrintable(QStringLiteral("tab %1, %2 %3 outside %4")
                                        .arg(tab)
                                        .arg(QString::fromLatin1(child->metaObject()->className()))
                                        .arg(Describe(child->geometry()))
                                        .arg(Describe(page->rect()))));
            }
        }
    }
}

void OnOneScreen::DialogsStayInTheAvailableArea() {
    auto dlg = Open();
    QVERIFY(dlg);
    QTRY_VERIFY(Inside(Area(), dlg->frameGeometry()));
    std::vector<QRect> seen;
    ModalDriver<FolderPicker> driver;
    driver.actions.push_back([&](FolderPicker* picker) {
        QTRY_VERIFY(picker->frameGeometry() != picker->geometry());
        seen.push_back(picker->frameGeometry());
        picker->reject();
    });
    FolderPicker picker(QStringLiteral("Veyka相册批量下载器"), QStringLiteral("请选择"),
                        QDir::tempPath(), dlg.get());
    picker.resize(2000, 2000);  // larger than any screen tried
    picker.DoModal();
    QCOMPARE(seen.size(), size_t(1));
    QVERIFY2(Inside(Area(), seen[0]), qPrintable(Describe(seen[0])));
}

// Runs in the parent: one child per screen.
class ScreenFitTest : public QObject {
    Q_OBJECT
private slots:
    void FittedGeometryShrinksAndCentres();
    void EveryScreenTried_data();
    void EveryScreenTried();
};

void ScreenFitTest::FittedGeometryShrinksAndCentres() {
    const QRect area(0, 24, 800, 576);  // a panel along the top
    const QMargins frame(4, 28, 4, 4);
    struct Case {
        QSize size, minimum;
        QRect client;
    } cases[] = {
        {QSize(600, 400), QSize(), QRect(100, 24 + 72 + 28, 600, 400)},
        {QSize(800, 600), QSize(), QRect(4, 24 + 28, 792, 544)},
        {QSize(2000, 300), QSize(), QRect(4, 24 + 122 + 28, 792, 300)},
        // A window that cannot shrink enough keeps its top left corner on the screen.
        {QSize(900, 700), QSize(850, 650), QRect(4, 24 + 28, 850, 650)},
    };
    for (const Case& c : cases) QCOMPARE(FittedGeometry(area, frame, c.size, c.minimum), c.client);
}

void ScreenFitTest::EveryScreenTried_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("scale");
    QTest::newRow("800 x 600") << 800 << 600 << QStringLiteral("1");
    // What an 800 x 600 screen leaves when a panel and a thicker title bar than the
    // offscreen platform's frame take their share.
    QTest::newRow("800 x 540") << 800 << 540 << QStringLiteral("1");
    QTest::newRow("1024 x 768") << 1024 << 768 << QStringLiteral("1");
    QTest::newRow("1600 x 1200 at scale 2") << 1600 << 1200 << QStringLiteral("2");
}

void ScreenFitTest::EveryScreenTried() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, scale);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Frames around the windows, as a window manager draws them.
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"s\", "
                              "\"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                              "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildArgument)});
    QVERIFY(child.waitForFinished(100000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    QVERIFY2(output.contains("Totals:"), output.constData());
}

int main(int argc, char** argv) {
    bool childRun = false;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], kChildArgument) == 0) childRun = true;
    // The browser pages' engine needs both before the application starts.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (childRun) {
        OnOneScreen checks;
        return QTest::qExec(&checks, QStringList{QString::fromLatin1(argv[0])});
    }
    ScreenFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "screen_fit_test.moc"
