#include "app/CommandLine.h"

#include <QFile>
#include <filesystem>
#include <system_error>
#include <thread>

void DeleteWhenFree(const std::string& path, std::chrono::milliseconds interval) {
    const std::filesystem::path target(path);
    for (;;) {
        std::error_code ec;
        if (std::filesystem::remove(target, ec) && !ec) return;
        std::error_code existsError;
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, existsError))) return;
        std::this_thread::sleep_for(interval);
    }
}

bool StartCleanupFromCommandLine(const QStringList& arguments) {
    if (arguments.size() < 3) return false;
    if (arguments.at(1).compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0) return false;
    // The thread owns its copy of the path, in the file system's own encoding.
    std::string path = QFile::encodeName(arguments.at(2)).toStdString();
    // Not waited for: the clean-up ends with the file or with the process.
    std::thread([path] { DeleteWhenFree(path); }).detach();
    return true;
}
