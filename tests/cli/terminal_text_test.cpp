/*
 * Table-driven checks of the command line's text output and option parsing. Rows pair an input
 * with its expected result, and a loop runs each row through Printable, FitColumns or
 * ParseCliOptions, so a new case is usually one more row. The option tests build an argv from
 * strings that stay alive during the call, and expect a refused command line to return false, with
 * the reason checked as a substring where the wording matters.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "CliOptions.h"
#include "TerminalText.h"

// Two inputs depend on how C++ reads literals. The NUL case passes its length, 5, because
// construction from a bare literal would stop at the zero byte. The C1 case is split in two, since
// the digits of "31m" would otherwise be read as part of the \x9b escape.
TEST(TerminalTextTest, ControlCharactersBecomeVisible) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain 春游", "plain 春游"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"\x1b[2J", "\\x1b[2J"},
        {"a\tb\r\nc", "a\\x09b\\x0d\\x0ac"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "31m",
         "csi\\x9b31m"},  // the one-character CSI of the C1 set
        // Format characters that would turn the text around or hide in it.
        {"\u202egpj.exe", "\\u202egpj.exe"},
        {"a\u200bb\u200dc\ufeff", "a\\u200bb\\u200dc\\ufeff"},
        {"tag\U000e0041", "tag\\U000e0041"},
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.in), c.out) << c.in;
    // With the second argument true a line feed survives and the carriage return before it is
    // dropped, while ESC is still spelled out.
    EXPECT_EQ(Printable("two\r\nlines\x1b", true), "two\nlines\\x1b");
}

TEST(TerminalTextTest, LinesAreCutToTheColumns) {
    // setlocale acts on the whole process, so tests that run later in it see this locale too.
    std::setlocale(LC_ALL, "C.UTF-8");
    struct Case {
        std::string in;
        int columns;
        std::string out;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 10, "abc"},
        {"春游2010", 4, "春游"},
        {"春游2010", 3, "春"},  // half a wide character does not fit
        {"a春", 2, "a"},
        {"ｆｕｌｌ", 5, "ｆｕ"},          // fullwidth forms
        {"e\xcc\x81x", 2, "e\xcc\x81x"},  // a combining accent takes no column
        {"abc", 0, ""},
    };
    // At 3 columns "春游2010" gives "春": the first character takes 2, the second would reach 4, so
    // one column stays unused.
    for (const Case& c : cases) EXPECT_EQ(FitColumns(c.in, c.columns), c.out) << c.in;
    EXPECT_EQ(CharacterColumns(U'中'), 2);
    EXPECT_EQ(CharacterColumns(U'a'), 1);
}

// An IPv6 address needs brackets, as its own colons would be confused with the one before the
// port; ports 0 and 99999 are refused, 65535 is accepted.
TEST(CliOptionsTest, SiteIsAHostAndAPortInRange) {
    const struct {
        const char* site;
        bool ok;
    } cases[] = {
        {"127.0.0.1:8080", true},
        {"album.example", true},
        {"[::1]:8080", true},
        {"[::1]", true},
        {"site-1.example:65535", true},
        {"::1:8080", false},
        {"127.0.0.1:99999", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:", false},
        {":80", false},
        {"a.example:8x", false},
        {"a/b", false},
        {"user@host", false},
        {"[::1]x", false},
        {"", false},
        {"[]:80", false},
    };
    for (const auto& c : cases) {
        std::string site = c.site;
        std::vector<std::string> args = {"veyka-album", "--site", site, "member"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        CliOptions options;
        std::string error;
        EXPECT_EQ(ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options, error), c.ok)
            << c.site << ": " << error;
    }
}

TEST(CliOptionsTest, AccountsExportAndAlbumListForm) {
    // The program name goes in before the pointers are taken, because inserting moves the strings.
    auto parse = [](std::vector<std::string> args, CliOptions& options, std::string& error) {
        args.insert(args.begin(), "veyka-album");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        return ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options, error);
    };
    CliOptions o;
    std::string error;
    ASSERT_TRUE(parse({"-e", "list.txt", "one", "two"}, o, error)) << error;
    EXPECT_EQ(o.exportFile, "list.txt");
    EXPECT_EQ(o.accounts, (std::vector<std::string>{"one", "two"}));

    // The word after -e is its FILE unless it is the only ACCOUNT.
    struct Export {
        std::vector<std::string> args;
        // Empty when -e was given without a FILE.
        std::string file;
        std::vector<std::string> accounts;
    } exports[] = {
        {{"-e", "out.txt", "one"}, "out.txt", {"one"}},
        {{"one", "-e", "out.txt", "-q"}, "out.txt", {"one"}},
        {{"--export", "out.txt", "one", "two"}, "out.txt", {"one", "two"}},
        {{"--export=out.txt", "one"}, "out.txt", {"one"}},
        {{"-eout.txt", "one"}, "out.txt", {"one"}},
        {{"-e", "one"}, "", {"one"}},
        {{"-a", "1", "-e", "-q", "one"}, "", {"one"}},
        {{"-e", "out.txt", "-i", "accounts.txt"}, "out.txt", {}},
    };
    for (const Export& e : exports) {
        CliOptions options;
        ASSERT_TRUE(parse(e.args, options, error)) << error;
        // Export without a FILE is a present but empty value, distinct from no -e at all.
        ASSERT_TRUE(options.exportFile.has_value()) << e.args[0];
        EXPECT_EQ(*options.exportFile, e.file) << e.args[0];
        EXPECT_EQ(options.accounts, e.accounts) << e.args[0];
    }

    CliOptions input;
    ASSERT_TRUE(parse({"-i", "accounts.txt"}, input, error)) << error;
    EXPECT_EQ(input.inputFile, "accounts.txt");
    EXPECT_TRUE(input.accounts.empty());

    // The word after -t is taken as its value even with a leading minus; -s refuses the same -1
    // below.
    CliOptions negative;
    ASSERT_TRUE(parse({"-t", "-1", "one"}, negative, error)) << error;
    EXPECT_EQ(negative.timeout, -1);

    struct Bad {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"-a", "2-1", "one"}, "bad album list"},  {{"-a", "", "one"}, "bad album list"},
        {{"-a", "1,,2", "one"}, "bad album list"}, {{"--export=", "one"}, "--export= needs a FILE"},
        {{"one", " "}, "ACCOUNT is empty"},        {{"-s", "-1", "one"}, "--sleep"},
    };
    for (const Bad& b : bad) {
        CliOptions options;
        std::string why;
        EXPECT_FALSE(parse(b.args, options, why)) << b.args[0];
        EXPECT_NE(why.find(b.message), std::string::npos) << why;
    }
}
