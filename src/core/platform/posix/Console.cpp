/*
 * Answers questions about the standard streams and the terminal through POSIX calls.
 */
#include "platform/Console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cwchar>

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool StdoutReaderGone() {
    // The writing end of a pipe without a reader polls as an error.
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    // The zero timeout makes this a momentary look that does not wait for the pipe to drain.
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int StderrColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
    return 0;
}

// Follows the process's locale; -1 marks a character that is not printable.
int CharacterWidth(char32_t c) { return ::wcwidth(static_cast<wchar_t>(c)); }

void PrepareConsoleOutput() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
