#include "platform/CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

// Converting through UTF-32 in two steps keeps apart what a single step would mix up:
// in the first step an error can only mean malformed input, in the second only a
// character the target cannot hold.
const char* Utf32Name() {
    return std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
}

// The converters of this thread, kept open: opening one costs far more than converting a
// name, and every picture's name goes through two. Each starts from its initial state.
class ConverterCache {
public:
    ~ConverterCache() { CloseAll(); }
    // An invalid handle for a charset iconv does not know.
    iconv_t Get(const char* to, const std::string& from) {
        auto key = std::make_pair(std::string(to), from);
        auto found = m_open.find(key);
        if (found == m_open.end()) {
            // Charset names come from the locale and the callers, so there are few; the
            // bound is only against a caller that invents them.
            if (m_open.size() >= kMaxOpen) CloseAll();
            found = m_open.emplace(key, iconv_open(to, from.c_str())).first;
        }
        if (found->second != kInvalid) iconv(found->second, nullptr, nullptr, nullptr, nullptr);
        return found->second;
    }

    static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

private:
    void CloseAll() {
        for (auto& [names, cd] : m_open)
            if (cd != kInvalid) iconv_close(cd);
        m_open.clear();
    }

    static constexpr size_t kMaxOpen = 16;
    std::map<std::pair<std::string, std::string>, iconv_t> m_open;
};

iconv_t Converter(const char* to, const std::string& from) {
    thread_local ConverterCache t_cache;
    return t_cache.Get(to, from);
}

bool IsUtf8Name(const std::string& charset) {
    return strcasecmp(charset.c_str(), "UTF-8") == 0 || strcasecmp(charset.c_str(), "UTF8") == 0;
}

// How many bytes of malformed UTF-8 one replacement character stands for: a lead byte
// together with the continuation bytes that follow it, up to the length it announces,
// so that a cut-off character becomes one replacement character and not several.
size_t MalformedUtf8Length(const unsigned char* p, size_t left) {
    unsigned char lead = p[0];
    size_t want = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        want = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        want = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        want = 4;
    size_t n = 1;
    while (n < want && n < left && (p[n] & 0xC0) == 0x80) ++n;
    return n;
}

// Bytes in `charset` to UTF-32. Bytes that do not form a character become U+FFFD, as
// the platform's own conversion does. Nothing when the charset is unknown.
std::optional<std::u32string> Decode(const std::string& text, const std::string& charset) {
    iconv_t cd = Converter(Utf32Name(), charset);
    if (cd == ConverterCache::kInvalid) return std::nullopt;
    bool utf8 = IsUtf8Name(charset);
    std::u32string out;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char32_t buffer[512];
    while (inLeft > 0) {
        char* o = reinterpret_cast<char*>(buffer);
        size_t oLeft = sizeof(buffer);
        size_t result = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, (sizeof(buffer) - oLeft) / sizeof(char32_t));
        if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) break;
        size_t skip = utf8 ? MalformedUtf8Length(reinterpret_cast<unsigned char*>(in), inLeft) : 1;
        out += U'\uFFFD';
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// UTF-32 to `charset`, one "?" for every character the charset cannot hold. Nothing
// when the charset is unknown.
std::optional<std::string> Encode(const std::u32string& text, const std::string& charset) {
    iconv_t cd = Converter(charset.c_str(), Utf32Name());
    if (cd == ConverterCache::kInvalid) return std::nullopt;
    std::string out;
    char* in = reinterpret_cast<char*>(const_cast<char32_t*>(text.data()));
    size_t inLeft = text.size() * sizeof(char32_t);
    char buffer[2048];
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof(buffer);
        size_t result = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, sizeof(buffer) - oLeft);
        if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) break;
        out += '?';
        size_t skip = inLeft < sizeof(char32_t) ? inLeft : sizeof(char32_t);
        in += skip;
        inLeft -= skip;
    }
    // A stateful charset ends in its initial shift state.
    char* o = buffer;
    size_t oLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, sizeof(buffer) - oLeft);
    return out;
}

}  // namespace

std::string SystemCharset() {
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || !*codeset || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
        std::strcmp(codeset, "C") == 0 || std::strcmp(codeset, "POSIX") == 0)
        return "UTF-8";
    return codeset;
}

void Utf8ToAnsi(std::string& text) { Utf8ToCharset(text, SystemCharset()); }

// An unknown charset leaves the text as it is: the bytes are then at least the name the
// site sent.
void Utf8ToCharset(std::string& text, const std::string& charset) {
    if (text.empty()) return;
    auto wide = Decode(text, "UTF-8");
    if (!wide) return;
    auto converted = Encode(*wide, charset);
    if (converted) text = std::move(*converted);
}

std::u32string AnsiToWide(const std::string& text) {
    auto wide = Decode(text, SystemCharset());
    return wide ? std::move(*wide) : std::u32string();
}

std::string WideToAnsi(const std::u32string& text) {
    auto narrow = Encode(text, SystemCharset());
    return narrow ? std::move(*narrow) : std::string();
}
