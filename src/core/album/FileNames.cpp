/*
 * Cleans text into file and folder names, and measures and cuts names to fit path limits.
 * Cleaning, checking and cutting decode the system code page text to whole characters first, so a
 * multi-byte character is never split, and the results are encoded back. Shortening puts a hash of
 * the uncut name after the kept part, so long names with the same beginning still get different
 * results, barring a hash collision. No state is kept between calls.
 */
#include "album/FileNames.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/CodePage.h"
#include "platform/Guid.h"
#include "platform/SystemPaths.h"
#include "platform/TextUtil.h"

namespace {

// Only ASCII white space counts: a wide space such as U+3000 stays in the name.
bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f';
}

std::u32string WithoutForbidden(const std::string& text) {
    std::u32string wide = AnsiToWide(text);
    std::u32string kept;
    kept.reserve(wide.size());
    for (char32_t c : wide)
        if (!IsForbiddenNameChar(c) && !IsFormatCharacter(c)) kept.push_back(c);
    return kept;
}

size_t LegacyCharBytes(char32_t c) { return c < 0x80 ? 1 : 2; }

}  // namespace

// "~" and 32 bits of a hash of the whole name: short, and the same on every run and every
// machine, unlike a GUID.
std::string StableNameSuffix(const std::string& name) {
    unsigned char hash[crypto_generichash_BYTES_MIN];
    // The hash is unkeyed, so the name alone decides it. The output length feeds into the digest:
    // another buffer size would change the suffixes, and folders made earlier would not be found.
    crypto_generichash(hash, sizeof(hash), reinterpret_cast<const unsigned char*>(name.data()),
                       name.size(), nullptr, 0);
    char text[16];
    std::snprintf(text, sizeof(text), "~%02x%02x%02x%02x", hash[0], hash[1], hash[2], hash[3]);
    return text;
}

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
    // Dots behind a space get past the first loop: ".. " is trimmed to "..", which is refused
    // here. An empty rest gives npos too.
    if (kept.find_first_not_of(U'.') == std::u32string::npos) return {};
    // A file under a device's name would be the device: writing a picture to it would
    // print it or wait on the console.
    if (IsDeviceName(kept)) kept.insert(kept.begin(), U'_');
    return WideToAnsi(kept);
}

int NewGuidName(std::string& text) {
    text = NewGuid();
    return text.empty() ? 1 : 0;
}

size_t LegacyPathBytes(const std::string& text) {
    size_t bytes = 0;
    for (char32_t c : AnsiToWide(text)) bytes += LegacyCharBytes(c);
    return bytes;
}

size_t EnginePathBytes(const std::string& path) {
#ifdef _WIN32
    return LegacyPathBytes(path);
#else
    return path.size();
#endif
}

std::string ShortenedToFit(const std::string& name, size_t pathRoom, size_t byteRoom) {
#ifdef _WIN32
    return ShortenedName(name, pathRoom, byteRoom);
#else
    // Both rooms count stored bytes here, so the smaller decides: 40 left in the path and 255 in
    // the component give 40. SIZE_MAX switches the legacy limit off.
    return ShortenedName(name, SIZE_MAX, std::min(pathRoom, byteRoom));
#endif
}

std::string ShortenedName(const std::string& name, size_t legacyRoom, size_t byteRoom) {
    const std::string suffix = StableNameSuffix(name);
    size_t legacy = suffix.size(), bytes = suffix.size();
    std::u32string kept;
    for (char32_t c : AnsiToWide(name)) {
        const size_t stored = WideToAnsi(std::u32string(1, c)).size();
        // The suffix's 9 bytes are counted beforehand. With a legacy room of 12, "a" brings 10 and
        // a non-ASCII character 12, so the next one ends the loop, even if a later one were
        // smaller.
        if (legacy + LegacyCharBytes(c) > legacyRoom || bytes + stored > byteRoom) break;
        kept.push_back(c);
        legacy += LegacyCharBytes(c);
        bytes += stored;
    }
    return WideToAnsi(kept) + suffix;
}
