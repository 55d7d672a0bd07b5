/*
 * Makes text fit to show on a terminal: Printable replaces characters that could act on it with
 * visible escapes, and FitColumns cuts a line by display width. Both decode to whole characters
 * first and encode again at the end, so neither tests nor cuts split a multibyte character.
 */
#include "TerminalText.h"

#include <cstdio>
#include <cwchar>

#include "platform/CodePage.h"
#include "platform/Console.h"
#include "platform/TextUtil.h"

namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// East Asian wide and fullwidth blocks, for when the locale cannot tell (the C locale
// knows no character above ASCII).
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::string Printable(const std::string& text, bool keepNewlines) {
    std::u32string shown;
    for (char32_t c : AnsiToWide(text)) {
        if (keepNewlines && c == U'\n') {
            shown += c;
        } else if (keepNewlines && c == U'\r') {
            // Dropped rather than escaped, so a CR LF pair becomes one line feed.
            continue;
        } else if (IsControl(c)) {
            // Control characters end at 0x9F, so two hex digits suffice: ESC becomes the four
            // characters \x1b.
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02x", static_cast<unsigned>(c));
            for (const char* p = hex; *p; ++p) shown += static_cast<char32_t>(*p);
        } else if (IsFormatCharacter(c)) {
            char hex[16];
            std::snprintf(hex, sizeof(hex), c > 0xFFFF ? "\\U%08x" : "\\u%04x",
                          static_cast<unsigned>(c));
            for (const char* p = hex; *p; ++p) shown += static_cast<char32_t>(*p);
        } else {
            shown += c;
        }
    }
    return WideToAnsi(shown);
}

int CharacterColumns(char32_t c) {
    const int width = CharacterWidth(c);
    // A negative width means the platform has no answer; zero is a valid one and is kept.
    if (width >= 0) return width;
    return IsWide(c) ? 2 : 1;
}

std::string FitColumns(const std::string& text, int columns) {
    std::u32string kept;
    int used = 0;
    for (char32_t c : AnsiToWide(text)) {
        const int width = CharacterColumns(c);
        // Stops at the first character that does not fit: with 5 columns and characters 2 wide,
        // two are kept and one column stays empty.
        if (used + width > columns) break;
        used += width;
        kept += c;
    }
    return WideToAnsi(kept);
}

int TerminalColumns() {
    const int columns = StderrColumns();
    // Without a known width, 80 columns are assumed.
    return columns > 0 ? columns : 80;
}
