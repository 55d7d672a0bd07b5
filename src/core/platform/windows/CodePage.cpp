#include "platform/CodePage.h"

#include <windows.h>

#include <cctype>
#include <optional>
#include <string>

namespace {

std::string Upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The Windows code page of a charset name as the site and the tests spell it ("GBK",
// "UTF-8", "CP936", "windows-1252"); nothing for a name Windows has no code page for.
std::optional<UINT> CodePageOf(const std::string& charset) {
    const std::string name = Upper(charset);
    struct Alias {
        const char* name;
        UINT page;
    } static const kAliases[] = {
        {"UTF-8", CP_UTF8},    {"UTF8", CP_UTF8},  {"GBK", 936},        {"GB2312", 936},
        {"BIG5", 950},         {"SHIFT_JIS", 932}, {"SJIS", 932},       {"EUC-KR", 949},
        {"ISO-8859-1", 28591}, {"LATIN1", 28591},  {"US-ASCII", 20127}, {"ASCII", 20127},
        {"GB18030", 54936},
    };
    for (const Alias& alias : kAliases)
        if (name == alias.name) return alias.page;
    std::string digits;
    if (name.rfind("CP", 0) == 0)
        digits = name.substr(2);
    else if (name.rfind("WINDOWS-", 0) == 0)
        digits = name.substr(8);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const UINT page = static_cast<UINT>(std::stoul(digits));
    if (!IsValidCodePage(page)) return std::nullopt;
    return page;
}

// Bytes in code page `page` to UTF-32; bytes that form no character become U+FFFD.
std::u32string Decode(const std::string& text, UINT page) {
    std::u32string out;
    if (text.empty()) return out;
    const int length =
        MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return out;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    for (size_t i = 0; i < wide.size(); ++i) {
        const char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            out += 0x10000 + ((c - 0xD800) << 10) + (char32_t{wide[i + 1]} - 0xDC00);
            ++i;
        } else {
            out += (c >= 0xD800 && c <= 0xDFFF) ? U'\uFFFD' : c;
        }
    }
    return out;
}

// UTF-32 to code page `page`, one "?" for every character the code page cannot hold
// (no best-fit look-alikes: a name must not silently turn into another name).
std::string Encode(const std::u32string& text, UINT page) {
    std::string out;
    std::wstring run;
    auto flush = [&] {
        if (run.empty()) return;
        const bool utf8 = page == CP_UTF8;
        const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
        const int length = WideCharToMultiByte(
            page, flags, run.data(), static_cast<int>(run.size()), nullptr, 0, nullptr, nullptr);
        if (length > 0) {
            std::string bytes(static_cast<size_t>(length), '\0');
            WideCharToMultiByte(page, flags, run.data(), static_cast<int>(run.size()), bytes.data(),
                                length, utf8 ? nullptr : "?", nullptr);
            out += bytes;
        }
        run.clear();
    };
    for (char32_t c : text) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            // No character at all: no code page holds it.
            flush();
            out += '?';
        } else if (c >= 0x10000) {
            // One mark for a character outside the code page, not one per UTF-16 half.
            const wchar_t pair[2] = {static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)),
                                     static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
            BOOL missing = FALSE;
            if (page != CP_UTF8 && (WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, pair, 2,
                                                        nullptr, 0, "?", &missing) <= 0 ||
                                    missing)) {
                flush();
                out += '?';
            } else {
                run.append(pair, 2);
            }
        } else {
            run += static_cast<wchar_t>(c);
        }
    }
    flush();
    return out;
}

}  // namespace

// The core keeps its text in UTF-8 and the file functions hand names to Windows as UTF-16,
// so that a name is never narrowed to the ANSI code page of the machine.
std::string SystemCharset() { return "UTF-8"; }

void Utf8ToAnsi(std::string& text) { Utf8ToCharset(text, SystemCharset()); }

// An unknown charset leaves the text as it is: the bytes are then at least the name the
// site sent.
void Utf8ToCharset(std::string& text, const std::string& charset) {
    if (text.empty()) return;
    const auto page = CodePageOf(charset);
    if (!page) return;
    text = Encode(Decode(text, CP_UTF8), *page);
}

std::u32string AnsiToWide(const std::string& text) { return Decode(text, CP_UTF8); }

std::string WideToAnsi(const std::u32string& text) { return Encode(text, CP_UTF8); }
