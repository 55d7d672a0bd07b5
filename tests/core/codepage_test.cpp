#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(CodePage, Utf8ToCharsetConvertsPerCharacter) {
    struct Case {
        const char* name;
        std::string input;
        std::string charset;
        std::string expected;
    } cases[] = {
        {"chinese name to GBK", "相册", "GBK", "\xCF\xE0\xB2\xE1"},
        {"ascii stays", "album 12", "GBK", "album 12"},
        {"character outside GBK", "相\U0001F600册", "GBK", "\xCF\xE0?\xB2\xE1"},
        {"each missing character is one mark", "\U0001F600\U0001F601", "GBK", "??"},
        {"cut-off character", "A\xE4\xB8\x42", "GBK", "A?B"},
        {"cut-off character in UTF-8", "A\xE4\xB8\x42", "UTF-8", "A\xEF\xBF\xBD\x42"},
        {"stray bytes", "\xFF\x80x", "UTF-8", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"cut at the end", "\xE7\x9B", "UTF-8", "\xEF\xBF\xBD"},
        {"valid UTF-8 unchanged", "相册 \U0001F600", "UTF-8", "相册 \U0001F600"},
        {"empty", "", "GBK", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.input;
        Utf8ToCharset(text, c.charset);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(CodePage, UnknownCharsetLeavesTheText) {
    std::string text = "相册";
    Utf8ToCharset(text, "NO-SUCH-CHARSET");
    EXPECT_EQ(text, "相册");
}

// The test runs in the bare C locale, whose charset is plain ASCII: it counts as UTF-8,
// so that names keep their characters instead of turning into question marks.
TEST(CodePage, BareLocaleCountsAsUtf8) {
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    EXPECT_EQ(SystemCharset(), "UTF-8");

    std::string text = "相册\xFF";
    Utf8ToAnsi(text);
    EXPECT_EQ(text, "相册\xEF\xBF\xBD");

    EXPECT_EQ(AnsiToWide("相册a"), U"相册a");
    EXPECT_EQ(WideToAnsi(U"相册a"), "相册a");
    EXPECT_EQ(AnsiToWide("a\xFF"), U"a\uFFFD");
    // A lone surrogate is no character; it cannot be written in any charset.
    std::u32string wide = U"a";
    wide += char32_t{0xD800};
    wide += U'b';
    EXPECT_EQ(WideToAnsi(wide), "a?b");
}

TEST(CodePage, UnicodeLocaleIsUtf8) {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    EXPECT_EQ(SystemCharset(), "UTF-8");
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace
