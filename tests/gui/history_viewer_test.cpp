#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/AnsiText.h"
#include "controls/ControlId.h"
#include "controls/DialogUnits.h"
#include "gui/SandboxFiles.h"
#include "pages/HistoryDialog.h"
#include "persistence/AppSettings.h"
#include "persistence/HistoryDb.h"
#include "platform/AppDir.h"

namespace {

const QString kHint = QStringLiteral(
    "没有检索到下载历史记录，您可以勾选配置选项：“以前下载过的图片不再下载”，"
    "让软件记录您的下载历史记录。\r\n");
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
    void ReturnAndEscapeDoNotClose();
    void ViewerBesideAnOpenRun();

private:
    QString Shown();
    QString Db() const { return QString::fromStdString(m_settings.HistoryPath()); }

    RunContext m_context;
    AppSettings m_settings;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void HistoryViewerTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    UseSandboxFiles(m_context, m_settings, m_dir->path().toStdString());
}

void HistoryViewerTest::cleanup() { m_dir.reset(); }

QString HistoryViewerTest::Shown() {
    HistoryDialog viewer(m_settings);
    viewer.OnInitDialog();
    return viewer.Text();
}

void HistoryViewerTest::NothingToShowGivesTheHint_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("no database") << "none";
    QTest::newRow("empty history") << "empty";
    QTest::newRow("database without the table") << "other table";
    QTest::newRow("not a database") << "garbage";
}

void HistoryViewerTest::NothingToShowGivesTheHint() {
    QFETCH(QString, kind);
    if (kind == "empty") {
        m_settings.OpenHistory();
        QVERIFY(m_settings.CloseHistory());
    } else if (kind == "other table") {
        HistoryDb db;
        QVERIFY(db.Open(m_settings.HistoryPath()));
        QVERIFY(db.Exec("CREATE TABLE other (x TEXT);"));
        QVERIFY(db.Close());
    } else if (kind == "garbage") {
        QFile file(Db());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    QCOMPARE(Shown(), kHint);
}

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
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    const QStringList first = lines[0].split(QLatin1Char('\t'));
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
    m_settings.OpenHistory();
    QVERIFY(m_settings.CloseHistory());
    HistoryDb db;
    QVERIFY(db.Open(m_settings.HistoryPath()));
    QVERIFY(db.Exec("INSERT INTO downhis (url, file, tm) VALUES ('http://h/x.jpg', NULL, NULL);"));
    QVERIFY(db.Close());
    QCOMPARE(Shown(), kHeader + QStringLiteral("1\thttp://h/x.jpg\t\t\r\n"));
}

void HistoryViewerTest::ReturnAndEscapeDoNotClose() {
    HistoryDialog viewer(m_settings);
    viewer.OnInitDialog();
    QCOMPARE(viewer.windowTitle(), QStringLiteral("图片下载历史记录"));
    QCOMPARE(ControlId(viewer.Edit()), HistoryDialog::kEditId);
    QVERIFY(viewer.Edit()->isReadOnly());
    QCOMPARE(viewer.minimumSize(), viewer.maximumSize());
    viewer.open();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(viewer.Edit(), Qt::Key(key));
        QTest::keyClick(&viewer, Qt::Key(key));
        QVERIFY(viewer.isVisible());
    }
    // The close box.
    viewer.close();
    QVERIFY(!viewer.isVisible());
}

// A download run holds the store open: the viewer reads on the run's connection, and the
// run goes on looking up and inserting.
void HistoryViewerTest::ViewerBesideAnOpenRun() {
    m_settings.OpenHistory();
    m_settings.AddHistory("http://h/1.jpg", "/p/1.jpg");
    const QString during = Shown();
    QVERIFY2(during.startsWith(kHeader + QStringLiteral("1\thttp://h/1.jpg\t/p/1.jpg\t")),
             qPrintable(during));

    QVERIFY(m_settings.IsInHistory("http://h/1.jpg"));
    m_settings.AddHistory("http://h/2.jpg", "/p/2.jpg");
    QVERIFY(m_settings.IsInHistory("http://h/2.jpg"));
    QVERIFY(m_settings.CloseHistory());

    std::vector<HistoryRow> rows;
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
