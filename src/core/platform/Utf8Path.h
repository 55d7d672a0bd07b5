#pragma once

#include <filesystem>
#include <string>

// The core's paths are UTF-8 text. std::filesystem reads a plain narrow string in the
// system's narrow encoding, which on Windows is the ANSI code page: these two keep UTF-8
// on both sides on every system.
inline std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(reinterpret_cast<const char8_t*>(text.c_str()));
}

inline std::string Utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
