#pragma once

#include <string>

// A small INI reader/writer with the observable rules of the private-profile calls the
// settings file was made for: missing file or key gives the default; section and key
// names match ignoring case; blanks around names and values are dropped on reading; a write
// creates the file and the section when missing, replaces an existing value in place, adds
// a missing key to the end of its section and keeps every other line as it was.
//
// Every write replaces the whole file atomically (see IniDocument::Save): a crash or a full
// disk leaves the old file, and the write then answers false. A value, key or section that
// holds a line break is refused (false), since it would plant lines of its own in the file.

int ReadIniInt(const std::string& file, const std::string& section, const std::string& key,
               int defaultValue);
// At most 519 bytes come back, as through the 520-byte buffer of the original calls.
std::string ReadIniString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& defaultValue);
bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
bool WriteIniInt(const std::string& file, const std::string& section, const std::string& key,
                 int value);

// The integer rule: optional blanks and sign, then the leading digits; a text that does not
// begin with a number gives 0 (not the default).
int ParseIniInt(const std::string& text);

// The longest text a read hands back.
constexpr size_t kIniMaxValueBytes = 519;
// A read value cut to kIniMaxValueBytes.
std::string CutIniValue(std::string value);
