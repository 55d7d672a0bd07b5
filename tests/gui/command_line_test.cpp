#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/CommandLine.h"

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void DeleteArgumentStartsCleanup_data();
    void DeleteArgumentStartsCleanup();
    void DeleteWhenFreeEndsForMissingFile();
};

void CommandLineTest::DeleteArgumentStartsCleanup_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("started");
    const QString target = QStringLiteral("@TARGET@");
    QTest::newRow("delete and a path") << QStringList{"VeykaAlbum", "delete", target} << true;
    QTest::newRow("in capitals") << QStringList{"VeykaAlbum", "DELETE", target} << true;
    QTest::newRow("more arguments") << QStringList{"VeykaAlbum", "Delete", target, "x"} << true;
    QTest::newRow("delete alone") << QStringList{"VeykaAlbum", "delete"} << false;
    QTest::newRow("another word") << QStringList{"VeykaAlbum", "remove", target} << false;
    QTest::newRow("path first") << QStringList{"VeykaAlbum", target, "delete"} << false;
}

void CommandLineTest::DeleteArgumentStartsCleanup() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, started);
    QTemporaryDir dir;
    // A name the old code page could not spell is deleted as well.
    const QString path = dir.filePath(QStringLiteral("旧版 本ü.exe"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    arguments.replaceInStrings(QStringLiteral("@TARGET@"), path);
    CommandLineCleanup cleanup;
    QCOMPARE(cleanup.Start(arguments), started);
    if (started) {
        QTRY_VERIFY(!QFile::exists(path));
    } else {
        QTest::qWait(50);
        QVERIFY(QFile::exists(path));
    }
}

void CommandLineTest::DeleteWhenFreeEndsForMissingFile() {
    QTemporaryDir dir;
    const std::string missing = dir.filePath(QStringLiteral("gone.exe")).toStdString();
    std::atomic<bool> ended{false};
    // With an hour between attempts, only ending after the first attempt lets it finish.
    std::thread cleanup([&] {
        DeleteWhenFree(missing, std::chrono::hours(1));
        ended = true;
    });
    QTRY_VERIFY(ended);
    cleanup.join();
}

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
