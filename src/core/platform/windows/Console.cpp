#include "platform/Console.h"

#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "platform/windows/WideText.h"

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

// A pipe's reader going away is seen by the write that fails.
bool StdoutReaderGone() { return false; }

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int StderrColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// Windows knows which characters combine with the one before (no column of their own);
// for the rest, the caller's table decides.
int CharacterWidth(char32_t c) {
    if (c > 0xFFFF) return -1;
    const wchar_t text[1] = {static_cast<wchar_t>(c)};
    WORD type = 0;
    if (GetStringTypeW(CT_CTYPE3, text, 1, &type) && (type & C3_NONSPACING)) return 0;
    return -1;
}

void PrepareConsoleOutput() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf16ToUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}
