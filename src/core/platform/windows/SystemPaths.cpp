#include "platform/SystemPaths.h"

#include <windows.h>

#include <cctype>

#include "platform/windows/WideText.h"

std::string ExecutablePath() {
    // A long path may not fit the first buffer; the call then fills it to the brim.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
    std::string path = Utf16ToUtf8(buffer);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// A drive and its separator, or a separator alone: the root of the current drive. A
// network path is not a save folder (its doubled separator makes an empty level).
size_t RootLength(const std::string& path) {
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                       path[1] == ':' && IsPathSeparator(path[2]);
    if (drive) return 3;
    return !path.empty() && IsPathSeparator(path.front()) ? 1 : 0;
}
