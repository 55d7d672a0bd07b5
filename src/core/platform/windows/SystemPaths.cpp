#include "platform/SystemPaths.h"

#include <windows.h>

#include <algorithm>
#include <array>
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

// Windows judges only the part before the first dot, without its trailing spaces, and
// ignores case; "COM" and "LPT" take one digit (or a superscript one, two, three).
bool IsDeviceName(const std::u32string& name) {
    std::u32string base = name.substr(0, name.find(U'.'));
    while (!base.empty() && base.back() == U' ') base.pop_back();
    std::string upper;
    for (char32_t c : base) {
        if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
        if (c == U'\u00b9' || c == U'\u00b2' || c == U'\u00b3') c = U'1';
        if (c >= 0x80) return false;
        upper.push_back(static_cast<char>(c));
    }
    static const std::array<const char*, 6> kNames = {"CON", "PRN",    "AUX",
                                                      "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kNames.begin(), kNames.end(), upper) != kNames.end()) return true;
    return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
           std::isdigit(static_cast<unsigned char>(upper[3]));
}
