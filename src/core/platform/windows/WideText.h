#pragma once

#include <string>

// UTF-8 and UTF-16 for the wide-character functions of Windows, which is how every name
// reaches the system there whatever the machine's code page.
std::wstring Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::wstring& text);
