#include "platform/ProgramFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/AppDir.h"

extern char** environ;

const char* const kInstallMarkerName = "installed";

namespace {

const char kBaseName[] = "VeykaAlbum";
const char kExportName[] = "迅雷下载地址列表.txt";
// The install step puts the programs into <prefix>/bin/ and the marker here.
const char kMarkerFromBin[] = "../share/veyka-album/";

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string HomeDir(const EnvLookup& env) {
    if (auto home = env("HOME"); home && !home->empty()) return WithSlash(*home);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return WithSlash(pw->pw_dir);
    return "/";
}

// The XDG rule: a relative or empty value is ignored in favour of the default.
std::string XdgDir(const EnvLookup& env, const char* name, const std::string& fallback) {
    auto value = env(name);
    if (value && !value->empty() && value->front() == '/') return WithSlash(*value);
    return fallback;
}

// The output of `xdg-user-dir PICTURES`, run without a shell; empty when it could not run.
std::string AskXdgUserDir() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-user-dir", which = "PICTURES";
    char* argv[] = {program.data(), which.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(fds[0], buf, sizeof(buf));
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    close(fds[0]);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> ProcessEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Decided once: the executable does not move, and a program that changed its mind half
// way would split its settings and history over two places.
const ProgramFiles& DecidedFiles() {
    static const ProgramFiles files = [] {
        const std::string exeDir = AppDir();
        if (!IsInstalledLayout(exeDir)) return PortableFiles(exeDir);
        return InstalledFiles(ProcessEnv, UserPicturesDir(ProcessEnv));
    }();
    return files;
}

}  // namespace

namespace {

// The names inside the folders are the same in both layouts; only the folders differ.
ProgramFiles FilesIn(bool installed, const std::string& config, const std::string& data,
                     const std::string& cache, const std::string& save) {
    ProgramFiles files;
    files.installed = installed;
    files.settingsFile = config + kBaseName + ".cfg";
    files.historyFile = data + kBaseName + ".dwn";
    files.exportFile = data + kExportName;
    files.tmpDir = cache + "tmp/";
    files.cacheDir = cache + "tmp/cache/";
    files.defaultSaveDir = save;
    return files;
}

}  // namespace

ProgramFiles PortableFiles(const std::string& dir) { return FilesIn(false, dir, dir, dir, dir); }

ProgramFiles InstalledFiles(const EnvLookup& env, const std::string& picturesDir) {
    const std::string home = HomeDir(env);
    const std::string own = std::string(kBaseName) + "/";
    return FilesIn(true, XdgDir(env, "XDG_CONFIG_HOME", home + ".config/") + own,
                   XdgDir(env, "XDG_DATA_HOME", home + ".local/share/") + own,
                   XdgDir(env, "XDG_CACHE_HOME", home + ".cache/") + own,
                   WithSlash(picturesDir) + own);
}

std::string UserPicturesDir(const EnvLookup& env) {
    const std::string home = HomeDir(env);
    // "$HOME/Pictures" with a HOME that ends in "/" comes back with a doubled separator.
    const std::string answer =
        WithSlash(std::filesystem::path(AskXdgUserDir()).lexically_normal().string());
    if (!answer.empty() && answer.front() == '/' && answer != home) return answer;
    return home + "Pictures/";
}

bool IsPlacedByInstallStep(const std::string& exeDir) {
    return Exists(exeDir + kMarkerFromBin + kInstallMarkerName);
}

bool IsInstalledLayout(const std::string& exeDir) {
    return IsPlacedByInstallStep(exeDir) && !Exists(exeDir + kBaseName + ".cfg");
}

ProgramFiles CurrentProgramFiles() {
    const std::string overridden = AppDirOverride();
    if (!overridden.empty()) return PortableFiles(overridden);
    return DecidedFiles();
}

bool PrepareFolderOf(const std::string& file) {
    if (!CurrentProgramFiles().installed) return true;
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    return !ec;
}

void PrepareDefaultSaveDir(const std::string& dir) {
    const ProgramFiles files = CurrentProgramFiles();
    if (!files.installed || WithSlash(dir) != files.defaultSaveDir) return;
    std::error_code ec;
    std::filesystem::create_directories(files.defaultSaveDir, ec);
}
