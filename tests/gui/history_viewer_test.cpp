/*
 * Checks the dialog that shows the download history as read-only text, from the database file to
 * the text box. Before each test a new temporary folder takes the place of the program's files;
 * the test then fills or spoils the history file there and builds the dialog on the same settings.
 * Most tests close the history before the dialog reads it, and one leaves it open on purpose.
 * Tests of wrapping, scrolling and keys also show the dialog and wait until it is exposed. main()
 * sets the dialog font before a dialog is made, since the size check is in units of that font.
 */
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>
#include <memory>

#include "app/AnsiText.h"
#include "app/InterfaceLanguage.h"
#include "controls/ControlId.h"
#include "controls/DialogUnits.h"
#include "gui/SandboxFiles.h"
#include "pages/HistoryDialog.h"
#include "persistence/AppSettings.h"
#include "persistence/HistoryDb.h"
#include "platform/AppDir.h"

namespace {

// Expected whole, closing line break included, when no row can be listed and dupfilter is 0. No
// column header precedes it.
const QString kHint = QStringLiteral(
    "没有检索到下载历史记录，您可以勾选配置选项：“以前下载过的图片不再下载”，"
    "让软件记录您的下载历史记录。\r\n");
// With the option on there is nothing to advise.
const QString kNothingYet = QStringLiteral("没有检索到下载历史记录。\r\n");
// Two line breaks follow the column names, so one empty line stands between them and the first
// row.
const QString kHeader = QStringLiteral("编号\t图片下载链接\t保存文件名\t时间\r\n\r\n");

}  // namespace

class HistoryViewerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void NothingToShowGivesTheHint_data();
    void NothingToShowGivesTheHint();
    void RowsAsTabSeparatedLines();
    void NullValuesAreEmptyFields();
    void EscapeAndTheButtonCloseReturnDoesNot_data();
    void EscapeAndTheButtonCloseReturnDoesNot();
    void HintWrapsInAnySize_data();
    void HintWrapsInAnySize();
    void LongRowsScrollBothWays();
    void ViewerBesideAnOpenRun();

private:
    QString Shown();
    QString Db() const { return QString::fromStdString(m_settings.HistoryPath()); }

    RunContext m_context;
    AppSettings m_settings;
    // Replaced before each test. QTemporaryDir removes its folder when it is destroyed, so reset()
    // also deletes the history file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void HistoryViewerTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    UseSandboxFiles(m_context, m_settings, m_dir->path().toStdString());
    // m_settings lives as long as the test object, so a 1 set by an earlier data row could
    // otherwise reach a test that expects 0.
    m_settings.dupfilter = 0;
}

void HistoryViewerTest::cleanup() { m_dir.reset(); }

// Makes a new dialog for each call, so the text reflects the history file as it is at that moment.
// The dialog is not shown: OnInitDialog() alone has to fill the text that Text() returns.
QString HistoryViewerTest::Shown() {
    HistoryDialog viewer(m_settings);
    viewer.OnInitDialog();
    return viewer.Text();
}

void HistoryViewerTest::NothingToShowGivesTheHint_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("dupfilter");
    QTest::addColumn<QString>("shown");
    for (const auto& [kind, row] :
         {std::pair{"none", "no database"}, std::pair{"empty", "empty history"},
          std::pair{"other table", "database without the table"},
          std::pair{"garbage", "not a database"}}) {
        // Four states of the file times two option values give eight rows. The file's state must
        // not change the text; dupfilter alone decides which of the two it is.
        QTest::addRow("%s, option off", row) << kind << 0 << kHint;
        QTest::addRow("%s, option on", row) << kind << 1 << kNothingYet;
    }
}

void HistoryViewerTest::NothingToShowGivesTheHint() {
    QFETCH(QString, kind);
    QFETCH(int, dupfilter);
    QFETCH(QString, shown);
    m_settings.dupfilter = dupfilter;
    // The kind "none" matches no branch below, so the dialog then finds a folder without a history
    // file.
    if (kind == "empty") {
        // Opening and closing leaves a history that has its table but no rows.
        m_settings.OpenHistory();
        QVERIFY(m_settings.CloseHistory());
    } else if (kind == "other table") {
        // The file is made through HistoryDb directly, because OpenHistory() would add the history
        // table that this case has to lack.
        HistoryDb db;
        QVERIFY(db.Open(m_settings.HistoryPath()));
        QVERIFY(db.Exec("CREATE TABLE other (x TEXT);"));
        QVERIFY(db.Close());
    } else if (kind == "garbage") {
        // The file object ends with this block and closes the file, so all 4096 bytes are on disk
        // before Shown() reads them.
        QFile file(Db());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    QCOMPARE(Shown(), shown);
}

// Writes two rows through the settings and takes the shown text apart again. The second path has
// Chinese characters and a space and goes in through ToAnsi(), so comparing it with the QString
// also covers the conversion back.
void HistoryViewerTest::RowsAsTabSeparatedLines() {
    const QString chinese = QStringLiteral("/home/用户/图片/tolen0812/春天 相册/001.jpg");
    m_settings.OpenHistory();
    m_settings.AddHistory("http://127.0.0.1:8080/a/1.jpg", "/pics/a/1.jpg");
    m_settings.AddHistory("http://127.0.0.1:8080/a/2.jpg", ToAnsi(chinese));
    QVERIFY(m_settings.CloseHistory());

    const QString text = Shown();
    QVERIFY2(text.startsWith(kHeader), qPrintable(text));
    const QStringList lines = text.mid(kHeader.size()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);  // two rows, then the end after the last line break
    QVERIFY(lines[2].isEmpty());
    // AddHistory() is given no time, so the test can know the form of the value but not the value
    // itself.
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    const QStringList first = lines[0].split(QLatin1Char('\t'));
    // A failed QCOMPARE leaves the test, so the indexes up to 3 below are used only when four
    // fields exist.
    QCOMPARE(first.size(), 4);
    QCOMPARE(first[0], QStringLiteral("1"));
    QCOMPARE(first[1], QStringLiteral("http://127.0.0.1:8080/a/1.jpg"));
    QCOMPARE(first[2], QStringLiteral("/pics/a/1.jpg"));
    QVERIFY2(time.match(first[3]).hasMatch(), qPrintable(first[3]));
    const QStringList second = lines[1].split(QLatin1Char('\t'));
    QCOMPARE(second.size(), 4);
    QCOMPARE(second[0], QStringLiteral("2"));
    QCOMPARE(second[2], chinese);
}

void HistoryViewerTest::NullValuesAreEmptyFields() {
    // Opened and closed only to create the downhis table for the INSERT below. The row goes in as
    // SQL because AddHistory() takes strings, not NULL.
    m_settings.OpenHistory();
    QVERIFY(m_settings.CloseHistory());
    HistoryDb db;
    QVERIFY(db.Open(m_settings.HistoryPath()));
    QVERIFY(db.Exec("INSERT INTO downhis (url, file, tm) VALUES ('http://h/x.jpg', NULL, NULL);"));
    QVERIFY(db.Close());
    // An empty field keeps its tab: after the address come the tab before the file name, the tab
    // before the time, then the line break.
    QCOMPARE(Shown(), kHeader + QStringLiteral("1\thttp://h/x.jpg\t\t\r\n"));
}

void HistoryViewerTest::EscapeAndTheButtonCloseReturnDoesNot_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape in the text") << "escape in text";
    QTest::newRow("Escape on the window") << "escape";
    QTest::newRow("close button") << "button";
    QTest::newRow("close box") << "close box";
}

void HistoryViewerTest::EscapeAndTheButtonCloseReturnDoesNot() {
    QFETCH(QString, how);
    HistoryDialog viewer(m_settings);
    viewer.OnInitDialog();
    QCOMPARE(viewer.windowTitle(), QStringLiteral("图片下载历史记录"));
    QCOMPARE(ControlId(viewer.Edit()), HistoryDialog::kEditId);
    QVERIFY(viewer.Edit()->isReadOnly());
    QCOMPARE(viewer.CloseButton()->text(), QStringLiteral("关闭"));
    // Resizable: the first size is the template's, not a fixed one.
    QVERIFY(viewer.minimumSize() != viewer.maximumSize());
    // 412 by 204 are dialog units, converted with the viewer's own font, so the check does not
    // depend on one font's pixel size.
    QCOMPARE(viewer.size(), DialogUnits(viewer.font()).Size(412, 204));
    QSignalSpy rejected(&viewer, &QDialog::rejected);
    // open() returns at once, unlike exec(), so the test can go on and send keys to the visible
    // dialog.
    viewer.open();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // A dialog may answer either Enter key by pressing its default button. Both keys go to the
    // text box and to the window, and the viewer must still be visible after each pair.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(viewer.Edit(), Qt::Key(key));
        QTest::keyClick(&viewer, Qt::Key(key));
        QVERIFY(viewer.isVisible());
    }
    if (how == "escape in text")
        QTest::keyClick(viewer.Edit(), Qt::Key_Escape);
    else if (how == "escape")
        QTest::keyClick(&viewer, Qt::Key_Escape);
    else if (how == "button")
        QTest::mouseClick(viewer.CloseButton(), Qt::LeftButton);
    else
        viewer.close();
    QVERIFY(!viewer.isVisible());
    // Whichever way it was closed, the dialog reports one rejection, not none and not two.
    QCOMPARE(rejected.count(), 1);
}

void HistoryViewerTest::HintWrapsInAnySize_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("width");
    for (const auto& [english, name] : {std::pair{false, "Chinese"}, std::pair{true, "English"}}) {
        // A width of 0 means that the dialog keeps its first size.
        QTest::addRow("%s, first size", name) << english << 0;
        QTest::addRow("%s, narrow", name) << english << 260;
    }
}

// The hint is one long sentence: at any width every line of it lies inside the text box,
// with no part of it behind a horizontal scroll.
void HistoryViewerTest::HintWrapsInAnySize() {
    QFETCH(bool, english);
    QFETCH(int, width);
    QVERIFY(InstallTranslations(english ? UiLanguage::English : UiLanguage::Chinese));
    // Runs on every way out, a failed check included, so later tests find the Chinese texts again.
    const auto restore = qScopeGuard([] { InstallTranslations(UiLanguage::Chinese); });
    // The longest hint: the one that advises the option.
    m_settings.dupfilter = 0;
    HistoryDialog viewer(m_settings);
    viewer.OnInitDialog();
    if (width) viewer.resize(width, viewer.height());
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QPlainTextEdit* edit = viewer.Edit();
    // The text does not begin with the first column name, so it is the hint and not a list of
    // rows.
    QVERIFY(!viewer.Text().startsWith(QStringLiteral("编号")));
    QCOMPARE(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(edit->horizontalScrollBar()->maximum(), 0);
    // The text box lays its lines out when it needs them; asking for the block's place
    // does it now.
    const QTextBlock block = edit->document()->firstBlock();
    edit->document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    QVERIFY(layout->lineCount() >= 1);
    for (int i = 0; i < layout->lineCount(); ++i)
        QVERIFY(layout->lineAt(i).naturalTextWidth() <= edit->viewport()->width());
    // At 260 pixels the hint cannot fit on one line, so it must have wrapped. At the first size a
    // single line is allowed.
    if (width) QVERIFY(layout->lineCount() > 1);
    viewer.close();
}

// Rows are not wrapped: a row longer than the window and more rows than it holds are
// reached with the scroll bars.
void HistoryViewerTest::LongRowsScrollBothWays() {
    m_settings.OpenHistory();
    for (int i = 0; i < 60; ++i)
        m_settings.AddHistory("http://127.0.0.1:8080/" + std::string(200, 'a') + std::to_string(i),
                              "/pics/" + std::to_string(i) + ".jpg");
    QVERIFY(m_settings.CloseHistory());
    HistoryDialog viewer(m_settings);
    viewer.OnInitDialog();
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.Edit()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(viewer.Edit()->horizontalScrollBar()->maximum() > 0);
    QVERIFY(viewer.Edit()->horizontalScrollBar()->isVisible());
    QVERIFY(viewer.Edit()->verticalScrollBar()->maximum() > 0);
    QVERIFY(viewer.Edit()->verticalScrollBar()->isVisible());
    // Bigger, it shows more of them.
    const int before = viewer.Edit()->verticalScrollBar()->maximum();
    viewer.resize(viewer.width(), viewer.height() * 2);
    // The scroll range follows the new height through events, so the check is repeated until it
    // holds.
    QTRY_VERIFY(viewer.Edit()->verticalScrollBar()->maximum() < before);
    viewer.close();
}

// A download run holds the store open: the viewer reads on the run's connection, and the
// run goes on looking up and inserting.
void HistoryViewerTest::ViewerBesideAnOpenRun() {
    m_settings.OpenHistory();
    m_settings.AddHistory("http://h/1.jpg", "/p/1.jpg");
    // The history is still open here. The time of the row is unknown, so the comparison below
    // stops at the tab before it.
    const QString during = Shown();
    QVERIFY2(during.startsWith(kHeader + QStringLiteral("1\thttp://h/1.jpg\t/p/1.jpg\t")),
             qPrintable(during));

    // The viewer has been destroyed by now. The lookup and the insert after it show that this did
    // not close the run's connection.
    QVERIFY(m_settings.IsInHistory("http://h/1.jpg"));
    m_settings.AddHistory("http://h/2.jpg", "/p/2.jpg");
    QVERIFY(m_settings.IsInHistory("http://h/2.jpg"));
    QVERIFY(m_settings.CloseHistory());

    std::vector<HistoryRow> rows;
    // Called after CloseHistory(): listing works without a history that was opened first.
    QVERIFY(m_settings.ListHistory(rows));
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(Shown().count(QStringLiteral("\r\n")), 4);  // header, empty line, two rows
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setFont(DialogFont());
    HistoryViewerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "history_viewer_test.moc"
