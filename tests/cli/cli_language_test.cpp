// The command line speaks one language, chosen from the environment as command-line
// programs choose theirs; the lines that scripts read keep one form in every language.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliText.h"
#include "SiteSim.h"
#include "platform/UiLanguage.h"
#include "support/CliRunner.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

namespace {

// Every variable that decides the language, emptied, then those of the case set.
std::vector<std::string> Environment(std::vector<std::string> set) {
    // The emptied variables come first and the case's own entries follow, so a name can appear
    // twice, as "LANG=" and then "LANG=C". The cases count on the later entry winning; in the
    // other order every one would run with no locale.
    std::vector<std::string> environment = {
        "VEYKA_LANG=", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="};
    environment.insert(environment.end(), set.begin(), set.end());
    return environment;
}

struct LanguageCase {
    const char* what;
    std::vector<std::string> environment;
    UiLanguage language;
};

// LANGUAGE is a colon-separated list searched from the left: in "fr:de:zh" the first two have no
// texts, so zh gives Chinese. Once set it settles the matter, so "fr" alone ends in English
// although LANG is Chinese. It also counts under LANG=C, where gettext would ignore it.
const std::vector<LanguageCase> kCases = {
    {"Chinese locale", {"LANG=zh_CN.UTF-8"}, UiLanguage::Chinese},
    {"Taiwanese locale", {"LANG=zh_TW.UTF-8"}, UiLanguage::Chinese},
    {"C locale", {"LANG=C"}, UiLanguage::English},
    {"C with UTF-8", {"LANG=C.UTF-8"}, UiLanguage::English},
    {"POSIX locale", {"LANG=POSIX"}, UiLanguage::English},
    {"no locale at all", {}, UiLanguage::English},
    {"C in LC_ALL over a Chinese LANG", {"LANG=zh_CN.UTF-8", "LC_ALL=C"}, UiLanguage::English},
    {"English locale", {"LANG=en_US.UTF-8"}, UiLanguage::English},
    {"a locale without texts", {"LANG=de_DE.UTF-8"}, UiLanguage::English},
    {"LC_ALL before LANG", {"LANG=zh_CN.UTF-8", "LC_ALL=en_GB.UTF-8"}, UiLanguage::English},
    {"LC_MESSAGES before LANG",
     {"LANG=en_US.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"},
     UiLanguage::Chinese},
    {"LANGUAGE before LC_ALL", {"LC_ALL=en_US.UTF-8", "LANGUAGE=zh_CN"}, UiLanguage::Chinese},
    {"LANGUAGE over the C locale", {"LANG=C", "LANGUAGE=zh_CN:en"}, UiLanguage::Chinese},
    {"LANGUAGE's first language with texts", {"LANGUAGE=fr:de:zh"}, UiLanguage::Chinese},
    {"LANGUAGE without a language with texts",
     {"LANG=zh_CN.UTF-8", "LANGUAGE=fr"},
     UiLanguage::English},
    {"VEYKA_LANG=zh over LANGUAGE", {"LANGUAGE=en", "VEYKA_LANG=zh"}, UiLanguage::Chinese},
    {"VEYKA_LANG=zh over an English locale",
     {"LANG=en_US.UTF-8", "VEYKA_LANG=zh"},
     UiLanguage::Chinese},
    {"VEYKA_LANG=en over a Chinese locale",
     {"LANG=zh_CN.UTF-8", "VEYKA_LANG=en"},
     UiLanguage::English},
    {"an unknown VEYKA_LANG is ignored",
     {"LANG=en_US.UTF-8", "VEYKA_LANG=fr"},
     UiLanguage::English},
};

class CliLanguageTest : public SandboxTest {
protected:
    // The sandbox is set up before the site. Only "member" gets an account, which leaves "nobody"
    // as a name the running site has no albums for.
    void SetUp() override {
        SandboxTest::SetUp();
        SimAccount account;
        SimAlbum album;
        album.id = "g1";
        album.name = "春游";
        // Written by hand, so it has to agree with the number of pictures the loop adds; the list
        // line expected in the last test shows this 2.
        album.countText = "2";
        for (int i = 0; i < 2; ++i) {
            SimPicture picture;
            // Ids count from 0 and titles from 1: the first picture is "g10", titled "p1", with
            // the body "bigg10".
            picture.id = "g1" + std::to_string(i);
            picture.title = "p" + std::to_string(i + 1);
            picture.bigBody = "big" + picture.id;
            picture.smallBody = "small" + picture.id;
            album.pictures.push_back(picture);
        }
        account.albums = {album};
        sim.SetAccount("member", account);
        // A fatal failure here makes gtest skip the test body, so no test runs against a site that
        // did not start.
        ASSERT_NE(sim.Start(0), 0);
    }
    // Reverse order of SetUp: the site stops before the sandbox goes.
    void TearDown() override {
        sim.Stop();
        SandboxTest::TearDown();
    }

    SiteSim sim;
};

// Four runs for each case, one for each kind of text: help, a usage error, a site out of reach and
// an account without albums. The exit statuses 0, 2, 4 and 3 are the same in both languages; only
// the words change.
TEST_F(CliLanguageTest, LocaleChoosesTheLanguageOfHelpErrorsAndNotices) {
    for (const LanguageCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const bool chinese = c.language == UiLanguage::Chinese;
        const CliResult help = RunCli(Dir(), {"--help"}, {}, {}, Environment(c.environment));
        EXPECT_EQ(help.status, 0);
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the help begins with the word.
        EXPECT_EQ(help.out.rfind(chinese ? "用法：" : "Usage:", 0), 0u) << help.out;

        const CliResult usage = RunCli(Dir(), {}, {}, {}, Environment(c.environment));
        EXPECT_EQ(usage.status, 2);
        EXPECT_NE(usage.err.find(chinese ? "缺少账号" : "missing ACCOUNT"), std::string::npos)
            << usage.err;

        // Port 1 stands for a site that nobody serves. The address has to appear unchanged in both
        // messages.
        const CliResult unreachable =
            RunCli(Dir(), {"--site", "127.0.0.1:1", "member"}, {}, {}, Environment(c.environment));
        EXPECT_EQ(unreachable.status, 4);
        EXPECT_NE(unreachable.err.find(chinese ? "无法连接相册网站 127.0.0.1:1"
                                               : "the album site 127.0.0.1:1 could not be reached"),
                  std::string::npos)
            << unreachable.err;

        // The site answers this time but has no such account, hence status 3 and not 4.
        const CliResult nothing =
            RunCli(Dir(), {"--site", sim.HostPort(), "nobody"}, {}, {}, Environment(c.environment));
        EXPECT_EQ(nothing.status, 3);
        // Compared whole, so one additional line on standard error fails the case.
        EXPECT_EQ(nothing.err,
                  chinese ? "veyka-album: nobody: "
                            "如果未能获取到相册信息，请检查输入的账号是否有误，"
                            "或者通过查看帮助网页获取正确的使用方法\n"
                          : "veyka-album: nobody: no album information could be fetched; check "
                            "that the account is right or see the help page for how to use the "
                            "program\n");
    }
}

// Lists, downloads and exports once under each locale, then compares the results with those of the
// first locale and with fixed text.
TEST_F(CliLanguageTest, ScriptLinesKeepOneFormInEveryLanguage) {
    std::vector<std::string> lists, summaries, exports;
    for (const char* lang : {"zh_CN.UTF-8", "C", "en_US.UTF-8"}) {
        SCOPED_TRACE(lang);
        const auto environment = Environment({std::string("LANG=") + lang});
        // The closing slash belongs to the path, which is why its replacement below is "<out>/"
        // with a slash too.
        const std::string out = Dir() + "out-" + lang + "/";
        fs::create_directories(out);
        // With the history off, each language saves both pictures again; otherwise a later run
        // could report them as skipped and its summary would differ.
        const std::vector<std::string> base = {
            "--site", sim.HostPort(), "--out", out, "--mode", "direct", "--skip-downloaded", "off"};

        auto args = base;
        args.insert(args.end(), {"--list", "member"});
        const CliResult list = RunCli(Dir(), args, {}, {}, environment);
        EXPECT_EQ(list.status, 0) << list.err;
        lists.push_back(list.out);

        args = base;
        args.insert(args.end(), {"-q", "member"});
        const CliResult run = RunCli(Dir(), args, {}, {}, environment);
        EXPECT_EQ(run.status, 0) << run.err;
        std::string summary = LastLine(run.out);
        // The folder differs from run to run; the rest of the line may not.
        const size_t at = summary.find(out);
        // Has to end the test: replace() throws when given npos as its position.
        ASSERT_NE(at, std::string::npos) << summary;
        summary.replace(at, out.size(), "<out>/");
        summaries.push_back(summary);

        args = base;
        // The export file lies in the same folder, so the same replacement makes its line
        // comparable.
        args.insert(args.end(), {"-q", "-e", out + "list.txt", "member"});
        const CliResult exported = RunCli(Dir(), args, {}, {}, environment);
        EXPECT_EQ(exported.status, 0) << exported.err;
        std::string line = LastLine(exported.out);
        const size_t file = line.find(out);
        ASSERT_NE(file, std::string::npos) << line;
        line.replace(file, out.size(), "<out>/");
        exports.push_back(line);
    }
    // The three vectors grow by one entry per locale, so one index serves them all; entry 0 is the
    // reference.
    for (size_t i = 1; i < lists.size(); ++i) {
        EXPECT_EQ(lists[i], lists[0]);
        EXPECT_EQ(summaries[i], summaries[0]);
        EXPECT_EQ(exports[i], exports[0]);
    }
    // Position, picture count and name, parted by tabs. The name is the site's own text and stays
    // Chinese under an English locale.
    EXPECT_EQ(lists[0], "1\t2\t春游\n");
    EXPECT_EQ(summaries[0], "done: 1 albums, 2 saved, 0 skipped, 0 failed -> <out>/member/");
    EXPECT_EQ(exports[0], "done: 1 albums, 2 addresses -> <out>/list.txt");
}

}  // namespace
