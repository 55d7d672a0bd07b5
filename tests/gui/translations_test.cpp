// The window speaks one language, chosen from the environment as the command line chooses
// its own, and its catalogues leave no text of the window untranslated.
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include "app/InterfaceLanguage.h"
#include "app/NoticeTexts.h"
#include "controls/DownloadDialog.h"
#include "controls/FolderPicker.h"
#include "controls/TransferTexts.h"
#include "platform/Services.h"
#include "update/TransferText.h"

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The placeholders of a text, in order of their numbers, each once.
QStringList Placeholders(const QString& text) {
    QStringList found;
    // Takes one digit after the percent sign. Since the result is sorted and free of repeats, "%2
    // %1 %2" and "%1 %2" count as equal: a translation may reorder or repeat its placeholders but
    // not lose or add one.
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("%[1-9]")).globalMatch(text);
    while (it.hasNext()) found << it.next().captured();
    found.removeDuplicates();
    found.sort();
    return found;
}

// Every variable that decides the language, set as the case says (an empty value removes it).
void SetLanguageEnvironment(const QStringList& set) {
    // Cleared first, so that neither the previous case nor the environment of whoever runs the
    // tests can decide the language.
    for (const char* name : {"VEYKA_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) qunsetenv(name);
    for (const QString& entry : set) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        // Splits at the first equals sign: "LANG=zh_CN.UTF-8" sets LANG to "zh_CN.UTF-8", and a
        // further equals sign would stay in the value.
        qputenv(name.toLatin1().constData(), entry.section(QLatin1Char('='), 1).toUtf8());
    }
}

}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase();
    void CataloguesHaveNoUnfinishedText_data();
    void CataloguesHaveNoUnfinishedText();
    void LocaleChoosesTheWindowsLanguage_data();
    void LocaleChoosesTheWindowsLanguage();
    void TransferFiguresInEitherLanguage();
    void TransferTextsOfTheCoreAreTranslated();
};

void TranslationsTest::cleanupTestCase() {
    // Runs once after the last test, since both the environment and the installed translations
    // belong to the whole process.
    SetLanguageEnvironment({});
    InstallTranslations(UiLanguage::English);
}

void TranslationsTest::CataloguesHaveNoUnfinishedText_data() {
    QTest::addColumn<QString>("file");
    // VEYKA_SOURCE_DIR has to be a string literal defined by the build, as it is joined with the
    // path at compile time.
    const QDir folder(QStringLiteral(VEYKA_SOURCE_DIR "/src/gui/i18n"));
    const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files);
    // Naming the files makes a wrong folder fail here instead of yielding no rows. A new catalogue
    // has to be added to this list, in name order.
    QCOMPARE(files, (QStringList{QStringLiteral("veyka_en.ts"), QStringLiteral("veyka_zh_CN.ts")}));
    for (const QString& name : files)
        QTest::newRow(name.toUtf8().constData()) << folder.filePath(name);
}

void TranslationsTest::CataloguesHaveNoUnfinishedText() {
    QFETCH(QString, file);
    QFile ts(file);
    QVERIFY(ts.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&ts);
    // These keep the latest values read. In a catalogue the context name and the source come
    // before the translation, so both are known by the time a translation is judged.
    QString context, source;
    int messages = 0;
    QStringList problems;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            // Child elements are allowed because a text may hold them for special characters; by
            // default the reader would treat one as an error.
            source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.name() == QLatin1String("translation")) {
            ++messages;
            // Has to be read before the element's text, which moves the reader on to the end tag,
            // where there are no attributes.
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            const QString where = context + QStringLiteral(": ") + source;
            // Any type mark counts, since a finished entry in use carries none. The checks form a
            // chain, so each message is listed with its first problem only.
            if (!type.isEmpty())
                problems << type + QStringLiteral(" ") + where;
            else if (translation.isEmpty())
                problems << QStringLiteral("empty ") + where;
            else if (Placeholders(translation) != Placeholders(source))
                problems << QStringLiteral("placeholders differ ") + where;
        }
    }
    // A malformed file also ends the loop, so without this check a catalogue read halfway could
    // pass.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Guards against a catalogue that is well formed but almost empty, in which no problem could
    // be found.
    QVERIFY(messages > 100);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TranslationsTest::LocaleChoosesTheWindowsLanguage_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("chinese");
    QTest::newRow("zh_CN") << QStringList{QStringLiteral("LANG=zh_CN.UTF-8")} << true;
    // A locale that names no language, as C and POSIX do, gives Chinese; a named language without
    // a catalogue, like German below, gives English.
    QTest::newRow("C") << QStringList{QStringLiteral("LANG=C")} << true;
    QTest::newRow("C.UTF-8") << QStringList{QStringLiteral("LANG=C.UTF-8")} << true;
    QTest::newRow("POSIX") << QStringList{QStringLiteral("LC_ALL=POSIX")} << true;
    QTest::newRow("en_US") << QStringList{QStringLiteral("LANG=en_US.UTF-8")} << false;
    QTest::newRow("de_DE, untranslated")
        << QStringList{QStringLiteral("LANG=de_DE.UTF-8")} << false;
    // The order of precedence shows in the cases with two variables: LC_ALL wins over LANG, and
    // VEYKA_LANG wins over LANG in both directions.
    QTest::newRow("LC_ALL over LANG")
        << QStringList{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("LC_ALL=en_US.UTF-8")}
        << false;
    QTest::newRow("VEYKA_LANG=zh")
        << QStringList{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("VEYKA_LANG=zh")} << true;
    QTest::newRow("VEYKA_LANG=en")
        << QStringList{QStringLiteral("LANG=zh_CN.UTF-8"), QStringLiteral("VEYKA_LANG=en")}
        << false;
}

void TranslationsTest::LocaleChoosesTheWindowsLanguage() {
    QFETCH(QStringList, environment);
    QFETCH(bool, chinese);
    SetLanguageEnvironment(environment);
    const UiLanguage language = InterfaceLanguage();
    QCOMPARE(language == UiLanguage::Chinese, chinese);
    // Installed before any widget is built, so the dialogs below are created with their texts
    // already in the chosen language and need not retranslate themselves.
    QVERIFY(InstallTranslations(language));

    // Texts written in English and texts written in Chinese, and Qt's own.
    DownloadDialog dialog;
    QCOMPARE(dialog.windowTitle(), chinese ? Q("文件下载") : Q("File Download"));
    QCOMPARE(dialog.CancelButton()->text(), chinese ? Q("取消") : Q("Cancel"));
    FolderPicker picker({}, {}, QDir::tempPath());
    QCOMPARE(picker.windowTitle(), chinese ? Q("浏览文件夹") : Q("Browse for Folder"));
    QCOMPARE(picker.OkButton()->text(), chinese ? Q("确定") : Q("OK"));
    QCOMPARE(NoticeTexts::Notice(NOTICE_UP_TO_DATE, {}),
             chinese ? Q("当前版本是最新版!") : Q("This is the latest version!"));
    QCOMPARE(NoticeTexts::UpdateQuestion(QStringLiteral("2.13")),
             chinese ? Q("发现新版本：2.13，点击“是”自动进行更新，点击“否”到官网手动下载最新版")
                     : Q("New version 2.13 found. Click \"Yes\" to update automatically, or "
                         "\"No\" to download it from the website"));
    QMessageBox box(QMessageBox::Question, Q("t"), Q("t"), QMessageBox::Yes | QMessageBox::No);
    // Looks for the word inside the label because a button's text may also carry a keyboard
    // mnemonic, as in "&Yes".
    QVERIFY2(box.button(QMessageBox::Yes)->text().contains(chinese ? Q("是") : Q("Yes")),
             qPrintable(box.button(QMessageBox::Yes)->text()));
    QCOMPARE(InterfaceLocale().language(), chinese ? QLocale::Chinese : QLocale::English);
}

void TranslationsTest::TransferFiguresInEitherLanguage() {
    InstallTranslations(UiLanguage::English);
    struct SizeCase {
        uint64_t bytes;
        const char* text;
    };
    // The unit is chosen before rounding: 1048575 is one byte short of a MB, so it stays in KB and
    // rounds up to 1024.0. 1000000 / 1024 is 976.56, shown as 976.6. KB has one decimal and MB
    // two.
    for (const SizeCase& c :
         {SizeCase{0, "0 Bytes"}, SizeCase{1, "1 Byte"}, SizeCase{2, "2 Bytes"},
          SizeCase{1023, "1023 Bytes"}, SizeCase{1024, "1.0 KB"}, SizeCase{1048575, "1024.0 KB"},
          SizeCase{1048576, "1.00 MB"}, SizeCase{1000000, "976.6 KB"}})
        QCOMPARE(TransferTexts::Size(c.bytes), Q(c.text));
    struct TimeCase {
        uint64_t seconds;
        const char* text;
    };
    // Minutes are the largest unit, so an hour reads "60 min". Zero seconds are left out after
    // minutes but shown when they stand alone.
    for (const TimeCase& c : {TimeCase{0, "0 sec"}, TimeCase{59, "59 sec"}, TimeCase{60, "1 min"},
                              TimeCase{61, "1 min 1 sec"}, TimeCase{3600, "60 min"}})
        QCOMPARE(TransferTexts::TimeLeft(c.seconds), Q(c.text));
    struct RateCase {
        double bytesPerMs;
        const char* text;
    };
    // A value of 1.0 is shown as one KB per second, and smaller ones are multiplied by 1024: 0.5
    // gives 512 bytes. 2.5 keeps two decimals, while 12.3 loses them.
    for (const RateCase& c : {RateCase{0.5, "512 Bytes/Sec"}, RateCase{0.0, "0 Bytes/Sec"},
                              RateCase{1.0 / 1024, "1 Byte/Sec"}, RateCase{1.0, "1.00 KB/Sec"},
                              RateCase{2.5, "2.50 KB/Sec"}, RateCase{12.3, "12 KB/Sec"}})
        QCOMPARE(TransferTexts::Rate(c.bytesPerMs), Q(c.text));
    // 193 seconds are 3 * 60 + 13, and 10240 bytes are exactly 10.0 KB.
    const TransferProgress::Update::TimeLeft left{193, 10240, 1000000};
    QCOMPARE(TransferTexts::TimeLeftLine(left), Q("3 min 13 sec (10.0 KB of 976.6 KB copied)"));
    QCOMPARE(TransferTexts::Caption({5, "a.exe"}), Q("5% of a.exe Completed"));

    InstallTranslations(UiLanguage::Chinese);
    QCOMPARE(TransferTexts::TimeLeftLine(left), Q("3 分 13 秒（已复制 10.0 KB / 976.6 KB）"));
    // The Chinese text puts the file name before the percentage, which works because placeholders
    // are numbered and not bound to their order.
    QCOMPARE(TransferTexts::Caption({5, "a.exe"}), Q("a.exe 已完成 5%"));
    QCOMPARE(TransferTexts::Rate(2.5), Q("2.50 KB/秒"));
    QCOMPARE(TransferTexts::Size(1), Q("1 字节"));
}

void TranslationsTest::TransferTextsOfTheCoreAreTranslated() {
    // Each status and failure code of the transfer, worded with its value as the dialog
    // shows it; a text without a place for the value ignores it.
    struct Case {
        TransferTextId id;
        const char* english;
    };
    const Case cases[] = {
        {IDS_CONNECTED, "Connected to host:80"},
        {IDS_RESOLVING_NAME, "Resolving name: host:80"},
        {IDS_RESOLVED_NAME, "Resolved name to host:80"},
        {IDS_CONNECTING, "Connecting to host:80"},
        {IDS_REDIRECTING, "Redirecting to host:80"},
        {IDS_GETTING_FILE_INFO, "Getting file information"},
        {IDS_ERROR_ROOT, "An error occurred while attempting to download the file, Error:host:80"},
        {IDS_ERROR_CONNECT, "An error occurred connecting to the server, Error:host:80"},
        {IDS_ERROR_NO_RESPONSE, "Failed to receive a valid response from the server"},
        {IDS_ERROR_BAD_STATUS, "Failed to receive a valid HTTP response from the server"},
        {IDS_ERROR_TRANSFER, "An error occurred while downloading the file, Error:host:80"},
        {IDS_RETRIEVING_FILE, "Retrieving the file"},
    };
    InstallTranslations(UiLanguage::English);
    for (const Case& c : cases) QCOMPARE(TransferTexts::Message({c.id, "host:80"}), Q(c.english));
    InstallTranslations(UiLanguage::Chinese);
    for (const Case& c : cases) {
        const QString shown = TransferTexts::Message({c.id, "host:80"});
        // A missing translation would fall back to the source text, so a result equal to the
        // English one counts as a failure.
        QVERIFY2(!shown.isEmpty() && shown != Q(c.english), c.english);
        // The value has to appear in the Chinese text exactly when it appears in the English one:
        // "Connecting to" names the host in both, "Retrieving the file" in neither.
        QCOMPARE(shown.contains(QStringLiteral("host:80")),
                 QString::fromUtf8(c.english).contains(QStringLiteral("host:80")));
    }
    QCOMPARE(TransferTexts::Message({IDS_CONNECTING, "127.0.0.1"}), Q("正在连接 127.0.0.1"));
    // An id outside the table is worded as an empty string, not as a number or a placeholder.
    QCOMPARE(TransferTexts::Message({static_cast<TransferTextId>(12345), "x"}), QString());
}

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
