#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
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
    void cleanup();
    void CLocaleGivesChineseButtons();
    void OtherLocaleKeepsItsOwnLanguage();
    void NamesSortByPinyin_data();
    void NamesSortByPinyin();
};

void InterfaceLanguageTest::cleanup() { QLocale::setDefault(QLocale::c()); }

void InterfaceLanguageTest::CLocaleGivesChineseButtons() {
    QLocale::setDefault(QLocale::c());
    QCOMPARE(InterfaceLocale().language(), QLocale::Chinese);
    QVERIFY(InstallQtTranslations());
    QMessageBox box(QMessageBox::Question, Q("标题"), Q("点击“是”…点击“否”"),
                    QMessageBox::Yes | QMessageBox::No);
    QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(Q("是")));
    QVERIFY(box.button(QMessageBox::No)->text().startsWith(Q("否")));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QVERIFY(buttons.button(QDialogButtonBox::Cancel)->text().startsWith(Q("取消")));
}

void InterfaceLanguageTest::OtherLocaleKeepsItsOwnLanguage() {
    // A locale that Qt translates keeps its language.
    QVERIFY(InstallQtTranslations(QLocale(QLocale::German, QLocale::Germany)));
    QMessageBox german(QMessageBox::Question, Q("t"), Q("t"), QMessageBox::Yes | QMessageBox::No);
    QVERIFY(german.button(QMessageBox::Yes)->text().contains(Q("Ja")));
    // One Qt has no translations for falls back to Chinese, as the program's own texts are.
    QVERIFY(InstallQtTranslations(QLocale(QLocale::Zulu, QLocale::SouthAfrica)));
    QMessageBox zulu(QMessageBox::Question, Q("t"), Q("t"), QMessageBox::Yes | QMessageBox::No);
    QVERIFY(zulu.button(QMessageBox::Yes)->text().startsWith(Q("是")));
    QVERIFY(InstallQtTranslations(QLocale::c()));
}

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
    QLocale::setDefault(QLocale::c());
    std::vector<AlbumRow> rows;
    for (const QString& name : names) {
        AlbumRow row;
        row.title = ToAnsi(name);
        rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const AlbumRow& a, const AlbumRow& b) {
        return CompareAlbumRows(a, b, 1, true) < 0;
    });
    QStringList got;
    for (const AlbumRow& row : rows) got << FromAnsi(row.title);
    QCOMPARE(got, sorted);
    // Descending is the exact reverse.
    std::stable_sort(rows.begin(), rows.end(), [](const AlbumRow& a, const AlbumRow& b) {
        return CompareAlbumRows(a, b, 1, false) < 0;
    });
    got.clear();
    for (const AlbumRow& row : rows) got << FromAnsi(row.title);
    std::reverse(sorted.begin(), sorted.end());
    QCOMPARE(got, sorted);
}

QTEST_MAIN(InterfaceLanguageTest)
#include "interface_language_test.moc"
