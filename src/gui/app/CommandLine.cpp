#include "app/CommandLine.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "site/SiteHosts.h"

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
    QString host;
    bool given = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QStringLiteral("--site") && i + 1 < arguments.size()) {
            host = arguments.at(++i);
            given = true;
        } else if (arg.startsWith(QStringLiteral("--site="))) {
            host = arg.mid(7);
            given = true;
        }
    }
    if (!given) return false;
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
