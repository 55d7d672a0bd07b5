/*
 * Checks the rules for a folder path from its text up to its creation on disk. Two tables run
 * first: one judges single names through IsValidPathComponent, the other whole paths through
 * CheckFolderPath, whose cases put the same kinds of bad name inside a longer path. The
 * FolderCreation tests then call EnsureFolderExists in a sandbox folder, with callbacks that give
 * a fixed answer and record each question and warning. Each outcome is thus checked three ways: by
 * the returned code, by what the user was asked or told, and in some tests by what is on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FolderPath.h"
#include "platform/SystemPaths.h"
#include "support/Sandbox.h"

namespace {

struct ComponentCase {
    const char* name;
    bool valid;
};

class ComponentRule : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(ComponentRule, Answers) {
    EXPECT_EQ(IsValidPathComponent(GetParam().name), GetParam().valid) << GetParam().name;
}

// Blanks and full stops are accepted inside a name but refused at either end, so "a.b" passes
// while ".pics" and "pics." fail; "." and ".." are refused as well.
INSTANTIATE_TEST_SUITE_P(
    Table, ComponentRule,
    ::testing::Values(ComponentCase{"pics", true}, ComponentCase{"图片 2024.春", true},
                      ComponentCase{"a b", true}, ComponentCase{"a.b", true},
                      ComponentCase{"", false}, ComponentCase{" pics", false},
                      ComponentCase{"pics ", false}, ComponentCase{"\tpics", false},
                      ComponentCase{"pics\t", false}, ComponentCase{".pics", false},
                      ComponentCase{"pics.", false}, ComponentCase{".", false},
                      ComponentCase{"..", false}, ComponentCase{"a\"b", false},
                      ComponentCase{"a*b", false}, ComponentCase{"a/b", false},
                      ComponentCase{"a:b", false}, ComponentCase{"a<b", false},
                      ComponentCase{"a>b", false}, ComponentCase{"a?b", false},
                      ComponentCase{"a\\b", false}, ComponentCase{"a|b", false}));

struct PathCase {
    const char* path;
    int result;
    const char* why;
    // The default lets rows that hold on every system leave the flag out.
    bool linuxOnly = false;  // Windows reads a drive and a backslash as parts of the path
};

class PathRule : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRule, CheckOnly) {
    // The platform is recognised at run time by whether a backslash counts as a separator; the
    // skip returns from the test before the check.
    if (GetParam().linuxOnly && IsPathSeparator('\\'))
        GTEST_SKIP() << "Windows takes a drive root and a backslash as a separator";
    // With false the text alone has to be enough: "/pics" must pass although nothing here creates
    // it.
    EXPECT_EQ(CheckFolderPath(GetParam().path, false), GetParam().result) << GetParam().why;
}

// The drive-letter rules on this platform: an absolute path stands for "X:\...", the root
// "/" for a drive root, and a relative text for one without its drive.
INSTANTIATE_TEST_SUITE_P(
    Table, PathRule,
    ::testing::Values(
        PathCase{"", FOLDER_INVALID, "no path"}, PathCase{"/", FOLDER_OK, "the root"},
        PathCase{"/pics", FOLDER_OK, "one level"},
        PathCase{"/home/user/图片/相册 1", FOLDER_OK, "levels with Chinese and a blank"},
        PathCase{"C:\\", FOLDER_INVALID, "a Windows drive root is not absolute here", true},
        PathCase{"C:", FOLDER_INVALID, "a drive letter with a colon"},
        PathCase{"C", FOLDER_INVALID, "a single letter"},
        PathCase{"pics", FOLDER_INVALID, "relative"},
        PathCase{"./pics", FOLDER_INVALID, "relative with a dot"},
        PathCase{"~/pics", FOLDER_INVALID, "the shell's home is not expanded"},
        PathCase{"/pics/", FOLDER_INVALID, "a trailing separator"},
        PathCase{"/a/b//", FOLDER_INVALID, "a doubled trailing separator"},
        PathCase{"/a//b", FOLDER_INVALID, "an empty component"},
        PathCase{"//server/share", FOLDER_INVALID, "a network path"},
        PathCase{"/a/ b", FOLDER_INVALID, "a component beginning with a blank"},
        PathCase{"/a/b./c", FOLDER_INVALID, "a component ending with a full stop"},
        PathCase{"/a/b|c", FOLDER_INVALID, "a vertical bar"},
        PathCase{"/a/../b", FOLDER_INVALID, "a parent reference"},
        PathCase{"/a\\b", FOLDER_INVALID, "a backslash, which Windows reads as a separator", true},
        PathCase{"/a/b:c", FOLDER_INVALID, "a colon"}));

class FolderCreation : public SandboxTest {
protected:
    // Answers the question with `yes` and records what was asked and warned.
    FolderPrompts Prompts(bool yes) {
        FolderPrompts prompts;
        // `yes` is copied because the parameter is gone by the time the callback runs; `this` is
        // captured, so the prompts must not outlive the fixture.
        prompts.askCreate = [this, yes](const std::string& path) {
            questions.push_back(path);
            return yes;
        };
        prompts.warn = [this](int error, const std::string& path) {
            warnings.push_back({error, path});
        };
        return prompts;
    }

    // GoogleTest builds a new fixture for each test, so both records start empty.
    std::vector<std::string> questions;
    std::vector<std::pair<int, std::string>> warnings;
};

TEST_F(FolderCreation, TwoMissingLevelsAreCreatedAfterYes) {
    // Dir() ends with a separator, so both "相册" and "2024" are missing; still one question is
    // expected, naming the full path.
    const std::string path = Dir() + "相册/2024";
    EXPECT_EQ(EnsureFolderExists(path, Prompts(true)), FOLDER_OK);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], path);
    // The path's text is UTF-8, also where the system's narrow names are not.
    EXPECT_TRUE(std::filesystem::is_directory(reinterpret_cast<const char8_t*>(path.c_str())));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(FolderCreation, NoCreatesNothing) {
    const std::string path = Dir() + "a/b";
    EXPECT_EQ(EnsureFolderExists(path, Prompts(false)), FOLDER_DECLINED);
    EXPECT_EQ(questions.size(), 1u);
    // Looks at the upper level, since a leftover "a" would go unnoticed if only "a/b" were
    // checked.
    EXPECT_FALSE(std::filesystem::exists(Dir() + "a"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(FolderCreation, ExistingFolderAsksNothing) {
    // The last character is cut off because a trailing separator makes a path invalid. The
    // prepared answer is no, so a question asked by mistake would also change the result to
    // FOLDER_DECLINED.
    EXPECT_EQ(EnsureFolderExists(Dir().substr(0, Dir().size() - 1), Prompts(false)), FOLDER_OK);
    const std::string root = Dir().substr(0, RootLength(Dir()));
    EXPECT_EQ(EnsureFolderExists(root, Prompts(false)), FOLDER_OK);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(CheckFolderPath(root, true), FOLDER_OK);
}

TEST_F(FolderCreation, InvalidPathWarnsWithoutAsking) {
    const std::string path = Dir() + "a|b";
    EXPECT_EQ(EnsureFolderExists(path, Prompts(true)), FOLDER_INVALID);
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(warnings.size(), 1u);
    // The cast makes make_pair deduce an int first element, matching the recorded pairs.
    EXPECT_EQ(warnings[0], std::make_pair(int(FOLDER_INVALID), path));
}

TEST_F(FolderCreation, FileInTheWayCannotBeCreated) {
    // A plain file stands where the parent folder would have to be, so creation fails even after a
    // yes.
    WriteWholeFile(Path("taken"), "x");
    const std::string path = Dir() + "taken/sub";
    EXPECT_EQ(EnsureFolderExists(path, Prompts(true)), FOLDER_CANNOT_CREATE);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], std::make_pair(int(FOLDER_CANNOT_CREATE), path));
    // A file is not a folder, so naming the file itself asks to create it and fails too.
    warnings.clear();
    // The count below covers this call alone; without the clear it would be 2.
    EXPECT_EQ(EnsureFolderExists(Path("taken"), Prompts(true)), FOLDER_CANNOT_CREATE);
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
