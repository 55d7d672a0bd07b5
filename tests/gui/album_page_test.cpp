/*
 * Drives an AlbumPage with mouse clicks, key presses and direct calls against a simulated album
 * site, and checks the list, the buttons, the files on disk and the texts shown. One simulator,
 * one run context and one settings object serve the tests; init gives each test a fresh folder and
 * puts the run settings, the simulator's faults and the log back to known values. A typical test
 * calls MakePage, then Fetch, which waits for the worker to end, and then acts on the rows. What
 * the page reports reaches theLog through the service handlers and two hooks of the page, and the
 * tests read it there. Accounts that a test adds to the simulator are not taken away by init.
 */
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPixmapCache>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SiteSim.h"
#include "album/AlbumIconDelegate.h"
#include "album/AlbumList.h"
#include "album/AlbumListModel.h"
#include "album/AlbumPage.h"
#include "album/AlbumRow.h"
#include "album/RunContext.h"
#include "album/RunControl.h"
#include "album/RunEndReport.h"
#include "album/RunProgressPane.h"
#include "album/Thumbnail.h"
#include "app/AnsiText.h"
#include "app/UiThread.h"
#include "controls/ControlId.h"
#include "controls/DialogUnits.h"
#include "gui/SandboxFiles.h"
#include "persistence/AppSettings.h"
#include "platform/AppDir.h"
#include "platform/Services.h"
#include "site/Http.h"
#include "site/SiteClient.h"
#include "site/SiteHosts.h"

namespace fs = std::filesystem;

namespace {

// What the page and the engine told the main window; written from any thread.
struct ServiceLog {
    // Guards status, tips, notices and opened. The fields ends, fetchErrors and retry are used
    // without it, so they must stay on the UI thread.
    std::mutex mutex;
    // Texts for status pane 2; the handler drops what is sent to other panes.
    std::vector<QString> status;
    std::vector<QString> tips;
    // The notice's code and its text, in the order they were sent.
    std::vector<std::pair<int, QString>> notices;
    std::vector<QString> opened;
    // What the page showed at the ends of its runs and fetches (UI thread only), and what
    // the user answers to a run's end: retry or not.
    std::vector<RunEndReport> ends;
    std::vector<QString> fetchErrors;
    // What the m_showRunEnd hook answers the page. Clear puts it back to false, so a test that
    // wants a retry from the report has to set it after the last Clear.
    bool retry = false;

    // Must be called on the UI thread, because the first three fields are reset before the lock is
    // taken. Tests call it after MakePage to drop the greeting texts, so that they can then
    // compare the whole list of texts and not just its end.
    void Clear() {
        ends.clear();
        fetchErrors.clear();
        retry = false;
        std::lock_guard lock(mutex);
        status.clear();
        tips.clear();
        notices.clear();
        opened.clear();
    }
    // Gives an empty string when nothing was logged, so a comparison fails with a message instead
    // of reading the back of an empty vector.
    QString LastStatus() {
        std::lock_guard lock(mutex);
        return status.empty() ? QString() : status.back();
    }
    // Returns a copy made under the lock, as do the three methods below. A reference would be read
    // after the lock is gone, while a handler on another thread may be appending.
    std::vector<QString> Status() {
        std::lock_guard lock(mutex);
        return status;
    }
    std::vector<QString> Tips() {
        std::lock_guard lock(mutex);
        return tips;
    }
    std::vector<std::pair<int, QString>> Notices() {
        std::lock_guard lock(mutex);
        return notices;
    }
    std::vector<QString> Opened() {
        std::lock_guard lock(mutex);
        return opened;
    }
};

// Global because the handlers are installed once for all the tests while pages come and go; both
// write here without capturing anything.
ServiceLog theLog;

// Makes an album with numbered pictures: Album("11", name, 3) holds the ids 11-1 to 11-3 with the
// titles p1 to p3. The count that the catalogue announces is the number of pictures unless
// countText says otherwise, so the two can be made to differ.
SimAlbum Album(const std::string& id, const std::string& name, int pictures,
               const std::string& countText = {}) {
    SimAlbum album;
    album.id = id;
    album.name = name;
    album.countText = countText.empty() ? std::to_string(pictures) : countText;
    for (int i = 1; i <= pictures; ++i) {
        SimPicture p;
        p.id = id + "-" + std::to_string(i);
        p.title = "p" + std::to_string(i);
        album.pictures.push_back(p);
    }
    return album;
}

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// QtTest runs the private slots as tests, in the order of their declaration. A slot whose name
// ends in _data fills the table for the test of the same name, which then runs once per row.
// initTestCase and cleanupTestCase frame the whole class, init and cleanup each single run, table
// rows included.
class AlbumPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void StartUpShowsPlaceholdersAndGreeting();
    void ControlsStandWhereTheTemplatePutsThem_data();
    void ControlsStandWhereTheTemplatePutsThem();
    void FetchFillsDetailListInCatalogueOrder();
    void EmptyCatalogueShowsTheHint();
    void IconViewShowsThumbnailsAndTwoLineCaptions();
    void LongNameKeepsTheCountLine();
    void FailedPreviewGivesWhiteSquareOverOldFile();
    void PreviewsFetchedTogetherKeepCatalogueOrder();
    void ViewModeChangedBetweenFetchesTakesEffect_data();
    void ViewModeChangedBetweenFetchesTakesEffect();
    void EndReportSaysWhatHappened_data();
    void EndReportSaysWhatHappened();
    void LongFailureListIsCut();
    void RetryRunsJustTheFailedPictures();
    void SiteDownFetchBlamesTheSite();
    void BarNeverGoesBackWhenAnAlbumGrows();
    void BarIsDrawnWithThePanesText();
    void ScrollBarShowsWhereTheListIs_data();
    void ScrollBarShowsWhereTheListIs();
    void ClickAnywhereOnRowTogglesOnce();
    void SelectAllFollowsTheCheckBox();
    void SpaceTicksTheSelectedRows();
    void ContextMenuGrayingAndCommands();
    void NoContextMenuOnEmptyList();
    void HeaderClicksShareOneSortDirection();
    void DownloadRunsOnWorkerWithButtonsDisabled();
    void NothingTickedSendsNoticeFour();
    void StopEndsTheRunAndReportsTheFolder_data();
    void StopEndsTheRunAndReportsTheFolder();
    void ExportWritesTheAddressFile();
    void ButtonClickedAsSoonAsEnabledStartsTheNextRun_data();
    void ButtonClickedAsSoonAsEnabledStartsTheNextRun();
    void EnterFetchesFromTheAccountBoxAndPressesButtons();
    void CutNamesShowWholeInTooltips();
    void FirstThumbnailRowWholeAfterFetch();
    void ListAndCheckBoxFollowThePageSize();
    void RunCompletesWhileTheWindowIsBusy();
    void BigFetchKeepsScrollAndTicksWhileThumbnailsArrive();
    void SecondFetchFreesTheFirstsThumbnails();
    void RewrittenThumbnailShowsItsNewPicture();
    void TwoPagesWithTheirOwnSettings();

private:
    // Gives null when the window does not get shown in time, which is why the callers check the
    // page with QVERIFY before they use it.
    std::unique_ptr<AlbumPage> MakePage(int viewstyle);
    void Fetch(AlbumPage& page, const QString& account);
    // Null when the id belongs to no push button; the callers use the result unchecked, so pass
    // the id of a button that every page has.
    QPushButton* Button(AlbumPage& page, int id) {
        return qobject_cast<QPushButton*>(GetDlgItem(&page, id));
    }
    // The display text of one cell. In the icon view the whole caption, number, name and count
    // line, is the text of column 0.
    QString Text(AlbumPage& page, int row, int column) {
        return page.Model()->data(page.Model()->index(row, column)).toString();
    }
    // Reads the list of m_page, not of a page passed in, so it is for tests with one page. The
    // result is in row order, which after a sort is not the catalogue's order.
    std::vector<bool> Ticks() {
        std::vector<bool> ticks;
        for (int i = 0; i < m_page->List().GetItemCount(); ++i)
            ticks.push_back(m_page->List().GetCheck(i));
        return ticks;
    }
    void ClickRow(AlbumPage& page, int row, int column);

    // Started once in initTestCase and kept to the end, so its port is the same in all the tests.
    std::unique_ptr<SiteSim> m_sim;
    // Not owned. It dangles once the test's own page is gone, so a test must set it, through
    // MakePage or by hand, before it uses m_page or Ticks.
    AlbumPage* m_page = nullptr;  // the last one made
    // Shared by the pages of all the tests: its site addresses point at the simulator and its
    // services write to theLog. A test that changes either has to put it back itself, since init
    // does not.
    RunContext m_context;
    AppSettings m_settings;
    // Held by pointer so that each test gets a new folder; dropping the object removes the folder
    // with all that the test wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_appDir;  // the program's folder of the test, ending with "/"
    // The folder for downloads, ending with "/". A picture lands below it as
    // account/number)album/number)title.jpg, for example three/1)春游/1)p1.jpg.
    std::string m_save;
};

void AlbumPageTest::initTestCase() {
    // Names sort in the interface's collation, which a C locale makes Chinese.
    QLocale::setDefault(QLocale::c());
    m_sim = std::make_unique<SiteSim>();
    SimAccount three;
    three.albums.push_back(Album("11", "春游", 3));
    three.albums.push_back(Album("12", "旅行", 12));
    // The announced count of -1 means a count that is not known: the detail list shows "?" for it
    // and the icon view leaves the count line out. The album also has no pictures, so a download
    // makes its folder and leaves it empty.
    three.albums.push_back(Album("13", "家人", 0, "-1"));
    m_sim->SetAccount("three", three);
    SimAccount one;
    one.albums.push_back(Album("21", "only", 2));
    // Three kinds of caption side by side: a long name with a count line, a short name with one,
    // and a long name without one.
    SimAccount longNames;
    longNames.albums.push_back(
        Album("31", "二零二六年春天全家一起去江南水乡古镇旅游时拍下的风景照片和人物合影", 5));
    longNames.albums.push_back(Album("32", "短", 2));
    longNames.albums.push_back(
        Album("33", "没有图片数量的相册也有一个很长很长很长很长很长很长的名字", 0, "-1"));
    m_sim->SetAccount("long", longNames);
    // Four albums of 50 pictures make the 200 files that RunCompletesWhileTheWindowIsBusy waits
    // for.
    SimAccount busy;
    for (int a = 1; a <= 4; ++a) busy.albums.push_back(Album("5" + std::to_string(a), "b", 50));
    m_sim->SetAccount("busy", busy);
    // 2000 albums of one picture each, so that the rows are in the list long before the last
    // thumbnail has come.
    SimAccount big;
    for (int a = 1; a <= 2000; ++a)
        big.albums.push_back(Album("6" + std::to_string(a), "a" + std::to_string(a), 1));
    m_sim->SetAccount("big", big);
    m_sim->SetAccount("one", one);
    // Port 0 lets the system choose a free port. The address can therefore be read from HostPort
    // only after this call, and the site hosts are set below it for that reason.
    QVERIFY(m_sim->Start(0) > 0);
    SiteHosts hosts = m_context.hosts.Current();
    hosts.albumSite = m_sim->HostPort();
    m_context.hosts.Set(hosts);

    ServiceHandlers handlers;
    handlers.statusText = [](const std::string& text, int pane) {
        std::lock_guard lock(theLog.mutex);
        // The filter keeps the texts of the other panes out of the exact comparisons that the
        // tests make on Status().
        if (pane == 2) theLog.status.push_back(FromAnsi(text));
    };
    handlers.trayTip = [](const std::string& text, const std::string&) {
        std::lock_guard lock(theLog.mutex);
        theLog.tips.push_back(FromAnsi(text));
    };
    handlers.notice = [](int code, const std::string& text) {
        std::lock_guard lock(theLog.mutex);
        theLog.notices.emplace_back(code, FromAnsi(text));
    };
    // Records the path instead of opening it, so a finished run brings up no window of the desktop
    // and the tests can check which path was asked for.
    handlers.openPath = [](const std::string& path) {
        std::lock_guard lock(theLog.mutex);
        theLog.opened.push_back(FromAnsi(path));
    };
    handlers.runOnUiThread = [](const std::function<void()>& fn) { RunOnGuiThread(fn); };
    m_context.services.Install(std::move(handlers));
}

// The handlers are replaced by empty ones before the simulator stops, so nothing writes to theLog
// from here on.
void AlbumPageTest::cleanupTestCase() {
    m_context.services.Install({});
    m_sim->Stop();
}

void AlbumPageTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Has to come first: it moves the files of the run context and of the settings into the
    // temporary folder, and the paths built below start from the folder name it returns, which
    // ends with "/".
    m_appDir = UseSandboxFiles(m_context, m_settings, m_dir->path().toStdString());
    m_settings.cfgPath = m_appDir + "VeykaAlbum.cfg";
    // Comes before the assignments below, so that their values stand whatever loading left in the
    // settings.
    m_settings.Load(&m_context.hosts);
    m_save = m_appDir + "save/";
    fs::create_directories(m_save);
    m_settings.SetSavePath(m_save);
    // Set again for each test because m_settings is shared: a test that changes downjobs, for one,
    // does not put it back. The view style is missing here on purpose of use: MakePage or the test
    // itself sets it before the page is made.
    m_settings.downstyle = 1;
    m_settings.downtimeout = 5;
    m_settings.needno = 1;
    m_settings.dupfilter = 0;
    m_settings.downsleep = 0;
    m_settings.downjobs = 1;
    // A failed check leaves its test at once, so a delay that the test would have lifted at its
    // end can still be in force here. The raw answers and the delays per target are cleared for
    // the same reason.
    m_sim->Faults().delayMs = 0;
    m_sim->ClearRawAnswers();
    m_sim->ClearTargetDelays();
    // The control is shared too, and the stop test leaves it stopped.
    m_context.control.Resume();
    theLog.Clear();
}

// The page is a local of the test function and so is already destroyed when the folder goes.
void AlbumPageTest::cleanup() { m_dir.reset(); }

// Follows the order the page needs: the view style is in the settings before the page is built,
// OnInitDialog fills it, the hooks are in place before it is shown. The greeting and the eight
// placeholder rows are there when it returns.
std::unique_ptr<AlbumPage> AlbumPageTest::MakePage(int viewstyle) {
    m_settings.viewstyle = viewstyle;
    auto page = std::make_unique<AlbumPage>(m_context, m_settings);
    page->OnInitDialog();
    // Both hooks run in place of a box that someone would have to close. This one keeps the report
    // and answers at once with theLog.retry; the one for fetch errors just keeps the text.
    page->m_showRunEnd = [](const RunEndReport& report) {
        theLog.ends.push_back(report);
        return theLog.retry;
    };
    page->m_showFetchError = [](const QString& text) { theLog.fetchErrors.push_back(text); };
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get())) return nullptr;
    m_page = page.get();
    return page;
}

// Fetches as a user does, by typing the account and clicking the button, and comes back when the
// rows, the thumbnails of the icon view and the worker are done. A check that fails in here ends
// this helper but not the test that called it, so the test's next checks run as well.
void AlbumPageTest::Fetch(AlbumPage& page, const QString& account) {
    GetDlgItem(&page, AlbumPageBase::IDC_ACCOUNT)->setProperty("text", account);
    // Made before the click, since a spy counts just the signals sent after it was connected.
    QSignalSpy loaded(&page, &AlbumPageBase::CatalogLoaded);
    QTest::mouseClick(Button(page, AlbumPageBase::IDC_GET_ALBUMS), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    // The signal can arrive while the worker is still winding up. Waiting for its end too lets the
    // test start the next run at once.
    QTRY_VERIFY(!page.IsWorkerRunning());
}

// Clicks the middle of the cell. A row scrolled out of sight has a rectangle outside the viewport,
// so the row has to be visible for the click to reach it.
void AlbumPageTest::ClickRow(AlbumPage& page, int row, int column) {
    QAbstractItemView* view = page.ListView();
    const QRect rect = view->visualRect(page.Model()->index(row, column));
    QVERIFY(rect.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void AlbumPageTest::StartUpShowsPlaceholdersAndGreeting() {
    auto page = MakePage(1);
    QVERIFY(page);
    QCOMPARE(m_page->List().GetItemCount(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(Text(*page, i, 0), QString::number(i + 1));
        QCOMPARE(Text(*page, i, 1), Q("相册名称"));
        QCOMPARE(Text(*page, i, 2), QString::number(i + 1));
        QVERIFY(!m_page->List().GetCheck(i));
        // Placeholder rows have no album behind them, which is what tells them from fetched ones;
        // the start button stays disabled while they are all there is.
        QVERIFY(m_page->List().GetItemData(i)->album == nullptr);
    }
    QVERIFY(!Button(*page, AlbumPageBase::IDC_START_DOWNLOAD)->isEnabled());
    QVERIFY(Button(*page, AlbumPageBase::IDC_GET_ALBUMS)->isEnabled());
    QCOMPARE(qobject_cast<QLineEdit*>(GetDlgItem(page.get(), AlbumPageBase::IDC_ACCOUNT))->text(),
             Q("tolen0812"));
    QVERIFY(QFileInfo(QString::fromStdString(m_appDir + "tmp")).isDir());

    auto* tree = qobject_cast<QTreeView*>(page->ListView());
    QVERIFY(tree);
    const QStringList headings = {Q("序号"),     Q("相册名称"), Q("图片数量"),
                                  Q("更新日期"), Q("访问权限"), Q("描述信息")};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(page->Model()->headerData(c, Qt::Horizontal).toString(), headings[c]);
    // The five fixed columns take 80 + 80 + 120 + 80 + 120 = 480 pixels and the name column gets
    // the rest, so a tree 800 pixels wide inside would give it 320.
    const int widths[6] = {80, tree->contentsRect().width() - 480, 80, 120, 80, 120};
    for (int c = 0; c < 6; ++c) QCOMPARE(tree->columnWidth(c), widths[c]);

    // The four greeting texts, each replacing the one before.
    const std::vector<QString> status = theLog.Status();
    // init has cleared the log and this test does not clear it again, so these are all the texts
    // that making the page has sent.
    QCOMPARE(status.size(), size_t{4});
    QCOMPARE(status[0], Q("友情提示：如何下载Veyka空间相册图片?"));
    QCOMPARE(status[1], Q("  1.输入对方Veyka账号，点击[查看相册]按钮便可预览到相册列表；"));
    QCOMPARE(status[2], Q("  2.选择要下载的相册，点击[开始下载]按钮便可下载图片到本地。"));
    QCOMPARE(status[3], Q("获取Veyka账号：点击TA的个人首页，查看浏览器中的地址如http://") +
                            QString::fromStdString(m_sim->HostPort()) +
                            Q("/tolen0812，则tolen0812就是TA的Veyka账号。"));
}

// Each row holds a control's id, its rectangle in dialog units and its text. The list has an empty
// text, which makes the test skip the comparison of texts for it.
void AlbumPageTest::ControlsStandWhereTheTemplatePutsThem_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QRect>("dialogUnits");
    QTest::addColumn<QString>("text");
    QTest::newRow("label") << 1006 << QRect(6, 7, 35, 8) << Q("Veyka账号(&N)：");
    QTest::newRow("account") << 1005 << QRect(44, 3, 66, 14) << Q("tolen0812");
    QTest::newRow("fetch") << 1002 << QRect(117, 4, 45, 14) << Q("获取相册(&F)");
    QTest::newRow("start") << 1004 << QRect(167, 4, 45, 14) << Q("开始下载(&D)");
    QTest::newRow("select all") << 1007 << QRect(492, 9, 33, 10) << Q("全选(&A)");
    QTest::newRow("list") << 1003 << QRect(6, 24, 523, 352) << QString();
}

void AlbumPageTest::ControlsStandWhereTheTemplatePutsThem() {
    QFETCH(int, id);
    QFETCH(QRect, dialogUnits);
    QFETCH(QString, text);
    m_settings.viewstyle = 0;
    AlbumPage page(m_context, m_settings);  // never resized, so the template's geometry stands
    page.OnInitDialog();
    // Dialog units depend on the font, so the converter is made from the page's own font; the
    // expected pixels then hold on a machine with other fonts too.
    const DialogUnits du(page.font());
    QCOMPARE(page.size(), du.Size(535, 382));
    QWidget* control = GetDlgItem(&page, id);
    QVERIFY(control);
    QRect expected =
        du.Rect(dialogUnits.x(), dialogUnits.y(), dialogUnits.width(), dialogUnits.height());
    // The account's label grows to its text where the box is too narrow for it, and the
    // rest of its row moves along.
    QWidget* label = GetDlgItem(&page, AlbumPageBase::IDC_ACCOUNT_LABEL);
    // The pixels by which the label's text is wider than its 35 units, or 0 if it fits. With a
    // text of 100 pixels and 35 units worth 80, the label gets 20 pixels wider and the account box
    // and the two buttons move 20 to the right.
    const int grow = std::max(0, label->sizeHint().width() - du.X(35));
    // The label grows to the right. The select-all box grows to the left, with its right edge in
    // place. The other controls of the first row, those with a y below 10, move along by the
    // label's growth, and the list at y 24 stays where the template has it.
    if (id == AlbumPageBase::IDC_ACCOUNT_LABEL)
        expected.setWidth(expected.width() + grow);
    else if (id == AlbumPageBase::IDC_SELECT_ALL)
        expected.setLeft(expected.left() - std::max(0, control->sizeHint().width() - du.X(33)));
    else if (dialogUnits.y() < 10 && id != AlbumPageBase::IDC_SELECT_ALL)
        expected.translate(grow, 0);
    QCOMPARE(control->geometry(), expected);
    // Nothing in the row covers the control before it.
    if (id == AlbumPageBase::IDC_ACCOUNT)
        QVERIFY(label->geometry().right() < control->geometry().left());
    // The text is read as a property because the label, the edit box and the buttons have no
    // common class with a text method.
    if (!text.isEmpty()) QCOMPARE(control->property("text").toString(), text);
}

void AlbumPageTest::FetchFillsDetailListInCatalogueOrder() {
    auto page = MakePage(1);
    QVERIFY(page);
    theLog.Clear();
    // The blanks around the name must be gone before it is used: the two account fields below hold
    // just "three".
    Fetch(*page, Q("  three "));
    QCOMPARE(page->m_account, std::string("three"));
    QCOMPARE(page->m_albumAccount, std::string("three"));
    QCOMPARE(m_page->List().GetItemCount(), 3);
    const QStringList names = {Q("春游"), Q("旅行"), Q("家人")};
    const QStringList counts = {Q("3"), Q("12"), Q("?")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(Text(*page, i, 0), QString::number(i + 1));
        QCOMPARE(Text(*page, i, 1), names[i]);
        QCOMPARE(Text(*page, i, 2), counts[i]);
        QVERIFY(m_page->List().GetCheck(i));
        // A row points at the catalogue's own entry, and the entry's index is its place in the
        // catalogue. Downloads number their folders by it, so it must not change when rows are
        // sorted.
        QCOMPARE(m_page->List().GetItemData(i)->album, m_page->Catalog()[size_t(i)].get());
        QCOMPARE(m_page->Catalog()[size_t(i)]->index, i);
    }
    // 1007 is the id of the select-all box. A fetch ticks every row, and the box has to agree with
    // that.
    QVERIFY(qobject_cast<QCheckBox*>(GetDlgItem(page.get(), 1007))->isChecked());
    QVERIFY(Button(*page, AlbumPageBase::IDC_START_DOWNLOAD)->isEnabled());
    QVERIFY(Button(*page, AlbumPageBase::IDC_GET_ALBUMS)->isEnabled());
    QVERIFY(!page->IsFetching());

    // The detail list shows no previews: the catalogue is one request, its rows come in
    // one step.
    const std::vector<QString> expected = {
        Q("正在获取相册信息，请稍等……"),
        Q("共检测到 3 个相册，勾选需要的相册开始下载"),
    };
    QCOMPARE(theLog.Status(), expected);
    const std::vector<QString> tips = {Q("正在获取相册信息，请稍等……")};
    QCOMPARE(theLog.Tips(), tips);
}

void AlbumPageTest::EmptyCatalogueShowsTheHint() {
    auto page = MakePage(1);
    QVERIFY(page);
    theLog.Clear();
    // The simulator has no account of this name. The fetch still ends normally, with no rows and
    // the hint in the status pane.
    Fetch(*page, Q("nobody"));
    QCOMPARE(m_page->List().GetItemCount(), 0);
    QVERIFY(m_page->Catalog().empty());
    QCOMPARE(theLog.LastStatus(),
             QString::fromUtf8("如果未能获取到相册信息，请检查输入的账号是否有误\r\n"
                               "或者通过查看帮助网页获取正确的使用方法"));
    QCOMPARE(theLog.LastStatus(), Q("如果未能获取到相册信息，请检查输入的账号是否有误\r\n或者通过查"
                                    "看帮助网页获取正确的使用方法"));
    QVERIFY(!qobject_cast<QCheckBox*>(GetDlgItem(page.get(), 1007))->isChecked());
    QVERIFY(!Button(*page, AlbumPageBase::IDC_START_DOWNLOAD)->isEnabled());
    QVERIFY(Button(*page, AlbumPageBase::IDC_GET_ALBUMS)->isEnabled());
}

void AlbumPageTest::IconViewShowsThumbnailsAndTwoLineCaptions() {
    auto page = MakePage(0);
    QVERIFY(page);
    QVERIFY(!qobject_cast<QTreeView*>(page->ListView()));
    QCOMPARE(page->ListView()->iconSize(), QSize(200, 200));
    Fetch(*page, Q("three"));
    QCOMPARE(m_page->List().GetItemCount(), 3);
    QCOMPARE(Text(*page, 0, 0), Q("1.春游\n共3张"));
    QCOMPARE(Text(*page, 1, 0), Q("2.旅行\n共12张"));
    QCOMPARE(Text(*page, 2, 0), Q("3.家人"));  // count -1: no count line
    // Every caption gets the room it needs, also when the last row's caption is shorter:
    // the count line is shown, not cut off behind an ellipsis.
    for (int i = 0; i < 3; ++i) {
        const QModelIndex index = page->Model()->index(i, 0);
        QVERIFY2(page->ListView()->visualRect(index).height() >=
                     page->ListView()->sizeHintForIndex(index).height(),
                 qPrintable(QStringLiteral("row %1").arg(i)));
    }
    for (int i = 0; i < 3; ++i) {
        QVERIFY(m_page->List().GetCheck(i));
        QVERIFY(page->Model()->HasThumbnail(i));
        // A thumbnail file is named after the row's position, counted from 0, and not after the
        // album. The next fetch therefore writes over the same files.
        const QString file = QString::fromStdString(m_appDir + "tmp/" + std::to_string(i) + ".bmp");
        QImage stored(file, "BMP");
        QCOMPARE(stored.size(), QSize(200, 200));
        // Both sides are brought to one format first, because images of different formats compare
        // as unequal even when they show the same picture.
        QCOMPARE(page->Model()->Thumbnail(i).toImage().convertToFormat(QImage::Format_RGB32),
                 stored.convertToFormat(QImage::Format_RGB32));
    }
    // A generated preview is a picture; the album without pictures shows the white square.
    QImage first(QString::fromStdString(m_appDir + "tmp/0.bmp"), "BMP");
    QImage white(QSize(200, 200), QImage::Format_RGB32);
    white.fill(Qt::white);
    // A failed preview also leaves a file of the right size, a white one. Without this check the
    // comparison above would pass when no preview had come at all.
    QVERIFY(first.convertToFormat(QImage::Format_RGB32) != white);
    QCOMPARE(QImage(QString::fromStdString(m_appDir + "tmp/2.bmp"), "BMP")
                 .convertToFormat(QImage::Format_RGB32),
             white);
}

void AlbumPageTest::LongNameKeepsTheCountLine() {
    auto page = MakePage(0);
    QVERIFY(page);
    Fetch(*page, Q("long"));
    QCOMPARE(m_page->List().GetItemCount(), 3);
    auto* view = qobject_cast<QListView*>(page->ListView());
    QVERIFY(view);
    auto* delegate = qobject_cast<AlbumIconDelegate*>(view->itemDelegate());
    QVERIFY(delegate);
    const QString names[] = {
        Q("1.二零二六年春天全家一起去江南水乡古镇旅游时拍下的风景照片和人物合影"), Q("2.短"),
        Q("3.没有图片数量的相册也有一个很长很长很长很长很长很长的名字")};
    const QString counts[] = {Q("共5张"), Q("共2张"), QString()};
    QRect first;
    for (int i = 0; i < 3; ++i) {
        const QModelIndex index = page->Model()->index(i, 0);
        // Built by hand the way the view describes an item to its delegate. The rectangle, font
        // and icon size must be the view's own, since the delegate decides from them where the
        // name is cut.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(index);
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        option.decorationPosition = QStyleOptionViewItem::Top;
        option.decorationSize = view->iconSize();
        const QString caption = delegate->ShownCaption(option, index);
        const QStringList lines = caption.split(QChar::LineSeparator);
        // One line for the name, cut when it is long, and the count line whole.
        QCOMPARE(lines.size(), counts[i].isEmpty() ? 1 : 2);
        if (!counts[i].isEmpty()) QCOMPARE(lines[1], counts[i]);
        // The name has to be narrower than the item, or the view would wrap or cut it once more
        // and the count line could be lost.
        QVERIFY2(view->fontMetrics().horizontalAdvance(lines[0]) < option.rect.width(),
                 qPrintable(lines[0]));
        // When the name was cut, it ends in one ellipsis, and what stands before that must be the
        // start of the full name, its number included. A name that fits is compared by this
        // condition alone.
        if (lines[0] != names[i]) {
            QVERIFY(lines[0].endsWith(QChar(0x2026)));
            QVERIFY(names[i].startsWith(lines[0].chopped(1)));
        }
        // The whole name is the tooltip.
        QCOMPARE(page->Model()->data(index, Qt::ToolTipRole).toString(), names[i]);
        // Every item of the row has the same rectangle height at the same top, so their
        // tick boxes, centred on that height, stand on one line.
        if (i == 0) first = option.rect;
        QCOMPARE(option.rect.top(), first.top());
        QCOMPARE(option.rect.height(), first.height());
        QVERIFY(option.rect.height() >=
                view->iconSize().height() + 2 * view->fontMetrics().height());
    }
    QCOMPARE(Text(*page, 1, 0), Q("2.短\n共2张"));
}

void AlbumPageTest::FailedPreviewGivesWhiteSquareOverOldFile() {
    auto page = MakePage(0);
    QVERIFY(page);
    // Leaves a real picture in 0.bmp, the file that the failed preview of the second fetch has to
    // replace. If the old file were left in place, the row would show a picture of another
    // account's album.
    Fetch(*page, Q("three"));
    const std::string old0 = m_appDir + "tmp/0.bmp";
    const std::string old1 = m_appDir + "tmp/1.bmp";
    QImage white(QSize(200, 200), QImage::Format_RGB32);
    white.fill(Qt::white);
    QVERIFY(QImage(QString::fromStdString(old0)).convertToFormat(QImage::Format_RGB32) != white);

    // The preview of "one"'s album points at a closed port.
    m_sim->SetRawAnswer("one", "21", 1,
                        R"({"catalog":[],"list":{"rows":[{"small":"http://127.0.0.1:1/x.jpg",)"
                        R"("big":"http://127.0.0.1:1/y.jpg"}]}})");
    Fetch(*page, Q("one"));
    QCOMPARE(m_page->List().GetItemCount(), 1);
    // Checks the file and, below, the model: each could go on holding the old picture without the
    // other.
    QCOMPARE(QImage(QString::fromStdString(old0)).convertToFormat(QImage::Format_RGB32), white);
    QCOMPARE(page->Model()->Thumbnail(0).toImage().convertToFormat(QImage::Format_RGB32), white);
    // The files of higher positions of the earlier fetch stay.
    QVERIFY(fs::exists(old1));
}

// With several jobs the previews arrive in any order; every row still gets its own
// album's picture, in catalogue order, and a failed one the white square.
void AlbumPageTest::PreviewsFetchedTogetherKeepCatalogueOrder() {
    // Set after init and before the fetch, so that four previews are under way at a time.
    m_settings.downjobs = 4;
    auto page = MakePage(0);
    QVERIFY(page);
    Fetch(*page, Q("three"));  // leaves pictures at the first positions
    SimAccount many;
    for (int a = 1; a <= 7; ++a)
        many.albums.push_back(Album("4" + std::to_string(a), "album" + std::to_string(a), a));
    m_sim->SetAccount("many", many);
    // Delaying some of the pictures makes previews arrive in another order than the rows, which is
    // the case this test is about.
    m_sim->SetTargetDelay("/pic/many/1/", 400);
    m_sim->SetTargetDelay("/pic/many/3/", 200);
    m_sim->SetRawAnswer("many", "42", 1,
                        R"({"catalog":[],"list":{"rows":[{"small":"http://127.0.0.1:1/x.jpg",)"
                        R"("big":"http://127.0.0.1:1/y.jpg"}]}})");
    Fetch(*page, Q("many"));
    // The loop below downloads the same pictures again for comparison and should not wait for the
    // delays.
    m_sim->ClearTargetDelays();

    QCOMPARE(m_page->List().GetItemCount(), 7);
    QImage white(QSize(200, 200), QImage::Format_RGB32);
    white.fill(Qt::white);
    const std::string reference = m_appDir + "reference.jpg";
    for (int i = 0; i < 7; ++i) {
        const QString number = QString::number(i + 1);
        QCOMPARE(Text(*page, i, 0), number + Q(".album") + number + Q("\n共") + number + Q("张"));
        QVERIFY(page->Model()->HasThumbnail(i));
        QImage expected = white;
        // Row 1 is album 42, whose answer was replaced above by addresses on a closed port, so the
        // white square is what it should show.
        if (i != 1) {
            // Gets the picture again from this album's own preview address and makes a thumbnail
            // of it with the program's function. A thumbnail that went to the wrong row would
            // differ from it. The result 0 means that the download succeeded.
            QCOMPARE(DownloadSteady(m_page->Catalog()[static_cast<size_t>(i)]->previewUrl,
                                    reference, 10),
                     0u);
            expected = MakeThumbnail(QString::fromStdString(reference));
            // Makes sure that the expected picture is not blank, as a failed preview would then
            // pass for the right one.
            QVERIFY(expected.convertToFormat(QImage::Format_RGB32) != white);
        }
        QCOMPARE(page->Model()->Thumbnail(i).toImage().convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));
    }
}

void AlbumPageTest::ViewModeChangedBetweenFetchesTakesEffect_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("icons to details") << 0 << 1;
    QTest::newRow("details to icons") << 1 << 0;
}

void AlbumPageTest::ViewModeChangedBetweenFetchesTakesEffect() {
    // The view of start-up, then the setting changed on the options page: the next fetch
    // shows the new view with rows of its kind, in the old view's place.
    QFETCH(int, from);
    QFETCH(int, to);
    auto page = MakePage(from);
    QVERIFY(page);
    // Taken from the old view, which the next fetch replaces; the new one must stand in exactly
    // this place.
    const QRect place = page->ListView()->geometry();
    m_settings.viewstyle = to;
    Fetch(*page, Q("three"));
    const bool details = to != 0;
    QCOMPARE(qobject_cast<QTreeView*>(page->ListView()) != nullptr, details);
    QCOMPARE(page->ListView()->geometry(), place);
    QVERIFY(page->ListView()->isVisible());
    // The rest of the page finds the list by its id, so the new view has to answer to the id of
    // the old one.
    QCOMPARE(GetDlgItem(page.get(), AlbumPageBase::IDC_ALBUM_LIST), page->ListView());
    if (details) {
        QCOMPARE(Text(*page, 1, 1), Q("旅行"));
    } else {
        QCOMPARE(Text(*page, 1, 0), Q("2.旅行\n共12张"));
        QTRY_VERIFY(page->Model()->HasThumbnail(1));
        QVERIFY(!page->Model()->Thumbnail(1).isNull());
    }
    // The new view takes clicks and follows the page's size.
    ClickRow(*page, 1, details ? 1 : 0);
    QVERIFY(!m_page->List().GetCheck(1));
    page->resize(page->width() + 40, page->height() + 30);
    const QSize grown = page->ListView()->geometry().size() - place.size();
    // The list's width grows in proportion to the page's: it takes 523 of 535 units, so 40 more
    // pixels of page give about 40 × 523 / 535 = 39 pixels of list. One pixel either way is
    // allowed for that.
    QVERIFY2(std::abs(grown.width() - 40) <= 1 && std::abs(grown.height() - 30) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(grown.width()).arg(grown.height())));
}

void AlbumPageTest::ClickAnywhereOnRowTogglesOnce() {
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("three"));
    QVERIFY(m_page->List().GetCheck(1));
    ClickRow(*page, 1, 1);  // on the caption
    QVERIFY(!m_page->List().GetCheck(1));
    // Waits until the next click can no longer count as the second half of a double click, which
    // would reach the view as another kind of event.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    ClickRow(*page, 1, 1);
    QVERIFY(m_page->List().GetCheck(1));

    // On the tick box of column 0: once, not twice.
    QAbstractItemView* view = page->ListView();
    const QRect cell = view->visualRect(page->Model()->index(2, 0));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // Ten pixels in from the cell's left edge is on the tick box. If both the box and the row took
    // the click, the two toggles would cancel out and the row would still be ticked.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 10, cell.center().y()));
    QCOMPARE(Ticks(), (std::vector<bool>{true, true, false}));
}

void AlbumPageTest::SelectAllFollowsTheCheckBox() {
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("three"));
    auto* box = qobject_cast<QCheckBox*>(GetDlgItem(page.get(), 1007));
    // Near the left edge, where the box's indicator is; the middle of the widget may lie beyond
    // the part that takes clicks.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QVERIFY(!box->isChecked());
    QCOMPARE(Ticks(), (std::vector<bool>{false, false, false}));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QCOMPARE(Ticks(), (std::vector<bool>{true, true, true}));
}

void AlbumPageTest::SpaceTicksTheSelectedRows() {
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("three"));
    QCOMPARE(Ticks(), (std::vector<bool>{true, true, true}));
    QAbstractItemView* view = page->ListView();
    view->setFocus();
    // Sets the focused row and the selected rows apart from each other. Moving the current index
    // with NoUpdate leaves the selection alone, so the focused row is selected only if it is among
    // the rows passed in.
    auto select = [&](std::vector<int> rows, int current) {
        view->clearSelection();
        view->selectionModel()->setCurrentIndex(page->Model()->index(current, 0),
                                                QItemSelectionModel::NoUpdate);
        for (int row : rows)
            view->selectionModel()->select(page->Model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // The focused row decides: ticked, so Space unticks every selected row.
    select({0, 2}, 0);
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(Ticks(), (std::vector<bool>{false, true, false}));
    // And the next Space ticks them again; the selection stays.
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(Ticks(), (std::vector<bool>{true, true, true}));
    QCOMPARE(m_page->List().SelectedRows(), (std::vector<int>{0, 2}));
    // Rows of mixed state all take the state the focused row toggles to.
    m_page->List().SetCheck(1, false);
    // The ticks are now true, false, true and the focus is on row 1. Its toggle gives true, which
    // every selected row takes. Inverting row by row would have given false, true, false instead.
    select({0, 1, 2}, 1);
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(Ticks(), (std::vector<bool>{true, true, true}));
    // Nothing selected: nothing changes.
    view->clearSelection();
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(Ticks(), (std::vector<bool>{true, true, true}));
}

void AlbumPageTest::ContextMenuGrayingAndCommands() {
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("three"));

    // The menu as it was offered at the last request: the entries' texts and whether each could be
    // chosen, at the same positions in both lists.
    struct Seen {
        QStringList texts;
        std::vector<bool> enabled;
    } seen;
    // The command that the hook below returns as the user's choice; 0 means that the menu was
    // closed without one.
    int answer = 0;
    // Runs instead of the real menu, which would wait for a click. It captures locals of this test
    // by reference, so the page must not ask for a menu after the test has returned.
    page->m_runContextMenu = [&](QMenu& menu, const QPoint&) {
        seen = {};
        for (QAction* action : menu.actions()) {
            if (action->isSeparator()) continue;
            seen.texts << action->text();
            seen.enabled.push_back(action->isEnabled());
        }
        return answer;
    };

    // No selection: the two commands on selected rows are grayed.
    page->ListView()->clearSelection();
    // After the fetch all three rows are ticked. Unticking rows 0 and 2 leaves false, true, false,
    // which the inversion turns into true, false, true. A command that did nothing, or that ticked
    // every row, would show.
    m_page->List().SetCheck(0, false);
    m_page->List().SetCheck(2, false);
    answer = AlbumPageBase::ID_INVERT_ALL;
    // Sends the view's signal directly, so the test needs neither a right click nor a menu on the
    // screen.
    emit page->ListView()->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(seen.texts, (QStringList{Q("全部标记为下载"), Q("全部反选"), Q("选中部分标记为下载"),
                                      Q("选中部分反选")}));
    QCOMPARE(seen.enabled, (std::vector<bool>{true, true, false, false}));
    QCOMPARE(Ticks(), (std::vector<bool>{true, false, true}));

    // Rows 0 and 1 selected: the commands on selected rows are offered and act on them.
    auto* selection = page->ListView()->selectionModel();
    selection->select(page->Model()->index(0, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(page->Model()->index(1, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Rows 0 and 1 of true, false, true are inverted, which gives false, true, true; row 2 is not
    // selected and keeps its tick.
    answer = AlbumPageBase::ID_INVERT_SELECTED;
    emit page->ListView()->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(seen.enabled, (std::vector<bool>{true, true, true, true}));
    QCOMPARE(Ticks(), (std::vector<bool>{false, true, true}));

    answer = AlbumPageBase::ID_TICK_SELECTED;
    emit page->ListView()->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(Ticks(), (std::vector<bool>{true, true, true}));

    // Takes away one tick first, so that the command for all rows has something to change.
    m_page->List().SetCheck(1, false);
    answer = AlbumPageBase::ID_TICK_ALL;
    emit page->ListView()->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(Ticks(), (std::vector<bool>{true, true, true}));

    answer = 0;  // the menu closed without a choice
    emit page->ListView()->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(Ticks(), (std::vector<bool>{true, true, true}));
}

void AlbumPageTest::NoContextMenuOnEmptyList() {
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("nobody"));
    int shown = 0;
    page->m_runContextMenu = [&](QMenu&, const QPoint&) {
        ++shown;
        return 0;
    };
    emit page->ListView()->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(shown, 0);

    // Nor while a fetch runs: the rows are in, the thumbnails still coming.
    m_settings.viewstyle = 0;
    // Gives the time between the rows' arrival and the last thumbnail in which the menu is asked
    // for. Fetch cannot be used here, because it returns only after that time is over.
    m_sim->Faults().delayMs = 300;
    GetDlgItem(page.get(), AlbumPageBase::IDC_ACCOUNT)->setProperty("text", Q("three"));
    QSignalSpy loaded(page.get(), &AlbumPageBase::CatalogLoaded);
    QTest::mouseClick(Button(*page, AlbumPageBase::IDC_GET_ALBUMS), Qt::LeftButton);
    QTRY_COMPARE(m_page->List().GetItemCount(), 3);
    QVERIFY(page->IsFetching());
    emit page->ListView()->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(shown, 0);
    // The rest of the fetch need not be slow. The request that follows it must bring the menu,
    // which shows that the hook was in place during the two refused ones.
    m_sim->Faults().delayMs = 0;
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    emit page->ListView()->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(shown, 1);
}

void AlbumPageTest::HeaderClicksShareOneSortDirection() {
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("three"));
    auto* tree = qobject_cast<QTreeView*>(page->ListView());
    QVERIFY(tree);
    QHeaderView* header = tree->header();
    // Clicks ten pixels into a section, away from its edges, where a press would start to resize
    // the column.
    auto clickHeader = [&](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };
    auto column = [&](int c) {
        QStringList texts;
        for (int i = 0; i < 3; ++i) texts << Text(*page, i, c);
        return texts;
    };
    // First click: ascending by caption, by pinyin (chun, jia, lü) and not by code order.
    clickHeader(1);
    QCOMPARE(column(1), (QStringList{Q("春游"), Q("家人"), Q("旅行")}));
    // The next click on another column: descending, here by count.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    clickHeader(2);
    // The counts are compared as numbers: as texts, "3" would come before "12" in descending
    // order. The album with the unknown count, announced as -1, comes last.
    QCOMPARE(column(2), (QStringList{Q("12"), Q("3"), Q("?")}));
    // The numbers stay with their albums.
    QCOMPARE(column(0), (QStringList{Q("2"), Q("1"), Q("3")}));
    // Sorting moves the rows and not the catalogue, so its first entry is still the album with
    // index 0.
    QCOMPARE(m_page->Catalog()[0]->index, 0);
}

void AlbumPageTest::DownloadRunsOnWorkerWithButtonsDisabled() {
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("three"));
    // Sorted by caption, so that the rows no longer follow the catalogue.
    page->OnListColumnClick(1);
    // Shows that the sort took effect. Without it the check on the folder numbers below would
    // prove nothing, as rows and catalogue would be in the same order.
    QCOMPARE(Text(*page, 1, 1), Q("家人"));

    // Slow answers keep the run going long enough to watch the window during it.
    m_sim->Faults().delayMs = 30;
    QSignalSpy finished(page.get(), &AlbumPageBase::WorkerFinished);
    bool uiRanDuringRun = false;
    // A timer fires only when the UI thread's event loop turns. If it finds the worker running,
    // the window was alive during the download.
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] {
        if (page->IsWorkerRunning()) uiRanDuringRun = true;
    });
    probe.start(5);
    QTest::mouseClick(Button(*page, AlbumPageBase::IDC_START_DOWNLOAD), Qt::LeftButton);
    // Checked straight after the click, before any event is handled: the buttons have to be off by
    // the time the click returns, or a second click could start another run.
    QVERIFY(!Button(*page, AlbumPageBase::IDC_START_DOWNLOAD)->isEnabled());
    QVERIFY(!Button(*page, AlbumPageBase::IDC_GET_ALBUMS)->isEnabled());
    QVERIFY(page->IsWorkerRunning());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QTRY_VERIFY(!page->IsWorkerRunning());
    probe.stop();
    QVERIFY(uiRanDuringRun);
    QVERIFY(Button(*page, AlbumPageBase::IDC_START_DOWNLOAD)->isEnabled());
    QVERIFY(Button(*page, AlbumPageBase::IDC_GET_ALBUMS)->isEnabled());

    // Folder numbers follow the catalogue, not the sorted rows.
    const std::string account = m_save + "three/";
    for (int i = 1; i <= 3; ++i)
        QVERIFY(fs::exists(account + "1)春游/" + std::to_string(i) + ")p" + std::to_string(i) +
                           ".jpg"));
    for (int i = 1; i <= 12; ++i)
        QVERIFY(fs::exists(account + "2)旅行/" + std::to_string(i) + ")p" + std::to_string(i) +
                           ".jpg"));
    // An album without pictures still gets its folder.
    QVERIFY(fs::is_directory(account + "3)家人/"));
    QVERIFY(fs::is_empty(account + "3)家人/"));
    QVERIFY(fs::file_size(account + "1)春游/1)p1.jpg") > 0);

    QVERIFY(theLog.Notices().empty());
    // The report may come after WorkerFinished, so it is waited for and not read at once.
    QTRY_COMPARE(theLog.ends.size(), size_t{1});
    QCOMPARE(theLog.ends[0].icon, QMessageBox::Information);
    QCOMPARE(theLog.ends[0].text, Q("相册下载完毕，图片保存在：\n") + FromAnsi(account));
    // 15 is the 3 pictures of the first album and the 12 of the second; the third has none.
    QCOMPARE(theLog.ends[0].line, Q("相册下载完毕：保存 15 张，跳过 0 张，失败 0 张"));
    QCOMPARE(theLog.LastStatus(), theLog.ends[0].line);
    QCOMPARE(theLog.Opened(), (std::vector<QString>{FromAnsi(account)}));
}

void AlbumPageTest::NothingTickedSendsNoticeFour() {
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("three"));
    auto* box = qobject_cast<QCheckBox*>(GetDlgItem(page.get(), 1007));
    box->click();  // untick all
    QSignalSpy finished(page.get(), &AlbumPageBase::WorkerFinished);
    page->OnStartDownload();
    // A run with nothing to do also ends with the signal, so waiting for it is enough before the
    // notices are read.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    const auto notices = theLog.Notices();
    QCOMPARE(notices.size(), size_t{1});
    QCOMPARE(notices[0].first, int(NOTICE_NOTHING_TICKED));
    QVERIFY(theLog.Opened().empty());
}

void AlbumPageTest::StopEndsTheRunAndReportsTheFolder_data() {
    QTest::addColumn<int>("jobs");
    QTest::newRow("one job") << 1;
    QTest::newRow("four jobs") << 4;
}

void AlbumPageTest::StopEndsTheRunAndReportsTheFolder() {
    QFETCH(int, jobs);
    m_settings.downjobs = jobs;
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("three"));
    // With an answer taking at least 50 milliseconds, pictures are still under way when the first
    // file is seen on the disk.
    m_sim->Faults().delayMs = 50;
    QSignalSpy finished(page.get(), &AlbumPageBase::WorkerFinished);
    page->OnStartDownload();
    // Stop as soon as the first picture has been stored: the run leaves early, with
    // pictures under way at every job.
    const std::string first = m_save + "three/1)春游/1)p1.jpg";
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(first), 20000);
    m_context.control.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // The last picture of the last album with pictures. Its absence shows that the run left early
    // and did not just finish.
    QVERIFY(!fs::exists(m_save + "three/2)旅行/12)p12.jpg"));
    QVERIFY(theLog.Notices().empty());
    // The end box says the run was stopped, with what it did until then: the pictures
    // under way at the stop and those never started are not downloaded, none failed.
    const RunTally::Counts counts = page->Tally().Snapshot();
    QCOMPARE(counts.failed, 0);
    QVERIFY(counts.stopped);
    QTRY_COMPARE(theLog.ends.size(), size_t{1});
    // The number saved depends on when the stop came, so the text is built from the tally. With 4
    // of the 15 pictures saved, it has to say that 11 were not downloaded. No failures means that
    // the text has no part about them.
    QCOMPARE(theLog.ends[0].text,
             Q("相册下载已停止。\n保存 %1 张，跳过 0 张，未下载 %2 张\n图片保存在：\n%3")
                 .arg(counts.saved)
                 .arg(15 - counts.saved)
                 .arg(FromAnsi(m_save + "three/")));
    QVERIFY(!theLog.ends[0].retry);
    QVERIFY(Button(*page, AlbumPageBase::IDC_START_DOWNLOAD)->isEnabled());
}

void AlbumPageTest::ExportWritesTheAddressFile() {
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("three"));
    m_page->List().SetCheck(1, false);  // only the first album's three pictures
    QSignalSpy finished(page.get(), &AlbumPageBase::WorkerFinished);
    page->OnExportAddresses();
    // An export takes the worker as a download does, so it disables the button in the same way.
    QVERIFY(!Button(*page, AlbumPageBase::IDC_START_DOWNLOAD)->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    const std::string path = m_appDir + "迅雷下载地址列表.txt";
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4);  // three lines and the empty rest after the last line end
    // The line format itself belongs to the engine's tests; here: one full-size address
    // per picture of the ticked album.
    for (int i = 0; i < 3; ++i)
        QVERIFY(lines[i].startsWith("http://" + QByteArray::fromStdString(m_sim->HostPort())));
    QCOMPARE(theLog.LastStatus(), Q("下载地址导出完毕，详见文件：") + FromAnsi(path));
    QCOMPARE(theLog.Opened(), (std::vector<QString>{FromAnsi(path)}));
    QVERIFY(fs::is_empty(m_save));  // nothing downloaded
    QVERIFY(Button(*page, AlbumPageBase::IDC_START_DOWNLOAD)->isEnabled());
}

// Clicks a button once, through the event queue, the moment it is enabled again: the
// earliest point at which a user's click can reach it.
class ClickWhenEnabled : public QObject {
public:
    // The button does not belong to this object. In the test the clicker is declared after the
    // page and is therefore destroyed before the button.
    explicit ClickWhenEnabled(QPushButton* button) : m_button(button) {
        button->installEventFilter(this);
    }
    // True until the one click has been sent. Without it each finished run would enable the
    // button, cause a click and so start the next run without end.
    bool m_armed = true;

protected:
    // Qt sends EnabledChange when the button is turned off as well, hence the look at isEnabled.
    // The click is queued, not made here, because this runs inside the page's own call that
    // enables the button, which should return first. Returning false lets the button handle the
    // event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_armed && watched == m_button && event->type() == QEvent::EnabledChange &&
            m_button->isEnabled()) {
            m_armed = false;
            QMetaObject::invokeMethod(m_button, &QPushButton::click, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPushButton* m_button;
};

void AlbumPageTest::ButtonClickedAsSoonAsEnabledStartsTheNextRun_data() {
    QTest::addColumn<int>("button");
    QTest::newRow("fetch after a fetch") << int(AlbumPageBase::IDC_GET_ALBUMS);
    QTest::newRow("start after a download") << int(AlbumPageBase::IDC_START_DOWNLOAD);
}

void AlbumPageTest::ButtonClickedAsSoonAsEnabledStartsTheNextRun() {
    QFETCH(int, button);
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("one"));
    m_page->List().SetCheck(0, false);  // a download run then ends at once with notice 4
    QSignalSpy loaded(page.get(), &AlbumPageBase::CatalogLoaded);
    QSignalSpy finished(page.get(), &AlbumPageBase::WorkerFinished);
    ClickWhenEnabled clicker(Button(*page, button));
    if (button == AlbumPageBase::IDC_GET_ALBUMS)
        page->OnGetAlbums();
    else
        page->OnStartDownload();
    // A fetch is counted by CatalogLoaded and a download by WorkerFinished. Two signals are
    // awaited: that of the run started here and that of the run started by the queued click.
    QSignalSpy& spy = button == AlbumPageBase::IDC_GET_ALBUMS ? loaded : finished;
    // The click that came as the first run ended is not lost: a second run follows.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 20000);
    // Shows that the click was really sent, and so that the second run came from it.
    QVERIFY(!clicker.m_armed);
    QTRY_VERIFY(!page->IsWorkerRunning());
    QVERIFY(Button(*page, AlbumPageBase::IDC_GET_ALBUMS)->isEnabled());
}

void AlbumPageTest::EnterFetchesFromTheAccountBoxAndPressesButtons() {
    m_settings.viewstyle = 1;
    // A QDialog closes on Escape by default and can act on Enter through its buttons, so it is the
    // window in which a key that the page lets through would be noticed.
    QDialog window;
    // The dialog owns the page. MakePage is not used here, so m_page is set by hand and the hooks
    // for the end report and the fetch error are not installed; the test therefore runs no
    // download and fetches only accounts that exist.
    auto* page = new AlbumPage(m_context, m_settings, &window);
    m_page = page;
    page->OnInitDialog();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(page, AlbumPageBase::IDC_ACCOUNT));
    edit->setFocus();
    // Escape does nothing anywhere on the page.
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(page->ListView(), Qt::Key_Escape);
    QVERIFY(window.isVisible());
    QVERIFY(!page->IsWorkerRunning());
    QCOMPARE(m_page->List().GetItemCount(), 8);  // still the placeholders

    // Enter in the account box fetches, and closes nothing.
    QSignalSpy loaded(page, &AlbumPageBase::CatalogLoaded);
    edit->setText(Q("three"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    QTRY_VERIFY(!page->IsWorkerRunning());
    QVERIFY(window.isVisible());
    QCOMPARE(m_page->List().GetItemCount(), 3);

    // Enter (either key) on a focused button presses it, as Space does.
    QPushButton* fetch = Button(*page, AlbumPageBase::IDC_GET_ALBUMS);
    edit->setText(Q("one"));
    fetch->setFocus();
    // Key_Enter is the key of the number pad and Key_Return, used above, the one of the main keys;
    // the page has to take both. The count of 2 below includes the first fetch, as the spy is the
    // same.
    QTest::keyClick(fetch, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 20000);
    QTRY_VERIFY(!page->IsWorkerRunning());
    QCOMPARE(m_page->List().GetItemCount(), 1);
    QVERIFY(window.isVisible());
}

void AlbumPageTest::CutNamesShowWholeInTooltips() {
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("long"));
    const QString whole = Q("二零二六年春天全家一起去江南水乡古镇旅游时拍下的风景照片和人物合影");
    auto* tree = qobject_cast<QTreeView*>(page->ListView());
    QVERIFY(tree);
    // Narrow enough that the name is cut with "…".
    tree->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    tree->setColumnWidth(1, 60);
    const QModelIndex name = page->Model()->index(0, 1);
    // Makes sure that the name does not fit its cell, so the tooltip is tested in the case in
    // which it is needed.
    QVERIFY(tree->fontMetrics().horizontalAdvance(whole) > tree->visualRect(name).width());
    QCOMPARE(page->Model()->data(name, Qt::ToolTipRole).toString(), whole);
    QVERIFY(page->Model()->data(page->Model()->index(0, 0), Qt::ToolTipRole).isNull());
}

void AlbumPageTest::FirstThumbnailRowWholeAfterFetch() {
    // More albums than the view shows: filling scrolls down to each new row.
    SimAccount many;
    for (int i = 0; i < 12; ++i)
        many.albums.push_back(Album("6" + std::to_string(i), "a" + std::to_string(i), 1));
    m_sim->SetAccount("many", many);
    auto page = MakePage(0);
    QVERIFY(page);
    Fetch(*page, Q("many"));
    QCOMPARE(m_page->List().GetItemCount(), 12);
    QAbstractItemView* view = page->ListView();
    // The view lays out its items in a later event, so the rectangle of the first row may not be
    // valid yet.
    QTRY_VERIFY(view->visualRect(page->Model()->index(0, 0)).isValid());
    const QRect first = view->visualRect(page->Model()->index(0, 0));
    QVERIFY2(view->viewport()->rect().contains(first),
             qPrintable(QStringLiteral("%1,%2").arg(first.y()).arg(first.height())));
}

void AlbumPageTest::ListAndCheckBoxFollowThePageSize() {
    m_settings.viewstyle = 1;
    AlbumPage page(m_context, m_settings);
    page.OnInitDialog();
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QWidget* list = GetDlgItem(&page, 1003);
    QWidget* box = GetDlgItem(&page, 1007);
    QWidget* start = GetDlgItem(&page, 1004);
    const QRect list0 = list->geometry(), box0 = box->geometry(), start0 = start->geometry();
    const QSize size0 = page.size();
    // The two sizes are changed by different amounts, so a control that followed the wrong one
    // would show.
    page.resize(size0.width() * 2, size0.height() + 50);
    QCOMPARE(start->geometry(), start0);
    // The box keeps its distance to the right edge, while the list keeps its left edge and is
    // scaled in width, as the last check says. On a page 800 pixels wide, a list of 782 becomes
    // 1564, whereas the box moves by the full 800.
    QCOMPARE(box->geometry(), box0.translated(size0.width(), 0));
    QCOMPARE(list->geometry().topLeft(), list0.topLeft());
    QCOMPARE(list->geometry().bottom(), list0.bottom() + 50);
    QCOMPARE(list->width(), list0.width() * 2);
}

// The engine never waits for the window: with the UI thread held, a run of 200 pictures
// writes them all and ends.
void AlbumPageTest::RunCompletesWhileTheWindowIsBusy() {
    m_settings.downjobs = 4;
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("busy"));
    QSignalSpy finished(page.get(), &AlbumPageBase::WorkerFinished);
    page->OnStartDownload();
    // Held without taking a single event, until the pictures are all there (or long past
    // any run of 200 small pictures on this machine).
    auto saved = [&] {
        // Counts the finished names anywhere below the save folder, so it needs nothing from the
        // page, whose signals cannot arrive while this thread is held.
        int files = 0;
        for (const auto& e : fs::recursive_directory_iterator(m_save))
            if (e.is_regular_file() && e.path().extension() == ".jpg") ++files;
        return files;
    };
    // Plain sleeping is needed here: QTest's waiting calls handle events, and the window would not
    // be busy. The limit of 30 seconds keeps a run that hangs from holding the test forever.
    QElapsedTimer held;
    held.start();
    while (saved() < 200 && held.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QCOMPARE(saved(), 200);
    QCOMPARE(finished.count(), 0);  // its end waits in the queue, the run does not
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(page->Tally().Snapshot().saved, 200);
    QVERIFY(Button(*page, AlbumPageBase::IDC_START_DOWNLOAD)->isEnabled());
}

// Rows come in one step, thumbnails after them: what the user does meanwhile stays.
void AlbumPageTest::BigFetchKeepsScrollAndTicksWhileThumbnailsArrive() {
    m_settings.downjobs = 2;
    auto page = MakePage(0);
    QVERIFY(page);
    m_sim->Faults().delayMs = 2;  // keeps thumbnails coming for a while
    GetDlgItem(page.get(), AlbumPageBase::IDC_ACCOUNT)->setProperty("text", Q("big"));
    QSignalSpy loaded(page.get(), &AlbumPageBase::CatalogLoaded);
    QTest::mouseClick(Button(*page, AlbumPageBase::IDC_GET_ALBUMS), Qt::LeftButton);
    // The rows are expected all together, well before the thumbnails. The two checks that follow
    // make sure that the fetch is still going on when the user's part begins.
    QTRY_COMPARE_WITH_TIMEOUT(m_page->List().GetItemCount(), 2000, 20000);
    QVERIFY(page->IsFetching());
    QVERIFY(!page->Model()->HasThumbnail(1999));
    QScrollBar* bar = page->ListView()->verticalScrollBar();
    // The scroll range is known only after the view has laid out its items.
    QTRY_VERIFY(bar->maximum() > 0);
    const int scrolled = bar->maximum() / 2;
    bar->setValue(scrolled);
    // One row near the top and one far down the list. The ticks are compared for all 2000 rows at
    // the end, so a change to a wrong row would be found too.
    m_page->List().SetCheck(4, false);
    m_page->List().SetCheck(1500, false);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 120000);
    m_sim->Faults().delayMs = 0;
    QCOMPARE(bar->value(), scrolled);
    for (int i = 0; i < 2000; ++i)
        QVERIFY2(m_page->List().GetCheck(i) == (i != 4 && i != 1500),
                 qPrintable(QString::number(i)));
    QVERIFY(page->Model()->HasThumbnail(0));
    QVERIFY(page->Model()->HasThumbnail(1999));
}

// Thumbnails are held only while shown lately; a new fetch lets go of the last one's.
void AlbumPageTest::SecondFetchFreesTheFirstsThumbnails() {
    auto page = MakePage(0);
    QVERIFY(page);
    Fetch(*page, Q("three"));
    // Asking for a thumbnail is what puts it into the cache, which then holds one for each of the
    // three rows.
    for (int i = 0; i < 3; ++i) QVERIFY(!page->Model()->Thumbnail(i).isNull());
    QCOMPARE(page->Model()->CachedThumbnails(), 3);
    Fetch(*page, Q("one"));
    // The new list has one row. Whether its thumbnail has been drawn by now is left open, so 0 and
    // 1 are both right, but nothing of the first three may remain.
    QVERIFY(page->Model()->CachedThumbnails() <= 1);
    // The pixmap cache holds at most its limit, however many thumbnails there are.
    QVERIFY(QPixmapCache::cacheLimit() <= 64 * 1024);
}

// Every fetch writes its thumbnails over the last one's files, bitmaps of one size; a
// position's new picture written within the same second as the old one is the one shown.
void AlbumPageTest::RewrittenThumbnailShowsItsNewPicture() {
    // The model is used alone, without a page or a view, so that nothing else asks for the
    // thumbnail between the two writes.
    AlbumListModel model;
    auto row = std::make_unique<AlbumRow>();
    row->number = 1;
    model.AppendRow(std::move(row));
    const QString file = QString::fromStdString(m_appDir + "0.bmp");
    const QDateTime second = QDateTime::fromSecsSinceEpoch(1797000000, Qt::UTC);
    for (const QRgb colour : {qRgb(255, 0, 0), qRgb(0, 0, 255)}) {
        QImage picture(200, 200, QImage::Format_RGB32);
        picture.fill(colour);
        QVERIFY(WriteThumbnailBitmap(picture, file));
        // Setting a file's time needs it open for writing, and ReadWrite, unlike WriteOnly, does
        // not empty it.
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadWrite));
        // Both passes give the file the same time, and its size is the same as well. A cache that
        // told pictures apart by path, size and time would show red again in the second pass,
        // where blue is expected.
        QVERIFY(written.setFileTime(second, QFileDevice::FileModificationTime));
        written.close();
        model.SetThumbnails({0}, [&](int) { return file; });
        QCOMPARE(model.Thumbnail(0).toImage().pixel(100, 100), colour);
    }
}

// Nothing of a page lives outside it: two pages with settings of their own fetch side by
// side, each into its own list.
void AlbumPageTest::TwoPagesWithTheirOwnSettings() {
    // Settings of its own for the second page; the run context, and with it the site, is the same
    // for both.
    AppSettings other;
    other.viewstyle = 1;
    m_settings.viewstyle = 0;
    AlbumPage icons(m_context, m_settings);
    AlbumPage details(m_context, other);
    icons.OnInitDialog();
    details.OnInitDialog();
    QVERIFY(!qobject_cast<QTreeView*>(icons.ListView()));
    QVERIFY(qobject_cast<QTreeView*>(details.ListView()));
    Fetch(icons, Q("three"));
    Fetch(details, Q("one"));
    // Both lists are read after the second fetch, so rows that it had put into the first page's
    // list would be found here.
    QCOMPARE(icons.List().GetItemCount(), 3);
    QCOMPARE(details.List().GetItemCount(), 1);
    QCOMPARE(icons.Catalog().size(), size_t(3));
    QCOMPARE(details.Catalog().size(), size_t(1));
    QCOMPARE(Text(icons, 0, 0), Q("1.春游\n共3张"));
    QCOMPARE(Text(details, 0, 1), Q("only"));
}

void AlbumPageTest::EndReportSaysWhatHappened_data() {
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    // The end of the texts that name a folder. The cases in which nothing was saved because all
    // failed, or because there were no pictures, have no such line.
    const QString where = Q("图片保存在：\n/s/a/");
    QTest::newRow("clean") << 5 << 0 << 0 << 5 << false << int(QMessageBox::Information)
                           << Q("相册下载完毕，图片保存在：\n/s/a/");
    // Not downloaded is what remains of the expected number: 20 - 3 saved - 1 skipped - 0 failed =
    // 16. In the next row it is 20 - 3 - 0 - 2 = 15.
    QTest::newRow("stopped, nothing failed")
        << 3 << 1 << 0 << 20 << true << int(QMessageBox::Information)
        << Q("相册下载已停止。\n保存 3 张，跳过 1 张，未下载 16 张\n") + where;
    QTest::newRow("stopped after failures")
        << 3 << 0 << 2 << 20 << true << int(QMessageBox::Information)
        << Q("相册下载已停止。\n保存 3 张，跳过 0 张，失败 2 张，未下载 15 张\n") + where;
    QTest::newRow("nothing saved")
        << 0 << 0 << 3 << 3 << false << int(QMessageBox::Critical)
        << Q("没有保存任何图片：3 张图片全部下载失败。\n最常见的原因：服务器返回 404（2 张）");
    QTest::newRow("all known before")
        << 0 << 7 << 0 << 7 << false << int(QMessageBox::Information)
        << Q("这些相册的 7 张图片之前都已下载过，没有需要下载的图片。\n") + where;
    // Three failures get the reasons 404, 404 and a timeout in the test, so the commonest one is
    // named with a 2 and not with the 3 of all failures.
    QTest::newRow("some failed")
        << 4 << 1 << 3 << 8 << false << int(QMessageBox::Warning)
        << Q("相册下载完毕，但有 3 张图片下载失败。\n保存 4 张，跳过 1 张，失败 3 "
             "张\n最常见的原因：服务器返回 404（2 张）\n") +
               where;
    QTest::newRow("empty albums") << 0 << 0 << 0 << 0 << false << int(QMessageBox::Information)
                                  << Q("所选的相册中没有图片。");
}

void AlbumPageTest::EndReportSaysWhatHappened() {
    QFETCH(int, saved);
    QFETCH(int, skipped);
    QFETCH(int, failed);
    QFETCH(int, expected);
    QFETCH(bool, stopped);
    QFETCH(int, icon);
    QFETCH(QString, text);
    RunTally::Counts counts;
    counts.saved = saved;
    counts.skipped = skipped;
    counts.failed = failed;
    counts.expected = expected;
    counts.stopped = stopped;
    AlbumInfo album;
    album.name = "春游";
    // Two of one reason, then one of another; the first failures are the commonest.
    std::vector<RunTally::Failure> failures;
    // A reason of the form "HTTP 404" is put into words in the report, while another text, such as
    // the timeout, is shown as it is. The checks on the details cover both.
    const char* reasons[] = {"HTTP 404", "HTTP 404", "Timeout was reached"};
    for (int i = 0; i < failed; ++i) {
        RunTally::Failure failure;
        failure.album = &album;
        failure.albumName = album.name;
        failure.title = "p" + std::to_string(i + 1);
        failure.bigUrl = "http://x/" + std::to_string(i);
        failure.reason = reasons[i % 3];
        failures.push_back(failure);
    }
    const RunEndReport report = RunEndReport::Make(counts, failures, Q("/s/a/"));
    QCOMPARE(report.text, text);
    QCOMPARE(int(report.icon), icon);
    // A retry is offered whenever something failed, also after a stop.
    QCOMPARE(report.retry, failed > 0);
    // The line goes to the status pane and so has to stay a single one, while the text of the box
    // may have several.
    QVERIFY(!report.line.contains(QLatin1Char('\n')));
    if (failed > 0) {
        const QStringList lines = report.details.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), failed);
        QCOMPARE(lines[0], Q("[春游] p1：服务器返回 404"));
        if (failed > 2) QCOMPARE(lines[2], Q("[春游] p3：Timeout was reached"));
    } else {
        QVERIFY(report.details.isEmpty());
    }
}

void AlbumPageTest::LongFailureListIsCut() {
    // 600 failed pictures: the box lists the first 500 and says how many more; the retry
    // still takes them all.
    AlbumInfo album;
    album.name = "a";
    std::vector<RunTally::Failure> failures(600);
    for (size_t i = 0; i < failures.size(); ++i) {
        failures[i].album = &album;
        failures[i].albumName = "a";
        failures[i].title = "p" + std::to_string(i + 1);
        failures[i].bigUrl = "http://x/" + std::to_string(i);
        failures[i].reason = "HTTP 500";
    }
    RunTally::Counts counts;
    counts.saved = 1;
    counts.failed = 600;
    counts.expected = 601;
    const RunEndReport report = RunEndReport::Make(counts, failures, Q("/s/"));
    const QStringList lines = report.details.split(QLatin1Char('\n'));
    // 500 listed failures and one closing line, which gives the number left out: 600 - 500 = 100.
    QCOMPARE(lines.size(), 501);
    QCOMPARE(lines[499], Q("[a] p500：服务器返回 500"));
    QCOMPARE(lines[500], Q("……另有 100 项"));
    QVERIFY(report.retry);
}

void AlbumPageTest::RetryRunsJustTheFailedPictures() {
    // Pictures 3 and 5 of six are missing on the site at first (404 at both addresses).
    const std::string files = m_appDir + "site/";
    // The folder exists but the pictures' files do not yet, which is what makes the site answer
    // 404 for pictures 3 and 5.
    fs::create_directories(files);
    SimAccount account;
    SimAlbum album = Album("71", "retry", 6);
    for (int i : {3, 5}) {
        auto& picture = album.pictures[static_cast<size_t>(i - 1)];
        // Both sizes are set to the missing file, so a fallback from the big picture to the small
        // one fails as well.
        picture.bigFile = picture.smallFile = files + std::to_string(i) + ".jpg";
    }
    account.albums.push_back(album);
    m_sim->SetAccount("retry", account);
    auto page = MakePage(1);
    QVERIFY(page);
    Fetch(*page, Q("retry"));
    QSignalSpy finished(page.get(), &AlbumPageBase::WorkerFinished);
    page->OnStartDownload();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QTRY_COMPARE(theLog.ends.size(), size_t{1});
    // A copy, since the second run appends to the vector, which may move its elements.
    const RunEndReport first = theLog.ends[0];
    QCOMPARE(first.icon, QMessageBox::Warning);
    QVERIFY2(first.text.startsWith(Q("相册下载完毕，但有 2 张图片下载失败。\n保存 4 张，跳过 0 "
                                     "张，失败 2 张\n最常见的原因：服务器返回 404（2 张）\n")),
             qPrintable(first.text));
    QCOMPARE(first.details, Q("[retry] p3：服务器返回 404\n[retry] p5：服务器返回 404"));
    QVERIFY(first.retry);

    // The pictures are there now; the user asks for the failed ones again.
    const std::string dir = m_save + "retry/1)retry/";
    // Remembered so that the test can tell afterwards that the first picture was not written
    // again.
    const auto written = fs::last_write_time(dir + "1)p1.jpg");
    for (int i : {3, 5}) {
        QFile jpeg(FromAnsi(files + std::to_string(i) + ".jpg"));
        QVERIFY(jpeg.open(QIODevice::WriteOnly));
        jpeg.write("\xFF\xD8\xFF\xE0 picture \xFF\xD9");
    }
    // True means that a run was started; it goes on in the worker, and its end is the second
    // WorkerFinished.
    QVERIFY(page->RetryFailedPictures());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
    QTRY_COMPARE(theLog.ends.size(), size_t{2});
    const RunTally::Counts counts = page->Tally().Snapshot();
    QCOMPARE(counts.saved, 2);
    QCOMPARE(counts.failed, 0);
    // The tally starts afresh for the retry: it expects the 2 failed pictures and not the 6 of the
    // first run.
    QCOMPARE(counts.expected, 2);
    QCOMPARE(theLog.ends[1].text, Q("相册下载完毕，图片保存在：\n") + FromAnsi(m_save + "retry/"));
    // Just those two, under the names they would have had; the others were not asked again.
    for (int i = 1; i <= 6; ++i)
        QVERIFY(fs::exists(dir + std::to_string(i) + ")p" + std::to_string(i) + ".jpg"));
    // Six entries in all, so the retry has left no picture under a second name and no other file
    // behind.
    QCOMPARE(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 6);
    QCOMPARE(fs::last_write_time(dir + "1)p1.jpg"), written);
    // Nothing failed any more: nothing to retry.
    QVERIFY(!page->RetryFailedPictures());
}

void AlbumPageTest::SiteDownFetchBlamesTheSite() {
    auto page = MakePage(1);
    QVERIFY(page);
    // A port nobody listens on.
    SiteHosts hosts = m_context.hosts.Current();
    // The hosts are shared by all the tests and init does not set them, so the simulator's address
    // is put back directly after the fetch, before a failing check can leave the test.
    const SiteHosts kept = hosts;
    hosts.albumSite = "127.0.0.1:1";
    m_context.hosts.Set(hosts);
    Fetch(*page, Q("three"));
    m_context.hosts.Set(kept);
    QCOMPARE(theLog.fetchErrors.size(), size_t{1});
    const QString text = theLog.fetchErrors[0];
    QVERIFY2(text.startsWith(Q("无法连接到相册网站 127.0.0.1:1：")), qPrintable(text));
    // The text has to go on after the colon with the reason for the failure, whose wording is left
    // open.
    QVERIFY2(text.size() > Q("无法连接到相册网站 127.0.0.1:1：").size(), qPrintable(text));
    // With the site out of reach the account may well be right, so the message must not send the
    // user to check it.
    QVERIFY(!text.contains(Q("账号")));
    QCOMPARE(theLog.LastStatus(), text);

    // An account with no albums keeps its hint, and no box.
    theLog.Clear();
    SimAccount none;
    m_sim->SetAccount("none", none);
    Fetch(*page, Q("none"));
    QVERIFY(theLog.fetchErrors.empty());
    QVERIFY(theLog.LastStatus().contains(Q("请检查输入的账号是否有误")));
}

void AlbumPageTest::BarNeverGoesBackWhenAnAlbumGrows() {
    // The catalogue announces 5 pictures; the album's list says 20, then, as more pages
    // come, 30. The pane's bar is sampled at every change.
    RunControl control;
    RunTally tally;
    RunProgressPane pane(control);
    AlbumInfo album;
    album.count = 5;
    std::vector<std::pair<int, int>> seen;
    // Called on each change of the tally. It has to be set before Reset, so that the first state
    // is sampled too, and it passes the pane a snapshot before reading the bar.
    tally.changed = [&] {
        pane.ShowProgress(tally.Snapshot());
        seen.emplace_back(pane.Bar()->value(), pane.Bar()->maximum());
    };
    tally.Reset({{&album, 5}});
    tally.OnAlbumStart(album, "/s/a/1)a/");
    std::vector<PhotoInfo> photos(30);
    tally.OnPhotosListed(album, 20);
    // Skipped pictures count as done. At this point the bar stands at 18 of 20; when the list
    // grows to 30, the value has to stay at 18 while the maximum rises.
    for (int i = 0; i < 18; ++i) tally.OnPictureDone(photos[i], {}, PictureOutcome::Skipped);
    tally.OnPhotosListed(album, 30);
    for (int i = 18; i < 30; ++i) tally.OnPictureDone(photos[i], {}, PictureOutcome::Skipped);
    int value = 0, maximum = 0;
    // Goes through the samples in order: neither the value nor the maximum may drop from one to
    // the next, and the value may not pass the maximum.
    for (const auto& [v, m] : seen) {
        QVERIFY(v >= value);
        QVERIFY(m >= maximum);
        QVERIFY(v <= m);
        value = v;
        maximum = m;
    }
    QCOMPARE(value, 30);
    QCOMPARE(maximum, 30);
    QCOMPARE(tally.Snapshot().listed, 30);
    QVERIFY2(pane.Text().startsWith(Q("30/30")), qPrintable(pane.Text()));
}

// Each repaint of its own is a flush of the window, and a window composed through OpenGL
// (once a browser tab was shown) renders all of itself at every flush: the bar's new value
// is drawn in the repaint that draws the text beside it, not at once.
void AlbumPageTest::BarIsDrawnWithThePanesText() {
    RunControl control;
    RunProgressPane pane(control);
    pane.resize(300, 20);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    RunTally::Counts counts;
    counts.expected = 10;
    pane.ShowProgress(counts);
    // Handles the paints still waiting from showing the pane, before the counter is installed, so
    // that they are not counted.
    QCoreApplication::processEvents();

    // Counts paint events by widget. What is not for the bar goes to the text, which is right
    // because the filter is installed on just these two widgets.
    struct PaintCounter : QObject {
        int bar = 0, text = 0;
        QObject *barWidget = nullptr, *textWidget = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++(watched == barWidget ? bar : text);
            return false;
        }
    } paints;
    paints.barWidget = pane.Bar();
    auto* label = pane.findChild<QLabel*>();
    QVERIFY(label);
    paints.textWidget = label;
    pane.Bar()->installEventFilter(&paints);
    label->installEventFilter(&paints);

    counts.saved = 4;
    pane.ShowProgress(counts);
    // No event has been handled since ShowProgress, so a paint counted here would be one made at
    // once, as QProgressBar does by itself when its value is set while it is visible.
    QCOMPARE(paints.bar, 0);
    QTRY_VERIFY(paints.bar > 0 && paints.text > 0);
    QCOMPARE(pane.Bar()->value(), 4);
}

void AlbumPageTest::ScrollBarShowsWhereTheListIs_data() {
    QTest::addColumn<int>("viewstyle");
    QTest::newRow("icons") << 0;
    QTest::newRow("details") << 1;
}

void AlbumPageTest::ScrollBarShowsWhereTheListIs() {
    // A short list (the placeholders) that scrolls a little: the handle is most of the
    // bar, and must still stand out from its groove, at the top at the list's top and at
    // the bottom at its end.
    QFETCH(int, viewstyle);
    auto page = MakePage(viewstyle);
    QVERIFY(page);
    // Low enough in each view that the eight placeholder rows do not quite fit, so that the bar
    // shows and has a short way to go.
    page->resize(page->width(), viewstyle == 0 ? 500 : 190);
    QScrollBar* bar = page->ListView()->verticalScrollBar();
    // The view lays its items out later, in an event of its own.
    QTRY_VERIFY(bar->isVisible() && bar->maximum() > 0);
    // The mean lightness of the bar's upper and lower thirds; the handle is the darker.
    auto thirds = [bar] {
        const QImage image = bar->grab().toImage();
        // Averages the lightness, from 0 to 255, along the middle column of the image, from the
        // row "from" up to but without the row "to".
        auto mean = [&](int from, int to) {
            double sum = 0;
            for (int y = from; y < to; ++y)
                sum += QColor(image.pixel(image.width() / 2, y)).lightness();
            return sum / (to - from);
        };
        const int h = image.height();
        // The outer eighth at each end is left out, so that the ends of the bar do not count. For
        // a bar 240 pixels high, the rows 30 to 79 are compared with the rows 160 to 209.
        return std::pair{mean(h / 8, h / 3), mean(2 * h / 3, 7 * h / 8)};
    };
    bar->setValue(0);
    auto [top, bottom] = thirds();
    // At the top of the list the handle covers the upper part, which must be darker by more than
    // 20 steps; at the end of the list the same holds for the lower part.
    QVERIFY2(top + 20 < bottom, qPrintable(QStringLiteral("%1 %2").arg(top).arg(bottom)));
    bar->setValue(bar->maximum());
    std::tie(top, bottom) = thirds();
    QVERIFY2(bottom + 20 < top, qPrintable(QStringLiteral("%1 %2").arg(top).arg(bottom)));
}

// Provides main with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file, and it must come after that
// definition.
QTEST_MAIN(AlbumPageTest)
#include "album_page_test.moc"
