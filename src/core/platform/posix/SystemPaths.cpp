/*
 * Answers path questions for a system whose only separator is the slash.
 */
#include "platform/SystemPaths.h"

#include <unistd.h>

#include <climits>

std::string ExecutablePath() {
    char buf[PATH_MAX];
    // readlink writes no terminator, so n alone gives the length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

bool IsPathSeparator(char c) { return c == '/'; }

size_t RootLength(const std::string& path) { return !path.empty() && path.front() == '/' ? 1 : 0; }

bool IsDeviceName(const std::u32string&) { return false; }
