// RunCli on Windows: the program starts through CreateProcessW with its output in files.

#include "support/CliRunner.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "platform/windows/CommandLine.h"
#include "platform/windows/WideText.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

HANDLE OutputFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(Utf8ToUtf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A Windows program writes its lines with CR LF; the tests compare them as Linux writes them.
std::string WithLineFeeds(std::string text) {
    size_t at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
    return text;
}

// The calling process's environment with `changes` ("NAME=value", or "NAME=" to remove one)
// applied, as the block CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT.
std::wstring EnvironmentBlock(const std::vector<std::string>& changes) {
    std::vector<std::wstring> variables;
    auto nameOf = [](const std::wstring& entry) {
        // A leading "=" belongs to the name (the drive variables such as "=C:").
        return entry.substr(0, entry.find(L'=', 1));
    };
    std::vector<std::wstring> wanted;
    for (const std::string& change : changes) wanted.push_back(Utf8ToUtf16(change));
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
            const std::wstring variable = entry;
            const bool replaced = std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) {
                return _wcsicmp(nameOf(w).c_str(), nameOf(variable).c_str()) == 0;
            });
            if (!replaced) variables.push_back(variable);
        }
        FreeEnvironmentStringsW(block);
    }
    for (const std::wstring& change : wanted)
        if (change.find(L'=') + 1 < change.size()) variables.push_back(change);
    std::wstring joined;
    for (const std::wstring& variable : variables) joined += variable + L'\0';
    joined += L'\0';
    return joined;
}

}  // namespace

CliResult RunCli(const std::string& dir, std::vector<std::string> args,
                 const std::function<void(pid_t)>& whileRunning, const std::string& readOnly,
                 const std::vector<std::string>& environment) {
    CliResult r;
    // A read-only folder comes from a mount namespace of Linux.
    if (!readOnly.empty()) {
        r.status = kNoReadOnlyMount;
        return r;
    }
    const std::string exe = dir + "veyka-album.exe";
    if (!fs::exists(exe)) fs::copy_file(std::string(VEYKA_BIN_DIR) + "/veyka-album.exe", exe);
    args.insert(args.begin(), exe);
    std::wstring command = CommandLine(args);
    // Numbered, so that runs at the same time in one folder keep their outputs apart.
    static std::atomic<int> runs{0};
    const std::string number = std::to_string(++runs);
    const std::string outPath = dir + "stdout-" + number + ".txt";
    const std::string errPath = dir + "stderr-" + number + ".txt";
    HANDLE out = OutputFile(outPath), err = OutputFile(errPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring variables = EnvironmentBlock(environment);
    const bool started =
        out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        CreateProcessW(Utf8ToUtf16(exe).c_str(), command.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, variables.data(), nullptr, &startup, &process);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    if (!started) return r;
    if (whileRunning) whileRunning(static_cast<pid_t>(process.dwProcessId));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    r.status = static_cast<int>(code);
    r.out = WithLineFeeds(ReadWholeFile(outPath));
    r.err = WithLineFeeds(ReadWholeFile(errPath));
    return r;
}
