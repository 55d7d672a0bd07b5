#pragma once

#include <string>

// The integer rule shared by the settings file and the site's "count": optional leading
// blanks, an optional sign, then the leading digits; a text that begins with neither gives
// 0. Values beyond 32 bits are clamped.
int StrToInt(const std::string& text);

// White space (blank, tab, CR, LF, VT, FF) removed at both ends.
std::string Trim(const std::string& text);

std::string ToLowerAscii(std::string text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// Unicode's format characters (general category Cf): bidi controls, zero-width spaces and
// joiners, the byte order mark and their like. They show nothing yet change how the text
// around them reads (a right-to-left override turns "gpj.exe" into what looks like
// "exe.jpg"), so no name or terminal line takes them raw.
bool IsFormatCharacter(char32_t c);
