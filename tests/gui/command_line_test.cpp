/*
 * Checks how the program reads its arguments and prepares its process at start: deleting an old
 * program file on command, choosing between a normal run, help and version, switching off the web
 * sandbox for root, and naming its desktop entry. Four of the tests take their rows from the
 * matching _data slot, which Qt Test runs first and whose columns QFETCH reads by name. The help
 * and version test launches the built program as a child process; the others call the functions
 * inside this process, so the sandbox test has to put back the variable it changes.
 */
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/Application.h"
#include "app/CommandLine.h"

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void DeleteArgumentStartsCleanup_data();
    void DeleteArgumentStartsCleanup();
    void DeleteWhenFreeEndsForMissingFile();
    void StartActions_data();
    void StartActions();
    void HelpAndVersionNeedNoDisplay_data();
    void HelpAndVersionNeedNoDisplay();
    void SandboxOffOnlyForRoot_data();
    void SandboxOffOnlyForRoot();
    void DesktopFileNameIsTheInstalledEntry();
};

void CommandLineTest::DeleteArgumentStartsCleanup_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("started");
    // The rows are built before the test has made its temporary directory, so they carry a marker
    // that the test swaps for the real path.
    const QString target = QStringLiteral("@TARGET@");
    QTest::newRow("delete and a path") << QStringList{"VeykaAlbum", "delete", target} << true;
    QTest::newRow("in capitals") << QStringList{"VeykaAlbum", "DELETE", target} << true;
    // Mixed case with a surplus argument: neither stops the command.
    QTest::newRow("more arguments") << QStringList{"VeykaAlbum", "Delete", target, "x"} << true;
    QTest::newRow("delete alone") << QStringList{"VeykaAlbum", "delete"} << false;
    QTest::newRow("another word") << QStringList{"VeykaAlbum", "remove", target} << false;
    // The command counts only directly after the program name: here the path sits at index 1 and
    // "delete" at index 2, so nothing starts.
    QTest::newRow("path first") << QStringList{"VeykaAlbum", target, "delete"} << false;
}

void CommandLineTest::DeleteArgumentStartsCleanup() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, started);
    QTemporaryDir dir;
    // A name the old code page could not spell is deleted as well.
    const QString path = dir.filePath(QStringLiteral("旧版 本ü.exe"));
    {
        // The inner scope closes the file before the cleanup begins, so no handle of this test is
        // open on it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // Only elements that hold the marker change. The "delete alone" row has none, so its file
    // exists without being named to the cleanup.
    arguments.replaceInStrings(QStringLiteral("@TARGET@"), path);
    CommandLineCleanup cleanup;
    QCOMPARE(cleanup.Start(arguments), started);
    if (started) {
        // The file may vanish after Start has returned, so this polls, by default for up to five
        // seconds.
        QTRY_VERIFY(!QFile::exists(path));
    } else {
        // That nothing happens cannot be waited for; the pause gives a wrongly started deletion
        // time to show itself.
        QTest::qWait(50);
        QVERIFY(QFile::exists(path));
    }
}

void CommandLineTest::DeleteWhenFreeEndsForMissingFile() {
    QTemporaryDir dir;
    const std::string missing = dir.filePath(QStringLiteral("gone.exe")).toStdString();
    // Written by the worker thread and read by the polling test thread, hence atomic.
    std::atomic<bool> ended{false};
    // With an hour between attempts, only ending after the first attempt lets it finish.
    std::thread cleanup([&] {
        DeleteWhenFree(missing, std::chrono::hours(1));
        ended = true;
    });
    // The default limit of five seconds is far below the hour between attempts, so a second
    // attempt could not end in time to pass.
    QTRY_VERIFY(ended);
    cleanup.join();
}

void CommandLineTest::StartActions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    const QString p = QStringLiteral("VeykaAlbum");
    // The enum values travel as int, so the column needs no metatype of its own for them.
    const int run = int(StartAction::Run), help = int(StartAction::Help),
              version = int(StartAction::Version);
    QTest::newRow("nothing") << QStringList{p} << run;
    QTest::newRow("--help") << QStringList{p, "--help"} << help;
    QTest::newRow("-h") << QStringList{p, "-h"} << help;
    QTest::newRow("--version") << QStringList{p, "--version"} << version;
    QTest::newRow("-v") << QStringList{p, "-v"} << version;
    // The host is taken as the value of --site and reading goes on after it, so the --help at
    // index 3 still counts.
    QTest::newRow("help after --site") << QStringList{p, "--site", "127.0.0.1:1", "--help"} << help;
    QTest::newRow("--site") << QStringList{p, "--site", "127.0.0.1:8080"} << run;
    QTest::newRow("--site=") << QStringList{p, "--site=demo.example"} << run;
    // A host named like an option is the option's value, not the option.
    QTest::newRow("--site --help") << QStringList{p, "--site", "--help"} << run;
    QTest::newRow("clean-up command") << QStringList{p, "delete", "/tmp/old"} << run;
    // Qt's own options are not compacted letters: -reverse holds a v, -stylesheet an h.
    QTest::newRow("-reverse") << QStringList{p, "-reverse"} << run;
    QTest::newRow("-stylesheet") << QStringList{p, "-stylesheet", "x.qss"} << run;
    QTest::newRow("-platform") << QStringList{p, "-platform", "offscreen"} << run;
    // An unknown option does not stop the start and does not bring up the help.
    QTest::newRow("unknown option") << QStringList{p, "--nonsense"} << run;
}

void CommandLineTest::StartActions() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QCOMPARE(int(ReadStartAction(arguments)), action);
}

void CommandLineTest::HelpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("expected");
    const QStringList english{"Usage:",      "--help",
                              "--version",   "--site <HOST[:PORT]>",
                              "delete PATH", "Point every outside service"};
    const QStringList chinese{"--help", "--version", "--site <HOST[:PORT]>", "delete PATH",
                              "所有外部服务指向同一个主机"};
    QTest::newRow("--help, English") << "--help"
                                     << "en" << english;
    QTest::newRow("-h, Chinese") << "-h"
                                 << "zh" << chinese;
    QTest::newRow("--version") << "--version"
                               << "en" << QStringList{"VeykaAlbum 2.12\n"};
    QTest::newRow("-v") << "-v"
                        << "zh" << QStringList{"VeykaAlbum 2.12\n"};
}

// The program itself, with no display of any kind: it prints and ends with 0 without
// trying to open a window.
void CommandLineTest::HelpAndVersionNeedNoDisplay() {
    QFETCH(QString, option);
    QFETCH(QString, language);
    QFETCH(QStringList, expected);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the session's display or a platform such as offscreen, and
    // an attempt to open a window could succeed unnoticed.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("VEYKA_LANG"), language);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VEYKA_BIN_DIR "/VeykaAlbum"), {option});
    // This is also false when the program could not be started at all, not just when the minute
    // runs out.
    QVERIFY(program.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(err));
    for (const QString& part : expected) QVERIFY2(out.contains(part), qPrintable(out));
    if (option.startsWith(QStringLiteral("-v"))) QCOMPARE(out, expected.constFirst());
}

void CommandLineTest::SandboxOffOnlyForRoot_data() {
    QTest::addColumn<bool>("root");
    QTest::addColumn<QByteArray>("before");  // "-" for unset
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("said");
    QTest::newRow("root, unset") << true << QByteArray("-") << QByteArray("1") << true;
    QTest::newRow("root, set by the user") << true << QByteArray("0") << QByteArray("0") << false;
    // Set but empty still counts as set: the value stays empty and no message comes back. The "-"
    // marker exists to keep this case apart from unset.
    QTest::newRow("root, set empty") << true << QByteArray("") << QByteArray("") << false;
    QTest::newRow("not root") << false << QByteArray("-") << QByteArray("-") << false;
}

void CommandLineTest::SandboxOffOnlyForRoot() {
    QFETCH(bool, root);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, said);
    const char* name = "QTWEBENGINE_DISABLE_SANDBOX";
    // qgetenv returns an empty array both for an unset and for an empty variable, so whether it
    // was set is remembered separately.
    const bool wasSet = qEnvironmentVariableIsSet(name);
    const QByteArray was = qgetenv(name);
    if (before == "-")
        qunsetenv(name);
    else
        qputenv(name, before);
    const QString why = TurnOffWebSandboxForRoot(root);
    const QByteArray now = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray("-");
    // Restored before the comparisons: a failing QCOMPARE returns from the function at once and
    // would leave the changed value to later rows.
    if (wasSet)
        qputenv(name, was);
    else
        qunsetenv(name);
    QCOMPARE(now, after);
    // The returned text is the explanation for the user; empty means that the variable was left
    // alone.
    QCOMPARE(!why.isEmpty(), said);
    if (said) {
        QVERIFY(why.contains(QStringLiteral("root")));
        QVERIFY(!why.contains(QLatin1Char('\n')));
    }
}

// On Wayland the desktop matches a window with its menu entry by this name: it must be
// the entry the install step puts into share/applications.
void CommandLineTest::DesktopFileNameIsTheInstalledEntry() {
    SetApplicationIdentity();
    QCOMPARE(QGuiApplication::desktopFileName(), DesktopFileName());
    // The name goes without its suffix, which the lines below add to find the file.
    QVERIFY(!DesktopFileName().endsWith(QStringLiteral(".desktop")));
    const QString entry = QStringLiteral(VEYKA_SOURCE_DIR "/packaging/") + DesktopFileName() +
                          QStringLiteral(".desktop");
    QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The leading line break ties the match to the start of a line, so a "TryExec=VeykaAlbum"
    // entry would not satisfy it.
    QVERIFY(file.readAll().contains("\nExec=VeykaAlbum"));
}

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
