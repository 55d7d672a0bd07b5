/*
 * Finds the user's config, data, cache and pictures folders through an environment lookup the
 * caller passes in, with the home folder as the base of the defaults. Folders come back with a
 * trailing slash, so a name can be appended directly. The pictures folder is asked of a child
 * program, which gets the environment of this process and not the caller's lookup.
 */
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace {

// An empty path stays empty instead of becoming the root, which lets UserPicturesDir tell that
// there was no answer.
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string HomeDir(const EnvLookup& env) {
    // An empty HOME counts as unset, and the password database is asked next.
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
    // Both pipe ends close in the child at exec; only the copy made on its stdout stays open.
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
    // The write end must be closed here before reading: while this process held it, read would
    // never report the end of the output.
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
        // Waiting also reaps the child, and a signal that interrupts the wait only repeats it.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    close(fds[0]);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

UserFolders InstalledUserFolders(const EnvLookup& env) {
    const std::string home = HomeDir(env);
    return {XdgDir(env, "XDG_CONFIG_HOME", home + ".config/"),
            XdgDir(env, "XDG_DATA_HOME", home + ".local/share/"),
            XdgDir(env, "XDG_CACHE_HOME", home + ".cache/")};
}

std::string UserPicturesDir(const EnvLookup& env) {
    const std::string home = HomeDir(env);
    // "$HOME/Pictures" with a HOME that ends in "/" comes back with a doubled separator.
    const std::string answer =
        WithSlash(std::filesystem::path(AskXdgUserDir()).lexically_normal().string());
    // The tool names the home folder itself when no pictures folder is configured, so "/home/a/"
    // leads to "/home/a/Pictures/".
    if (!answer.empty() && answer.front() == '/' && answer != home) return answer;
    return home + "Pictures/";
}

std::optional<std::string> ProcessEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}
