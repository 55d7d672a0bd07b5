// The one rule for forbidden name characters, where the engine, the update's target name
// and the folder picker meet it; and the temporary files a killed run leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "album/FileNames.h"
#include "platform/AtomicFile.h"
#include "platform/FolderPath.h"
#include "platform/SystemPaths.h"
#include "support/Sandbox.h"

namespace fs = std::filesystem;

TEST(ForbiddenNameCharsTest, ControlCharactersGoLikeTheOthers) {
    struct Case {
        std::string in;
        std::string name;  // MakeFileName
    } cases[] = {
        {std::string("a\0b.jpg", 7), "ab.jpg"},
        {std::string("\0", 1), ""},
        {"\x1b]0;title\x07", "]0;title"},
        {"\x1b[2Jclear", "[2Jclear"},
        {"tab\there", "tabhere"},
        {"del\x7fZ", "delZ"},
        {"\x01\x02\x1f", ""},
        {"a:b*c?d", "abcd"},
        {"春\x1b游", "春游"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeFileName(c.in), c.name);
        EXPECT_EQ(RemoveForbiddenNameChars(c.in), c.name);
        EXPECT_TRUE(HasForbiddenNameChar(c.in));
        // The folder picker refuses what the engine would remove.
        EXPECT_FALSE(IsValidPathComponent(c.in));
        EXPECT_EQ(CheckFolderPath("/tmp/" + c.in, false), FOLDER_INVALID);
    }
    for (const std::string ok : {"plain", "春游 2010", "a.b", "ä"}) {
        EXPECT_FALSE(HasForbiddenNameChar(ok)) << ok;
        EXPECT_TRUE(IsValidPathComponent(ok)) << ok;
    }
}

// A picture named after a device would be written to the device (or hang on the console).
TEST(DeviceNameTest, NamesTheSystemTakesForDevicesGetALeadingUnderscore) {
    if (!IsDeviceName(U"CON")) GTEST_SKIP() << "this system takes no file name for a device";
    struct Case {
        std::string in;
        std::string name;  // MakeFileName
    } cases[] = {
        {"CON", "_CON"},
        {"con", "_con"},
        {"Nul.jpg", "_Nul.jpg"},
        {"aux .txt", "_aux .txt"},
        {"  PRN  ", "_PRN"},
        {"NUL...", "_NUL"},
        {"COM1", "_COM1"},
        {"lpt9.a.b", "_lpt9.a.b"},
        {"COM\u00b9", "_COM\u00b9"},
        {"CONOUT$", "_CONOUT$"},
        {"CONSOLE", "CONSOLE"},
        {"COM10", "COM10"},
        {"COM", "COM"},
        {"xCON", "xCON"},
        {"a.CON", "a.CON"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeFileName(c.in), c.name) << c.in;
}

class StaleTempFileTest : public SandboxTest {};

// A killed run leaves its temporary files without a holder; a run still under way (this
// one, or another program's) holds its own locked, and they stay.
TEST_F(StaleTempFileTest, OnlyFilesNobodyHoldsAreRemoved) {
    const std::string dir = Dir() + "album/";
    fs::create_directories(dir);
    WriteWholeFile(dir + "1)p1.jpg.part-ab12cd", "half");
    WriteWholeFile(dir + ".part-0123456789ab", "half");
    WriteWholeFile(dir + "1)p1.jpg", "whole");
    WriteWholeFile(dir + "notes.part-x", "not ours");       // suffix too short
    WriteWholeFile(dir + "photo.part-ABCDEF", "not ours");  // not our alphabet
    AtomicFile live(dir + "2)p2.jpg");
    ASSERT_TRUE(live.Open());
    ASSERT_TRUE(live.Write("abc", 3));

    EXPECT_EQ(AtomicFile::RemoveStaleFiles(dir), 2);
    EXPECT_FALSE(fs::exists(dir + "1)p1.jpg.part-ab12cd"));
    EXPECT_FALSE(fs::exists(dir + ".part-0123456789ab"));
    EXPECT_TRUE(fs::exists(live.TempPath()));
    EXPECT_TRUE(fs::exists(dir + "1)p1.jpg"));
    EXPECT_TRUE(fs::exists(dir + "notes.part-x"));
    EXPECT_TRUE(fs::exists(dir + "photo.part-ABCDEF"));

    // A quit that cannot wait removes the live one too; its commit then fails.
    AtomicFile::DiscardAllOpen();
    // Windows may keep the name of a file deleted while open until the writer closes it
    // (older systems, Wine); the commit fails all the same.
    if (!IsPathSeparator('\\')) {
        EXPECT_FALSE(fs::exists(live.TempPath()));
    }
    EXPECT_FALSE(live.Commit());
    EXPECT_FALSE(fs::exists(live.TempPath()));
    EXPECT_FALSE(fs::exists(dir + "2)p2.jpg"));
}

// Another process's sweep at the writer's worst moment, right before its rename, finds the
// file still held: the picture is saved whole.
TEST_F(StaleTempFileTest, SweepJustBeforeTheRenameLeavesTheFile) {
    const std::string dir = Dir() + "album/";
    fs::create_directories(dir);
    AtomicFile live(dir + "1)p1.jpg");
    ASSERT_TRUE(live.Open());
    ASSERT_TRUE(live.Write("whole", 5));
    int removed = -1;
    EXPECT_TRUE(live.Commit(false, [&](const std::string&) {
        removed = AtomicFile::RemoveStaleFiles(dir);
        return true;
    }));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(ReadWholeFile(dir + "1)p1.jpg"), "whole");
}
