#include "platform/AppDir.h"

#include "platform/SystemPaths.h"

namespace {

// The executable does not move while it runs; read its path once instead of on every
// download, which asks for the program's name as its user agent.
const std::string& CachedExecutablePath() {
    static const std::string path = ExecutablePath();
    return path;
}

}  // namespace

std::string AppDir() {
    std::string exe = CachedExecutablePath();
    auto slash = exe.rfind('/');
    if (slash == std::string::npos) return "./";
    return exe.substr(0, slash + 1);
}

std::string AppName() {
    std::string exe = CachedExecutablePath();
    auto slash = exe.rfind('/');
    std::string base = slash == std::string::npos ? exe : exe.substr(slash + 1);
    auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base.empty() ? std::string("VeykaAlbum") : base;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (IsPathSeparator(dir.back())) return dir + name;
    return dir + "/" + name;
}
