#include "album/FileNames.h"

#include <uuid/uuid.h>

#include "platform/CodePage.h"

namespace {

bool IsRemoved(char32_t c) {
    switch (c) {
        case U'\r':
        case U'\n':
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

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f';
}

}  // namespace

std::string MakeFileName(const std::string& text) {
    if (text.empty()) return {};
    // Work on characters, so that no byte of a multi-byte character is taken for one of
    // the removed characters.
    std::u32string wide = AnsiToWide(text);
    std::u32string kept;
    kept.reserve(wide.size());
    for (char32_t c : wide)
        if (!IsRemoved(c)) kept.push_back(c);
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
    text.clear();
    uuid_t id;
    // Random, not time-based: names must not collide across runs or machines.
    uuid_generate_random(id);
    if (uuid_is_null(id)) return 1;
    char buf[37];
    uuid_unparse_lower(id, buf);
    text.assign(buf, 36);
    return 0;
}
