/*
 * Converts text between UTF-8 and UTF-16 by calling Windows twice: the first call only measures
 * the result, the second fills a string of exactly that length.
 */
#include "platform/windows/WideText.h"

#include <windows.h>

std::wstring Utf8ToUtf16(const std::string& text) {
    if (text.empty()) return {};
    // An explicit length, unlike -1, carries embedded nulls across and keeps a terminator out of
    // the result.
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

std::string Utf16ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}
