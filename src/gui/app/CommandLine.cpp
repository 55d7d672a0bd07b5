#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "site/SiteHosts.h"

namespace {

// The program's one description of its command line: what --help prints is what the
// start-up and --site read.
struct ProgramOptions {
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption site{
        QStringLiteral("site"),
        QCoreApplication::translate("CommandLine",
                                    "把相册网站、更新检查和官网等所有外部服务指向同一个主机，"
                                    "只用于本次运行。"),
        QStringLiteral("HOST[:PORT]")};

    ProgramOptions() : help(parser.addHelpOption()), version(parser.addVersionOption()) {
        // Single-dash words are Qt's own options (-reverse, -stylesheet): read as compacted
        // letters they would spell -v or -h.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QCoreApplication::translate(
            "CommandLine", "Veyka相册批量下载器：批量下载Veyka用户的相册。"));
        parser.addOption(site);
        parser.addPositionalArgument(
            QStringLiteral("delete"),
            QCoreApplication::translate("CommandLine",
                                        "delete PATH：更新后的新版本启动时删除旧版本的程序文件。"),
            QStringLiteral("[delete PATH]"));
    }

    // Unknown options and missing values are no error: the start-up ignored every
    // command line it did not understand, and Qt takes its own options later.
    void Parse(const QStringList& arguments) { parser.parse(arguments); }
};

}  // namespace

StartAction ReadStartAction(const QStringList& arguments) {
    ProgramOptions options;
    options.Parse(arguments);
    if (options.parser.isSet(options.help)) return StartAction::Help;
    if (options.parser.isSet(options.version)) return StartAction::Version;
    return StartAction::Run;
}

QString StartActionText(StartAction action) {
    ProgramOptions options;
    switch (action) {
        case StartAction::Help:
            return options.parser.helpText();
        case StartAction::Version:
            return QCoreApplication::applicationName() + QLatin1Char(' ') +
                   QCoreApplication::applicationVersion() + QLatin1Char('\n');
        case StartAction::Run:
            break;
    }
    return {};
}

void DeleteWhenFree(const std::string& path, std::chrono::milliseconds interval,
                    const std::atomic<bool>* stop) {
    const std::filesystem::path target(path);
    constexpr auto kStep = std::chrono::milliseconds(50);
    for (;;) {
        std::error_code ec;
        if (std::filesystem::remove(target, ec) && !ec) return;
        std::error_code existsError;
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, existsError))) return;
        // In short steps, so that a stop is taken within one of them.
        for (auto waited = std::chrono::milliseconds(0); waited < interval; waited += kStep) {
            if (stop && *stop) return;
            std::this_thread::sleep_for(std::min(kStep, interval - waited));
        }
    }
}

CommandLineCleanup::~CommandLineCleanup() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

bool CommandLineCleanup::Start(const QStringList& arguments) {
    if (m_thread.joinable()) return false;
    if (arguments.size() < 3) return false;
    if (arguments.at(1).compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0) return false;
    // The thread owns its copy of the path, in the file system's own encoding.
    std::string path = QFile::encodeName(arguments.at(2)).toStdString();
    m_thread =
        std::thread([this, path] { DeleteWhenFree(path, std::chrono::seconds(1), &m_stop); });
    return true;
}

bool ApplySiteFromCommandLine(const QStringList& arguments, HostsStore& hosts) {
    ProgramOptions options;
    options.Parse(arguments);
    // The last one given counts; "--site" with nothing after it has no host.
    const QStringList given = options.parser.values(options.site);
    if (given.isEmpty()) return false;
    const QString host = given.constLast();
    // Only a host with an optional port: the text becomes part of every request address,
    // so nothing may change the path, query or user part of it.
    static const QString kRefused = QStringLiteral("/?#@\\ \t\r\n");
    bool valid = !host.isEmpty();
    for (QChar c : host)
        if (kRefused.contains(c) || c.unicode() < 0x20) valid = false;
    if (!valid) {
        std::fprintf(stderr, "--site takes HOST[:PORT], not '%s'\n",
                     host.toLocal8Bit().constData());
        return false;
    }
    const std::string text = host.toStdString();
    SiteHosts site = hosts.Current();
    site.albumSite = text;
    site.update = text;
    site.publisher = text;
    site.recommend = text;
    site.portalUrl = "http://" + text + "/";
    hosts.Set(site);
    return true;
}
