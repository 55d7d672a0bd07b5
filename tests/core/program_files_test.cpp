/*
 * Checks where the program keeps its files, which folders it creates and when it may replace its
 * own executable. Path rules are tested on plain values, with environment variables supplied
 * through a lookup function, so the /home/u cases never touch the disk. Tests that need real files
 * work below the sandbox folder Dir(), whose path ends in a slash because names are appended to it
 * directly. Only the pictures folder test changes the real process environment, through guards
 * that restore it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/AppDir.h"
#include "platform/ProgramFiles.h"
#include "support/Sandbox.h"
#include "update/SelfUpdate.h"

namespace fs = std::filesystem;

namespace {

// The lambda owns a copy of the map, so the lookup stays valid after the argument is gone. A
// missing name gives nullopt while a name set to "" gives an empty string, and the XDG cases need
// that difference.
EnvLookup EnvOf(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // A variable that was absent is removed again, not left behind as an empty string.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The last three fields are the expected base folders, each ending in a slash, before the
// program's own folder name is appended.
struct XdgCase {
    const char* name;
    std::map<std::string, std::string> env;
    const char *config, *data, *cache;
};

}  // namespace

using ProgramFilesTest = SandboxTest;

TEST_F(ProgramFilesTest, PortableFilesLieInTheProgramFolder) {
    const ProgramFiles files = PortableFiles(Dir());
    EXPECT_FALSE(files.installed);
    EXPECT_EQ(files.settingsFile, Dir() + "VeykaAlbum.cfg");
    EXPECT_EQ(files.historyFile, Dir() + "VeykaAlbum.dwn");
    EXPECT_EQ(files.exportFile, Dir() + "迅雷下载地址列表.txt");
    EXPECT_EQ(files.tmpDir, Dir() + "tmp/");
    EXPECT_EQ(files.cacheDir, Dir() + "tmp/cache/");
    EXPECT_EQ(files.defaultSaveDir, Dir());
}

// A portable program makes no folders: the one beside it is there or is the user's. An
// installed one makes its XDG folders and its default save folder on first use, and no
// other save folder.
TEST_F(ProgramFilesTest, OnlyAnInstalledProgramMakesItsFolders) {
    const std::string home = Dir() + "home/";
    const ProgramFiles portable = PortableFiles(Dir() + "gone/");
    const ProgramFiles installed = InstalledFiles(EnvOf({{"HOME", home}}), home + "Pictures/");
    // Success is expected although the folder is missing: for a portable program, creating nothing
    // is no failure.
    EXPECT_TRUE(PrepareFolderOf(portable, portable.settingsFile));
    PrepareDefaultSaveDir(portable, portable.defaultSaveDir);
    EXPECT_FALSE(fs::exists(Dir() + "gone"));

    EXPECT_TRUE(PrepareFolderOf(installed, installed.historyFile));
    EXPECT_TRUE(fs::is_directory(home + ".local/share/VeykaAlbum"));
    // The path differs from installed.defaultSaveDir, so it must not be created even though the
    // program is installed.
    PrepareDefaultSaveDir(installed, home + "elsewhere/");
    EXPECT_FALSE(fs::exists(home + "elsewhere"));
    PrepareDefaultSaveDir(installed, installed.defaultSaveDir);
    EXPECT_TRUE(fs::is_directory(installed.defaultSaveDir));
}

TEST_F(ProgramFilesTest, InstalledFilesFollowTheXdgRules) {
    const XdgCase cases[] = {
        {"defaults under HOME",
         {{"HOME", "/home/u"}},
         "/home/u/.config/",
         "/home/u/.local/share/",
         "/home/u/.cache/"},
        {"HOME without its slash",
         {{"HOME", "/home/u/"}},
         "/home/u/.config/",
         "/home/u/.local/share/",
         "/home/u/.cache/"},
        {"absolute variables",
         {{"HOME", "/home/u"},
          {"XDG_CONFIG_HOME", "/c"},
          {"XDG_DATA_HOME", "/d/"},
          {"XDG_CACHE_HOME", "/k"}},
         "/c/",
         "/d/",
         "/k/"},
        {"relative and empty variables are ignored",
         {{"HOME", "/home/u"},
          {"XDG_CONFIG_HOME", "rel"},
          {"XDG_DATA_HOME", ""},
          {"XDG_CACHE_HOME", "./k"}},
         "/home/u/.config/",
         "/home/u/.local/share/",
         "/home/u/.cache/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pictures folder is passed without a trailing slash, yet "/home/u/Bilder" must become
        // "/home/u/Bilder/VeykaAlbum/".
        const ProgramFiles files = InstalledFiles(EnvOf(c.env), "/home/u/Bilder");
        const std::string config = std::string(c.config) + "VeykaAlbum/";
        const std::string data = std::string(c.data) + "VeykaAlbum/";
        const std::string cache = std::string(c.cache) + "VeykaAlbum/";
        EXPECT_TRUE(files.installed);
        EXPECT_EQ(files.settingsFile, config + "VeykaAlbum.cfg");
        EXPECT_EQ(files.historyFile, data + "VeykaAlbum.dwn");
        EXPECT_EQ(files.exportFile, data + "迅雷下载地址列表.txt");
        EXPECT_EQ(files.tmpDir, cache + "tmp/");
        EXPECT_EQ(files.cacheDir, cache + "tmp/cache/");
        EXPECT_EQ(files.defaultSaveDir, "/home/u/Bilder/VeykaAlbum/");
    }
}

TEST_F(ProgramFilesTest, PicturesFolderComesFromXdgUserDirElsePictures) {
    const std::string home = Dir() + "home/";
    fs::create_directories(Dir() + "config");
    // xdg-user-dir runs as a child process and reads the real environment, so the lookup passed to
    // UserPicturesDir cannot redirect it to the sandbox.
    ScopedEnv homeVar("HOME", home);
    ScopedEnv configVar("XDG_CONFIG_HOME", Dir() + "config");
    const EnvLookup env = EnvOf({{"HOME", home}});

    // No user-dirs.dirs: xdg-user-dir answers with the home folder, which means unset.
    EXPECT_EQ(UserPicturesDir(env), home + "Pictures/");

    WriteWholeFile(Dir() + "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // The command may be absent on the test machine, so the expected folder depends on it. This
    // has to be asked before PATH is replaced below.
    const bool haveCommand = std::system("command -v xdg-user-dir >/dev/null 2>&1") == 0;
    EXPECT_EQ(UserPicturesDir(env), haveCommand ? home + "Bilder/" : home + "Pictures/");

    // Without the command the default stays.
    ScopedEnv pathVar("PATH", Dir() + "no-commands-here");
    // user-dirs.dirs still names Bilder here, so the result shows that the setting is taken from
    // the command and not from the file.
    EXPECT_EQ(UserPicturesDir(env), home + "Pictures/");
}

TEST_F(ProgramFilesTest, InstallMarkerAndSettingsFileDecideTheLayout) {
    struct Case {
        const char* name;
        bool marker, settingsBeside;
        bool placed, installed, mayReplace;
    };
    // The marker alone decides placed and forbids self-replacement. A settings file beside the
    // program only turns the installed layout off: with both present, placed is true, installed is
    // false and mayReplace stays false.
    const Case cases[] = {
        {"build folder", false, false, false, false, true},
        {"build folder with settings", false, true, false, false, true},
        {"installed", true, false, true, true, false},
        {"installed, kept portable by a settings file", true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own prefix, so a marker or settings file from an earlier case cannot
        // affect a later one.
        const std::string prefix = Dir() + c.name + "/";
        const std::string bin = prefix + "bin/";
        fs::create_directories(bin);
        if (c.marker) {
            fs::create_directories(prefix + "share/veyka-album");
            // The marker lies in share/ next to bin/, so it must be found from the program folder
            // by way of its parent. An empty file is enough.
            WriteWholeFile(prefix + "share/veyka-album/" + kInstallMarkerName, "");
        }
        if (c.settingsBeside) WriteWholeFile(bin + "VeykaAlbum.cfg", "");
        WriteWholeFile(bin + "VeykaAlbum", "");
        EXPECT_EQ(IsPlacedByInstallStep(bin), c.placed);
        EXPECT_EQ(IsInstalledLayout(bin), c.installed);
        EXPECT_EQ(MayReplaceItself(bin + "VeykaAlbum"), c.mayReplace);
    }
}
