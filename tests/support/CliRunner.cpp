/*
 * Starts the command-line program as a child process with its own environment and output files,
 * waits for it and returns its exit status and text. RunCli prepares everything in the parent,
 * forks, and reads the output files only after the child has ended. LastLine picks the final
 * message out of such output.
 */
#include "support/CliRunner.h"

// RunCli of Windows is support/windows/CliRunner.cpp.
#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "support/Sandbox.h"

namespace fs = std::filesystem;

CliResult RunCli(const std::string& dir, std::vector<std::string> args,
                 const std::function<void(pid_t)>& whileRunning, const std::string& readOnly,
                 const std::vector<std::string>& environment) {
    // Plain concatenation, so `dir` must end with a slash.
    const std::string exe = dir + "veyka-album";
    if (!fs::exists(exe)) fs::copy_file(std::string(VEYKA_BIN_DIR) + "/veyka-album", exe);
    args.insert(args.begin(), exe);
    // The pointers lead into the strings of `args`, which must not change from here on.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Made before the fork: the child of a process with threads may not allocate.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string variable = *e;
        const std::string name = variable.substr(0, variable.find('='));
        // An inherited variable named in `environment` is dropped, so that no name appears twice.
        const bool replaced = std::any_of(
            environment.begin(), environment.end(),
            [&](const std::string& entry) { return entry.substr(0, entry.find('=')) == name; });
        if (!replaced) variables.push_back(variable);
    }
    // "VEYKA_LANG=en" has 10 + 1 < 13 and is added; "VEYKA_LANG=" has 11 < 11, so the variable
    // stays removed.
    for (const std::string& entry : environment)
        if (entry.find('=') + 1 < entry.size()) variables.push_back(entry);
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    // Numbered, so that runs at the same time in one folder keep their outputs apart.
    static std::atomic<int> runs{0};
    const std::string number = std::to_string(++runs);
    const std::string outPath = dir + "stdout-" + number + ".txt";
    const std::string errPath = dir + "stderr-" + number + ".txt";
    CliResult r;
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stream buffers copied from the parent.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        // The order matters: own namespace, mounts made private so nothing spreads back, the
        // folder bound onto itself, and then the remount, because a first bind ignores the
        // read-only flag.
        if (!readOnly.empty()) {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(readOnly.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                      nullptr) != 0)
                _exit(kNoReadOnlyMount);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Runs before waitpid, so the pid still belongs to the child.
    if (whileRunning) whileRunning(pid);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = ReadWholeFile(outPath);
    r.err = ReadWholeFile(errPath);
    return r;
}
#endif

// "a\nb\n\n" gives "b", and text of newlines alone gives an empty string.
std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    auto nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}
