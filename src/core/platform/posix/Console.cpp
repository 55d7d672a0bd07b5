#include "platform/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cwchar>

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int StdoutColumns() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
    return 0;
}

int CharacterWidth(char32_t c) { return ::wcwidth(static_cast<wchar_t>(c)); }

void PrepareConsoleOutput() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
