/*
 * Drives the options page through its own widgets and checks what reaches the settings file, the
 * live AppSettings object, the download history and the URL opener. A test first calls
 * WriteSettings, which fills m_settings and the hosts from a sandbox file, and then Open, since
 * the page shows what was loaded. It edits widgets, presses a button or link, and compares the
 * outcome, with Stored reading the file back through a second object. Message boxes and dialogs
 * block the click that opens them, so their answers are queued in a ModalDriver beforehand.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "album/RunContext.h"
#include "app/InterfaceLanguage.h"
#include "controls/ControlId.h"
#include "controls/DialogUnits.h"
#include "controls/FolderPicker.h"
#include "controls/LinkLabel.h"
#include "gui/ModalDriver.h"
#include "gui/SandboxFiles.h"
#include "pages/HistoryDialog.h"
#include "pages/OptionsPage.h"
#include "pages/WebView.h"
#include "persistence/AppSettings.h"
#include "platform/AppDir.h"
#include "platform/Services.h"

// One instance runs all the tests, so m_context and m_settings carry over from one to the next.
// init points them at a new folder and WriteSettings reloads them; a test that opened a page
// without both would see its predecessor's state.
class OptionsPageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void DownStyleDecidesTimeoutEdit_data();
    void DownStyleDecidesTimeoutEdit();
    void SaveStoresWhatThePageShows();
    void ParallelDownloadsAreSavedAndFollowTheDelay_data();
    void ParallelDownloadsAreSavedAndFollowTheDelay();
    void NonIntegerStoresNothing_data();
    void NonIntegerStoresNothing();
    void PickerKeepsUnsavedEdits();
    void PickerCancelledChangesNothing();
    void ClearHistoryAsksFirst_data();
    void ClearHistoryAsksFirst();
    void ClearAndViewerDuringRunLeaveItWorking();
    void HistoryHintNamesTheCheckBox_data();
    void HistoryHintNamesTheCheckBox();
    void EscapeDoesNothingEnterPressesButtons();
    void RecommendPageAndNewWindows();
    void BrowserFollowsThePage();

private:
    // The lines must end in a line break, because the next section header is appended directly
    // behind them.
    void WriteSettings(const QString& mainLines);
    QByteArray SettingsFile() const;
    std::unique_ptr<AppSettings> Stored() const;
    std::unique_ptr<OptionsPage> Open();
    void ClickSave(OptionsPage* page);

    RunContext m_context;
    AppSettings m_settings;
    // Held by pointer so that init can replace the folder and cleanup can delete it between tests.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Addresses handed to the URL opener, in order. The recording handler launches no browser.
    std::vector<std::string> m_opened;
};

// Qt Test calls this before each test function and again before each row of its data, so rows do
// not see each other's files.
void OptionsPageTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings.cfgPath =
        UseSandboxFiles(m_context, m_settings, m_dir->path().toStdString()) + "VeykaAlbum.cfg";
    m_opened.clear();
    ServiceHandlers handlers;
    // The handler captures this and only records the address, which lets a test count and compare
    // what would have been opened.
    handlers.openUrl = [this](const std::string& address) { m_opened.push_back(address); };
    m_context.services.Install(std::move(handlers));
}

void OptionsPageTest::cleanup() {
    // An empty set of handlers takes the place of the recording one, so that nothing opened after
    // the test ends up in m_opened.
    m_context.services.Install({});
    // Removes the folder with the files in it. The page was a local of the test and is already
    // destroyed here.
    m_dir.reset();
}

// The recommend page is asked of a refused loopback port, so no test leaves the machine.
void OptionsPageTest::WriteSettings(const QString& mainLines) {
    QFile file(QString::fromStdString(m_settings.cfgPath));
    // A failed QVERIFY returns from this helper only. The calling test is marked as failed but
    // runs on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(("[main]\r\n" + mainLines + "[hosts]\r\nrecommend=127.0.0.1:1\r\n").toUtf8());
    // Closing flushes the buffered text; Load opens the file by its path and could otherwise find
    // it incomplete.
    file.close();
    // Passing the hosts makes the [hosts] section take effect in m_context, from which the page
    // builds its recommend address.
    m_settings.Load(&m_context.hosts);
}

QByteArray OptionsPageTest::SettingsFile() const {
    QFile file(QString::fromStdString(m_settings.cfgPath));
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a fresh start would read from the file.
std::unique_ptr<AppSettings> OptionsPageTest::Stored() const {
    // A separate object, so that a value changed only in the memory of m_settings cannot pass for
    // a saved one.
    auto stored = std::make_unique<AppSettings>();
    stored->cfgPath = m_settings.cfgPath;
    stored->Load();
    return stored;
}

// Returns null when the window does not become active in time, and callers check for that. QVERIFY
// cannot be used here because it expands to a plain return, which a function with a result does
// not allow.
std::unique_ptr<OptionsPage> OptionsPageTest::Open() {
    auto page = std::make_unique<OptionsPage>(m_context, m_settings);
    page->show();
    // The focus checks need an active window, as being visible is not enough to receive the
    // keyboard.
    page->activateWindow();
    if (!QTest::qWaitForWindowActive(page.get())) return nullptr;
    return page;
}

// The click runs the whole save, message box included, before it returns. A ModalDriver therefore
// has to exist before this is called, or nobody would answer the box.
void OptionsPageTest::ClickSave(OptionsPage* page) {
    auto* save = qobject_cast<QPushButton*>(GetDlgItem(page, OptionsPage::kSaveId));
    QVERIFY(save);
    QCOMPARE(save->text(), QStringLiteral("保存配置"));
    save->click();
}

void OptionsPageTest::DownStyleDecidesTimeoutEdit_data() {
    QTest::addColumn<int>("downstyle");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("cache") << 0 << QStringLiteral("缓存下载模式(二次下载很迅速)") << false;
    QTest::newRow("steady") << 1 << QStringLiteral("平稳下载模式(可以设置超时时间)") << true;
    // A stored value without an entry of its own selects the steady mode, so the box is not left
    // blank.
    QTest::newRow("any other value")
        << 5 << QStringLiteral("平稳下载模式(可以设置超时时间)") << true;
}

void OptionsPageTest::DownStyleDecidesTimeoutEdit() {
    QFETCH(int, downstyle);
    QFETCH(QString, shown);
    QFETCH(bool, enabled);
    WriteSettings(QStringLiteral("downstyle=%1\r\ndowntimeout=9\r\n").arg(downstyle));
    auto page = Open();
    QVERIFY(page);
    QComboBox* box = page->DownStyleBox();
    // The other entry is chosen by index below, which only works while there are exactly these
    // two.
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), shown);
    QCOMPARE(page->DownTimeoutEdit()->isEnabled(), enabled);
    // Choosing the other entry switches the edit at once; its value stays.
    box->setCurrentIndex(enabled ? 0 : 1);
    QCOMPARE(page->DownTimeoutEdit()->isEnabled(), !enabled);
    QCOMPARE(page->DownTimeoutEdit()->text(), QStringLiteral("9"));
}

// Saving takes every value from the widgets, including those the user did not touch. The file
// starts with values that differ from the ones expected later, so a save that skipped an edited
// field would show.
void OptionsPageTest::SaveStoresWhatThePageShows() {
    WriteSettings(
        QStringLiteral("viewstyle=7\r\ndownstyle=0\r\ndowntimeout=12\r\n"
                       "savepath=/old/pics/\r\nneedno=1\r\ndupfilter=0\r\n"
                       "downsleep=2\r\n"));
    auto page = Open();
    QVERIFY(page);
    QCOMPARE(page->ViewStyleBox()->currentText(), QStringLiteral("详细列表模式"));
    QCOMPARE(page->ViewStyleBox()->itemText(0), QStringLiteral("缩略图模式"));
    QCOMPARE(page->DownTimeoutEdit()->text(), QStringLiteral("12"));
    QCOMPARE(page->DownSleepEdit()->text(), QStringLiteral("2"));
    QCOMPARE(page->SavePathEdit()->text(), QStringLiteral("/old/pics/"));
    QVERIFY(page->NeedNoBox()->isChecked());
    QVERIFY(!page->DupFilterBox()->isChecked());

    // A typed folder is stored as typed, a negative delay as entered; the disabled
    // time-out edit is stored all the same.
    page->SavePathEdit()->setText(QStringLiteral("/srv/相册"));
    // The blanks around the number are part of the test: they must be ignored when it is parsed,
    // giving -3.
    page->DownSleepEdit()->setText(QStringLiteral(" -3 "));
    page->DupFilterBox()->setChecked(true);
    page->NeedNoBox()->setChecked(false);
    ModalDriver<> driver;
    ClickSave(page.get());
    QCOMPARE(driver.boxes.size(), size_t(1));
    QCOMPARE(driver.boxes[0].text, QStringLiteral("选项设置成功，部分选项将在软件下次启动时生效!"));
    QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
    QCOMPARE(driver.boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    const auto stored = Stored();
    // The file held 7, the box showed that as its second entry, and saving writes the index of the
    // entry: 1.
    QCOMPARE(stored->viewstyle.load(), 1);
    QCOMPARE(stored->downstyle.load(), 0);
    QCOMPARE(stored->downtimeout.load(), 12);
    QCOMPARE(stored->downsleep.load(), -3);
    QCOMPARE(stored->needno.load(), 0);
    QCOMPARE(stored->dupfilter.load(), 1);
    // No slash is added to a typed folder, unlike to one chosen in the picker.
    QCOMPARE(QString::fromStdString(stored->SavePath()), QStringLiteral("/srv/相册"));
}

void OptionsPageTest::ParallelDownloadsAreSavedAndFollowTheDelay_data() {
    QTest::addColumn<QString>("stored");  // the "downjobs" line, if any
    QTest::addColumn<int>("shown");
    // Without a stored line the page shows one download at a time.
    QTest::newRow("none yet") << QString() << 1;
    QTest::newRow("4") << QStringLiteral("downjobs=4\r\n") << 4;
    // 99 lies above the maximum of 16 and is shown as 16.
    QTest::newRow("beyond the range") << QStringLiteral("downjobs=99\r\n") << 16;
}

void OptionsPageTest::ParallelDownloadsAreSavedAndFollowTheDelay() {
    QFETCH(QString, stored);
    QFETCH(int, shown);
    // The delay has to be 0 here, because a positive one would disable the box that is expected to
    // be enabled below.
    WriteSettings(QStringLiteral("downsleep=0\r\n") + stored);
    auto page = Open();
    QVERIFY(page);
    QSpinBox* jobs = page->DownJobsBox();
    QVERIFY(jobs);
    QCOMPARE(GetDlgItem(page.get(), OptionsPage::kDownJobsId), jobs);
    QCOMPARE(jobs->minimum(), 1);
    QCOMPARE(jobs->maximum(), 16);
    QCOMPARE(jobs->value(), shown);
    QVERIFY(jobs->isEnabled());
    // The row sits beside the time-out without covering it, inside its group.
    QWidget* group = GetDlgItem(page.get(), 1013);
    // Both rectangles are in the coordinates of the parent, so they can be compared directly as
    // long as the group and the box are siblings.
    QVERIFY(group->geometry().contains(jobs->geometry()));
    QVERIFY(!jobs->geometry().intersects(page->DownTimeoutEdit()->geometry()));

    // A delay means one at a time: the box says so by being off while one is typed.
    page->DownSleepEdit()->setText(QStringLiteral("3"));
    QVERIFY(!jobs->isEnabled());
    QCOMPARE(jobs->toolTip(), QStringLiteral("延迟大于0秒时逐张下载"));
    page->DownSleepEdit()->setText(QStringLiteral("0"));
    QVERIFY(jobs->isEnabled());

    jobs->setValue(6);
    ModalDriver<> driver;
    ClickSave(page.get());
    QCOMPARE(driver.boxes.size(), size_t(1));
    // The new number is looked for in three places: in a fresh read of the file, in the live
    // settings and as text under its key.
    QCOMPARE(Stored()->downjobs.load(), 6);
    QCOMPARE(m_settings.downjobs.load(), 6);
    QVERIFY(SettingsFile().contains("downjobs=6"));
}

void OptionsPageTest::NonIntegerStoresNothing_data() {
    QTest::addColumn<int>("editId");
    QTest::addColumn<QString>("text");
    QTest::newRow("letters in the delay") << OptionsPage::kDownSleepId << "abc";
    QTest::newRow("trailing letter in the time-out") << OptionsPage::kDownTimeoutId << "12s";
    // An empty edit is refused and not taken as 0.
    QTest::newRow("empty delay") << OptionsPage::kDownSleepId << "";
    QTest::newRow("fraction in the time-out") << OptionsPage::kDownTimeoutId << "1.5";
    // This is 2 to the power of 32. Cut down to 32 bits it would become 0, which is a valid delay,
    // so it has to be refused before any such conversion.
    QTest::newRow("beyond 32 bits") << OptionsPage::kDownSleepId << "4294967296";
}

void OptionsPageTest::NonIntegerStoresNothing() {
    QFETCH(int, editId);
    QFETCH(QString, text);
    // Cache mode disables the time-out edit, which is what the rows for that edit rely on.
    WriteSettings(QStringLiteral("downstyle=0\r\ndowntimeout=7\r\ndownsleep=1\r\n"));
    const QByteArray before = SettingsFile();
    auto page = Open();
    QVERIFY(page);
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(page.get(), editId));
    QVERIFY(edit);
    // The time-out edit is checked even while cache mode disables it.
    edit->setText(text);
    // A valid change next to the bad one. If the page stored fields one by one before reaching the
    // bad number, viewstyle would be 1 at the end instead of 0.
    page->ViewStyleBox()->setCurrentIndex(1);
    // Moves the focus away from the edit under test, so that finding it there afterwards proves
    // that the refusal put it back.
    page->SavePathEdit()->setFocus();
    ModalDriver<> driver;
    ClickSave(page.get());
    QCOMPARE(driver.boxes.size(), size_t(1));
    QCOMPARE(driver.boxes[0].text, QStringLiteral("请输入一个整数。"));
    QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
    // The page's focus, which the window gives back to the keyboard when it is active
    // again; a disabled edit cannot take it.
    if (edit->isEnabled()) QCOMPARE(page->focusWidget(), edit);
    // Compared byte for byte, so even rewriting the same values in another form would fail.
    QCOMPARE(SettingsFile(), before);
    QCOMPARE(m_settings.viewstyle.load(), 0);
    QCOMPARE(m_settings.downsleep.load(), 1);
}

// The picker fills the save folder box only: nothing is stored before "保存配置", and
// what the user typed or ticked elsewhere on the page stays as it was.
void OptionsPageTest::PickerKeepsUnsavedEdits() {
    WriteSettings(
        QStringLiteral("downsleep=0\r\nneedno=1\r\ndownstyle=1\r\ndowntimeout=5\r\n"
                       "savepath=/nowhere/\r\n"));
    const QByteArray before = SettingsFile();
    auto page = Open();
    QVERIFY(page);
    const QString folder = m_dir->filePath(QStringLiteral("图片"));
    QVERIFY(QDir().mkpath(folder));
    // Differs from the stored savepath, so the folder the picker opens at tells which of the two
    // was used.
    const QString typedStart = m_dir->path();
    page->SavePathEdit()->setText(typedStart);
    page->DownSleepEdit()->setText(QStringLiteral("3"));
    page->DownTimeoutEdit()->setText(QStringLiteral("12"));
    page->NeedNoBox()->setChecked(false);
    page->DupFilterBox()->setChecked(true);

    ModalDriver<> driver;
    QString caption, initial;
    // Queued before the click, since click() returns only when the picker has closed. The locals
    // captured by reference are still alive then.
    driver.actions.push_back([&](QDialog* dialog) {
        auto* picker = qobject_cast<FolderPicker*>(dialog);
        QVERIFY(picker);
        caption = picker->windowTitle();
        initial = picker->Edit()->text();
        picker->Edit()->setText(folder);
        picker->OkButton()->click();
    });
    auto* browse = qobject_cast<QPushButton*>(GetDlgItem(page.get(), OptionsPage::kBrowseId));
    QVERIFY(browse);
    QCOMPARE(browse->text(), QStringLiteral("..."));
    browse->click();

    QCOMPARE(caption, QStringLiteral("Veyka相册批量下载器"));
    // It opens where the box pointed, not at the folder last stored.
    QCOMPARE(QDir::cleanPath(initial), QDir::cleanPath(typedStart));
    // The picker counts as a dialog, not as a message box, so an empty list means that the page
    // neither confirmed nor complained.
    QVERIFY(driver.boxes.empty());
    // The page adds the closing slash to the chosen folder, so "图片" ends up as "图片/".
    QCOMPARE(page->SavePathEdit()->text(), folder + "/");
    QCOMPARE(page->DownSleepEdit()->text(), QStringLiteral("3"));
    QCOMPARE(page->DownTimeoutEdit()->text(), QStringLiteral("12"));
    QVERIFY(!page->NeedNoBox()->isChecked());
    QVERIFY(page->DupFilterBox()->isChecked());
    QCOMPARE(SettingsFile(), before);
    // The live settings must be as untouched as the file, because other parts of the program read
    // them without a save.
    QCOMPARE(QString::fromStdString(m_settings.SavePath()), QStringLiteral("/nowhere/"));

    // "保存配置" then stores the chosen folder together with the other edits.
    ClickSave(page.get());
    // One box in total, from this save. The driver is the one that served the picker, which added
    // none.
    QCOMPARE(driver.boxes.size(), size_t(1));
    const auto stored = Stored();
    QCOMPARE(QString::fromStdString(stored->SavePath()), folder + "/");
    QCOMPARE(stored->downsleep.load(), 3);
    QCOMPARE(stored->downtimeout.load(), 12);
    QCOMPARE(stored->needno.load(), 0);
    QCOMPARE(stored->dupfilter.load(), 1);
}

void OptionsPageTest::PickerCancelledChangesNothing() {
    WriteSettings(QStringLiteral("savepath=/kept/\r\n"));
    const QByteArray before = SettingsFile();
    auto page = Open();
    QVERIFY(page);
    page->SavePathEdit()->setText(QStringLiteral("/typed"));
    ModalDriver<> driver;
    QString initial;
    driver.actions.push_back([&](QDialog* dialog) {
        // Only notes which dialog came; the comparison follows after the click. The dialog is
        // rejected whatever it is, so an unexpected one cannot keep the test waiting.
        initial = qobject_cast<FolderPicker*>(dialog) ? QStringLiteral("picker") : QString();
        dialog->reject();
    });
    qobject_cast<QPushButton*>(GetDlgItem(page.get(), OptionsPage::kBrowseId))->click();
    QCOMPARE(initial, QStringLiteral("picker"));
    QCOMPARE(page->SavePathEdit()->text(), QStringLiteral("/typed"));
    QCOMPARE(SettingsFile(), before);
}

void OptionsPageTest::ClearHistoryAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps the history") << false;
    QTest::newRow("Yes clears it") << true;
}

void OptionsPageTest::ClearHistoryAsksFirst() {
    QFETCH(bool, yes);
    WriteSettings({});
    m_settings.OpenHistory();
    m_settings.AddHistory("http://127.0.0.1/a.jpg", "/pics/a.jpg");
    // Closing before the page opens means that the clear works on a finished history, without a
    // run going on. The next test covers the other case.
    QVERIFY(m_settings.CloseHistory());
    auto page = Open();
    QVERIFY(page);
    LinkLabel* link = page->ClearHistoryLink();
    QCOMPARE(link->text(), QStringLiteral("清空下载历史"));
    QCOMPARE(link->Underline(), 1);
    QCOMPARE(link->LinkColour(), QColor(0, 0, 204));

    ModalDriver<> driver;
    driver.answers.push_back(yes ? QMessageBox::Yes : QMessageBox::No);
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(driver.boxes.size(), size_t(1));
    QCOMPARE(driver.boxes[0].text, QStringLiteral("您确定清除下载历史记录吗？"));
    QCOMPARE(driver.boxes[0].icon, QMessageBox::Question);
    QCOMPARE(driver.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    std::vector<HistoryRow> rows;
    // Listed from the stored history after the click, so the answer is judged by its effect and
    // not by what the page displays.
    QVERIFY(m_settings.ListHistory(rows));
    QCOMPARE(rows.size(), size_t(yes ? 0 : 1));
}

// A run holds the history open with its transaction; the viewer and the clear open and
// close around it and must leave the run's lookups, inserts and final commit working.
void OptionsPageTest::ClearAndViewerDuringRunLeaveItWorking() {
    WriteSettings({});
    auto page = Open();
    QVERIFY(page);
    // Stays open until CloseHistory near the end, as it would during a run.
    m_settings.OpenHistory();
    m_settings.AddHistory("http://127.0.0.1/1.jpg", "/pics/1.jpg");

    ModalDriver<> driver;
    QString shown;
    driver.actions.push_back([&](QDialog* dialog) {
        auto* viewer = qobject_cast<HistoryDialog*>(dialog);
        QVERIFY(viewer);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("图片下载历史记录"));
        shown = viewer->Text();
        dialog->close();
    });
    QTest::mouseClick(page->ViewHistoryLink(), Qt::LeftButton);
    // The row is visible although the history has not been closed yet. The tabs pin the address
    // and the path down as neighbouring whole columns.
    QVERIFY2(shown.contains(QStringLiteral("\thttp://127.0.0.1/1.jpg\t/pics/1.jpg\t")),
             qPrintable(shown));

    // The lookup still has to work after the viewer has opened and closed the history for itself.
    QVERIFY(m_settings.IsInHistory("http://127.0.0.1/1.jpg"));
    driver.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(page->ClearHistoryLink(), Qt::LeftButton);
    QCOMPARE(driver.boxes.size(), size_t(1));
    QVERIFY(!m_settings.IsInHistory("http://127.0.0.1/1.jpg"));

    // An insert after the clear, which fails if the clear closed the history under the run.
    m_settings.AddHistory("http://127.0.0.1/2.jpg", "/pics/2.jpg");
    QVERIFY(m_settings.IsInHistory("http://127.0.0.1/2.jpg"));
    QVERIFY(m_settings.CloseHistory());
    std::vector<HistoryRow> rows;
    QVERIFY(m_settings.ListHistory(rows));
    // Only the second row may remain. If the clear had been undone by the final commit, the first
    // would be back and the count would be 2.
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(QString::fromStdString(rows[0].url), QStringLiteral("http://127.0.0.1/2.jpg"));
}

void OptionsPageTest::HistoryHintNamesTheCheckBox_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("name");
    // Two states in two languages make four rows, and addRow builds a distinct name for each.
    for (bool ticked : {false, true}) {
        const char* state = ticked ? "ticked" : "not ticked";
        QTest::addRow("Chinese, %s", state)
            << false << ticked << QStringLiteral("以前下载过的图片不再下载");
        QTest::addRow("English, %s", state)
            << true << ticked << QStringLiteral("Skip earlier downloads");
    }
}

// An empty history advises ticking the option that keeps one, by the words of its check
// box, and only while it is not ticked.
void OptionsPageTest::HistoryHintNamesTheCheckBox() {
    QFETCH(bool, english);
    QFETCH(bool, ticked);
    QFETCH(QString, name);
    QVERIFY(InstallTranslations(english ? UiLanguage::English : UiLanguage::Chinese));
    // Runs on each way out, including the early return of a failed check. The other tests compare
    // Chinese texts and would fail if English stayed installed.
    const auto restore = qScopeGuard([] { InstallTranslations(UiLanguage::Chinese); });
    WriteSettings(ticked ? QStringLiteral("dupfilter=1\r\n") : QStringLiteral("dupfilter=0\r\n"));
    auto page = Open();
    QVERIFY(page);
    QCOMPARE(page->DupFilterBox()->isChecked(), ticked);
    const QString label = page->DupFilterBox()->text();
    // The label may go on after the name, so only its beginning is compared; the hint is expected
    // to quote just the name.
    QVERIFY2(label.startsWith(name), qPrintable(label));

    ModalDriver<> driver;
    QString shown;
    driver.actions.push_back([&](QDialog* dialog) {
        if (auto* viewer = qobject_cast<HistoryDialog*>(dialog)) shown = viewer->Text();
        dialog->close();
    });
    QTest::mouseClick(page->ViewHistoryLink(), Qt::LeftButton);
    // Without this check the ticked rows would pass even if no viewer had appeared, since an empty
    // text does not contain the hint either.
    QVERIFY(!shown.isEmpty());
    // Chinese quotes in Chinese; English quotes in English, where the dialog's font would
    // set Chinese ones a full width apart from the words.
    const QString quoted = english ? QLatin1Char('"') + name + QLatin1Char('"')
                                   : QStringLiteral("“") + name + QStringLiteral("”");
    // The hint must be there exactly when the box is not ticked: unticked needs contains to be
    // true, ticked needs it to be false.
    QVERIFY2(shown.contains(quoted) != ticked, qPrintable(shown));
}

// Inside a dialog, as the page lives in the main window: Escape in any of its controls
// must not reach the dialog's cancel.
void OptionsPageTest::EscapeDoesNothingEnterPressesButtons() {
    WriteSettings({});
    QDialog host;
    // The host owns the page and deletes it, so there is no smart pointer here.
    auto* page = new OptionsPage(m_context, m_settings, &host);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(page);
    host.show();
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    for (QWidget* target : std::initializer_list<QWidget*>{
             page->DownSleepEdit(), page->SavePathEdit(), page->ViewStyleBox(), page->NeedNoBox(),
             GetDlgItem(page, OptionsPage::kSaveId)}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        // The visibility is the check that catches a cancel: a rejected dialog has the result 0,
        // the same as one that was never closed.
        QVERIFY(host.isVisible());
        QCOMPARE(host.result(), 0);
    }

    // Enter on a focused button presses it, and closes nothing.
    auto* save = GetDlgItem(page, OptionsPage::kSaveId);
    save->setFocus();
    ModalDriver<> driver;
    QTest::keyClick(save, Qt::Key_Return);
    QTRY_COMPARE(driver.boxes.size(), size_t(1));
    QCOMPARE(driver.boxes[0].text, QStringLiteral("选项设置成功，部分选项将在软件下次启动时生效!"));
    QVERIFY(host.isVisible());
    // An accepted dialog would have the result 1, so this rules out that Enter reached a default
    // button of the host.
    QCOMPARE(host.result(), 0);
}

void OptionsPageTest::RecommendPageAndNewWindows() {
    WriteSettings({});
    QCOMPARE(OptionsPage::RecommendUrl(m_context.hosts),
             QStringLiteral("http://127.0.0.1:1/svn/trunk/url/recommend.html"));
    auto page = Open();
    QVERIFY(page);
    WebView* browser = page->Browser();
    QCOMPARE(ControlId(browser), OptionsPage::kBrowserId);
    // The port refuses the connection, so no content is awaited, only the address the page was
    // sent to. Loading is asynchronous, hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(browser->Page()->url(),
                              QUrl(OptionsPage::RecommendUrl(m_context.hosts)), 20000);

    // A page of the tests' own, whose scripts ask for new windows.
    QSignalSpy loaded(browser, &WebView::DocumentComplete);
    QTemporaryDir site;
    QFile html(site.filePath(QStringLiteral("r.html")));
    QVERIFY(html.open(QIODevice::WriteOnly));
    html.write("<html><body>recommend</body></html>");
    html.close();
    const QUrl local = QUrl::fromLocalFile(html.fileName());
    browser->Page()->load(local);
    // The signal alone is not enough, as it may still belong to the refused first page; the
    // address tells the two apart.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && browser->Page()->url() == local, 20000);

    // Taken before the scripts run, to show at the end that no request created a window of its
    // own.
    const int windows = QApplication::topLevelWidgets().size();
    QSignalSpy asked(browser, &WebView::NewWindowRequested);
    browser->Page()->runJavaScript(QStringLiteral("window.open('http://127.0.0.1:1/x?a=1');"));
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), size_t(1), 20000);
    QCOMPARE(m_opened[0], std::string("http://127.0.0.1:1/x?a=1"));
    // Anything but a web address is refused by the opener.
    browser->Page()->runJavaScript(QStringLiteral("window.open('file:///etc/passwd');"));
    // Waits for the second request to arrive. Checking m_opened straight away would pass simply
    // because the script had not run yet.
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 2, 20000);
    QCOMPARE(m_opened.size(), size_t(1));
    QCOMPARE(browser->Page()->url(), local);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

void OptionsPageTest::BrowserFollowsThePage() {
    WriteSettings({});
    auto page = Open();
    QVERIFY(page);
    const QRect browser0 = page->Browser()->geometry();
    QWidget* save = GetDlgItem(page.get(), OptionsPage::kSaveId);
    const QRect save0 = save->geometry();
    const QSize size0 = page->size();
    // The edges follow different rules. In a page 400 high with the browser from 100 to 390,
    // growing by 100 moves the top to 100 * 500 / 400 = 125 and the bottom to 490.
    page->resize(size0.width() + 200, size0.height() + 100);
    QTRY_COMPARE(page->Browser()->geometry().right(), browser0.right() + 200);
    const QRect browser1 = page->Browser()->geometry();
    QCOMPARE(browser1.left(), browser0.left());
    QCOMPARE(browser1.bottom(), browser0.bottom() + 100);
    // The top edge moves in proportion to the height.
    QCOMPARE(browser1.top(),
             static_cast<int>(browser0.top() * double(size0.height() + 100) / size0.height()));
    // The other controls keep their place; the save button stands for them here.
    QCOMPARE(save->geometry(), save0);
}

int main(int argc, char* argv[]) {
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has an effect only if set
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Set before the first page is built, so that its controls are created and measured with this
    // font.
    QApplication::setFont(DialogFont());
    // The tests close their windows one after another; without this, closing the last one would
    // ask the application to quit while tests are still to come.
    QApplication::setQuitOnLastWindowClosed(false);
    OptionsPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "options_page_test.moc"
