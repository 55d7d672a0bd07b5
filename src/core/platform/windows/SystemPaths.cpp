#include "platform/SystemPaths.h"

#include <windows.h>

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
