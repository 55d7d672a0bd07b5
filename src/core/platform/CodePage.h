#pragma once

#include <string>

// The system code page is the locale's character set (nl_langinfo(CODESET)); the bare
// C/POSIX locale counts as UTF-8 so that names never turn into question marks. On Windows
// it is always UTF-8: the file functions pass names on as UTF-16.
std::string SystemCharset();

// Converts UTF-8 to `charset` (default: the system code page) in place. Malformed UTF-8
// is replaced, characters the target cannot hold become "?".
void Utf8ToAnsi(std::string& text);
void Utf8ToCharset(std::string& text, const std::string& charset);

// Conversions between the system code page and UTF-32, for rules that work on
// characters rather than bytes (file names).
std::u32string AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::u32string& text);
