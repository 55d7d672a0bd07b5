/*
 * Checks the conversion between QString and the system code page: text must survive ToAnsi
 * followed by FromAnsi, and CutToAnsiBytes must shorten text to a byte limit without splitting a
 * character.
 */
#include <QtTest>

#include "app/AnsiText.h"
#include "platform/CodePage.h"

class AnsiTextTest : public QObject {
    Q_OBJECT
private slots:
    void RoundTrip();
    void CutKeepsWholeCharacters_data();
    void CutKeepsWholeCharacters();
};

void AnsiTextTest::RoundTrip() {
    const QString text = QStringLiteral("Veyka相册批量下载器 v2.12 – ü");
    QCOMPARE(FromAnsi(ToAnsi(text)), text);
}

void AnsiTextTest::CutKeepsWholeCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("expected");
    // The code page here is UTF-8: a Chinese character takes three bytes.
    QTest::newRow("fits") << QStringLiteral("已最小化") << 12 << QStringLiteral("已最小化");
    QTest::newRow("cut between characters")
        << QStringLiteral("已最小化") << 9 << QStringLiteral("已最小");
    // Three characters fill 9 bytes; the tenth would hold only the first byte of the fourth, so
    // that character is dropped whole.
    QTest::newRow("cut inside a character")
        << QStringLiteral("已最小化") << 10 << QStringLiteral("已最小");
    // The letters take 2 bytes and leave 2, one short of what the next character needs.
    QTest::newRow("mixed") << QStringLiteral("ab相册") << 4 << QStringLiteral("ab");
    QTest::newRow("nothing fits") << QStringLiteral("相") << 2 << QString();
}

void AnsiTextTest::CutKeepsWholeCharacters() {
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, expected);
    // Skipped under another charset, where the same characters may take a different number of
    // bytes.
    if (SystemCharset() != "UTF-8") QSKIP("the byte counts are those of UTF-8");
    QCOMPARE(CutToAnsiBytes(text, static_cast<size_t>(maxBytes)), expected);
}

QTEST_MAIN(AnsiTextTest)
#include "ansi_text_test.moc"
