#include "album/FileNames.h"

#include "platform/CodePage.h"
#include "platform/Guid.h"

namespace {

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f';
}

std::u32string WithoutForbidden(const std::string& text) {
    std::u32string wide = AnsiToWide(text);
    std::u32string kept;
    kept.reserve(wide.size());
    for (char32_t c : wide)
        if (!IsForbiddenNameChar(c)) kept.push_back(c);
    return kept;
}

}  // namespace

bool IsForbiddenNameChar(char32_t c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
        case U'\\':
        case U'/':
        case U':':
        case U'*':
        case U'?':
        case U'"':
        case U'<':
        case U'>':
        case U'|':
            return true;
        default:
            return false;
    }
}

bool HasForbiddenNameChar(const std::string& text) {
    for (char32_t c : AnsiToWide(text))
        if (IsForbiddenNameChar(c)) return true;
    return false;
}

std::string RemoveForbiddenNameChars(const std::string& text) {
    return text.empty() ? std::string() : WideToAnsi(WithoutForbidden(text));
}

std::string MakeFileName(const std::string& text) {
    if (text.empty()) return {};
    std::u32string kept = WithoutForbidden(text);
    while (!kept.empty() && kept.back() == U'.') kept.pop_back();
    size_t end = kept.size();
    while (end > 0 && IsSpace(kept[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && IsSpace(kept[begin])) ++begin;
    kept = kept.substr(begin, end - begin);
    if (kept.find_first_not_of(U'.') == std::u32string::npos) return {};
    return WideToAnsi(kept);
}

int NewGuidName(std::string& text) {
    text = NewGuid();
    return text.empty() ? 1 : 0;
}
