#pragma once

#include <string>

// A small INI reader/writer with the observable rules of the private-profile calls the
// settings file was made for: missing file or key gives the default; section and key
// names match ignoring case; a write creates the file and the section when missing,
// replaces an existing value in place, adds a missing key to the end of its section and
// keeps every other line as it was.

int ReadIniInt(const std::string& file, const std::string& section, const std::string& key,
               int defaultValue);
// At most 519 bytes come back, as through the 520-byte buffer of the original calls.
std::string ReadIniString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& defaultValue);
bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
bool WriteIniInt(const std::string& file, const std::string& section, const std::string& key,
                 int value);

// The integer rule: optional minus, then the leading digits; anything else gives 0.
int ParseIniInt(const std::string& text);
