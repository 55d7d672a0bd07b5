/*
 * Checks that album rows sort by title in the order of a Chinese reader, ascending and descending.
 * The interface language is set once through the environment, while the default locale is forced
 * to C, so the order has to come from the interface language. Each data row gives titles in mixed
 * order and the order expected; the test turns them into rows, sorts them with the program's
 * comparison and reads the titles back.
 */
#include <QtTest>
#include <algorithm>
#include <vector>

#include "album/AlbumRow.h"
#include "app/AnsiText.h"
#include "app/InterfaceLanguage.h"

namespace {
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

class InterfaceLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void NamesSortByPinyin_data();
    void NamesSortByPinyin();
};

// Names sort as a Chinese reader expects them in a Chinese interface, whatever locale runs
// the test.
void InterfaceLanguageTest::initTestCase() { qputenv("VEYKA_LANG", "zh"); }

void InterfaceLanguageTest::cleanup() { QLocale::setDefault(QLocale::c()); }

void InterfaceLanguageTest::NamesSortByPinyin_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // In code order 家 (U+5BB6) comes before 旅 (U+65C5) and 春 (U+6625); by pinyin chun,
    // jia, lü.
    QTest::newRow("three albums") << QStringList{Q("旅行"), Q("家人"), Q("春游")}
                                  << QStringList{Q("春游"), Q("家人"), Q("旅行")};
    QTest::newRow("names") << QStringList{Q("张三"), Q("王五"), Q("阿明"), Q("李四"), Q("赵六")}
                           << QStringList{Q("阿明"), Q("李四"), Q("王五"), Q("张三"), Q("赵六")};
    QTest::newRow("latin case") << QStringList{Q("beta"), Q("Alpha"), Q("alpha2"), Q("BETA2")}
                                << QStringList{Q("Alpha"), Q("alpha2"), Q("beta"), Q("BETA2")};
}

void InterfaceLanguageTest::NamesSortByPinyin() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    // The C locale has no pinyin order, so a comparison that relied on the default locale would
    // fail here.
    QLocale::setDefault(QLocale::c());
    std::vector<AlbumRow> rows;
    for (const QString& name : names) {
        AlbumRow row;
        row.title = ToAnsi(name);
        rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const AlbumRow& a, const AlbumRow& b) {
        // Only the title is filled in, so nothing else in the rows can decide the order.
        return CompareAlbumRows(a, b, 1, true) < 0;
    });
    QStringList got;
    for (const AlbumRow& row : rows) got << FromAnsi(row.title);
    QCOMPARE(got, sorted);
    // Descending is the exact reverse.
    std::stable_sort(rows.begin(), rows.end(), [](const AlbumRow& a, const AlbumRow& b) {
        // A stable sort keeps equal rows in place, so the result is the exact reverse only because
        // no two names in a data row compare equal.
        return CompareAlbumRows(a, b, 1, false) < 0;
    });
    got.clear();
    for (const AlbumRow& row : rows) got << FromAnsi(row.title);
    std::reverse(sorted.begin(), sorted.end());
    QCOMPARE(got, sorted);
}

QTEST_MAIN(InterfaceLanguageTest)
#include "interface_language_test.moc"
