/*
 * Checks how settings travel between an AppSettings object and its cfg file, and the INI reading
 * and writing beneath it. A test puts a file into the sandbox folder or lets Save make one, then
 * compares the file's exact bytes or what a second AppSettings loads from it. Load comes before
 * the first Save in the tests that expect default values in the file, because it is Load that
 * fills in the save path and the shown-message flag. Saves that must die or fail midway run in a
 * forked child, and the parent then looks at what is left on disk.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persistence/AppSettings.h"
#include "persistence/Ini.h"
#include "persistence/IniDocument.h"
#include "site/SiteHosts.h"
#include "support/Sandbox.h"

namespace {

// Lets the tables below name a field by its key in the file. An unknown key fails the test but
// still needs a reference to return, so viewstyle stands in. downjobs has no entry here and is
// checked by itself.
std::atomic<int32_t>& FieldOf(AppSettings& s, const std::string& key) {
    if (key == "viewstyle") return s.viewstyle;
    if (key == "downstyle") return s.downstyle;
    if (key == "downtimeout") return s.downtimeout;
    if (key == "needno") return s.needno;
    if (key == "dupfilter") return s.dupfilter;
    if (key == "downsleep") return s.downsleep;
    if (key == "showedtmsg") return s.showedtmsg;
    if (key == "top") return s.top;
    if (key == "left") return s.left;
    if (key == "right") return s.right;
    if (key == "bottom") return s.bottom;
    ADD_FAILURE() << "no field " << key;
    return s.viewstyle;
}

// Files left in the folder besides the settings file: a save must leave no temporaries.
std::vector<std::string> FilesIn(const std::string& dir) {
    // The iterator gives names in no fixed order; the callers compare with a single name, so no
    // sorting is needed.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// Runs `body` in a child process and gives its exit status; the child never returns.
int RunInChild(const std::function<int()>& body) {
    // The child works on a copy of the parent's memory: settings and hooks changed there stay
    // unchanged here, and only the files and the exit status come back.
    pid_t pid = fork();
    // _exit skips the exit handlers and static destructors, so the child does not run the end of
    // the test program a second time.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which no expected status equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SettingsTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Constructed after the sandbox exists, so that its file lies there.
        settings = std::make_unique<AppSettings>(SandboxFiles());
    }
    std::string Cfg() const { return Path("VeykaAlbum.cfg"); }
    // Reads the file through a new object, so that a comparison shows what reached the disk and
    // not what the first object still has in memory.
    std::unique_ptr<AppSettings> Reloaded() const {
        auto fresh = std::make_unique<AppSettings>(SandboxFiles());
        fresh->Load();
        return fresh;
    }

    std::unique_ptr<AppSettings> settings;
};

TEST_F(SettingsTest, ConstructionValuesAndDefaultsWithoutFile) {
    EXPECT_EQ(settings->SettingsPath(), Dir() + "VeykaAlbum.cfg");
    // The save path is empty until Load, which falls back to the sandbox folder when no file names
    // one.
    EXPECT_EQ(settings->SavePath(), "");
    EXPECT_EQ(settings->showedtmsg, 0);  // 1 only once Load has run
    EXPECT_EQ(settings->downtimeout, 5);
    EXPECT_EQ(settings->needno, 1);

    settings->Load();
    EXPECT_EQ(settings->SavePath(), Dir());
    const std::vector<std::pair<std::string, int>> defaults = {
        {"viewstyle", 0}, {"downstyle", 0}, {"downtimeout", 5}, {"needno", 1},
        {"dupfilter", 0}, {"downsleep", 0}, {"showedtmsg", 1},  {"top", 0},
        {"left", 0},      {"right", 0},     {"bottom", 0}};
    for (const auto& [key, value] : defaults) EXPECT_EQ(FieldOf(*settings, key), value) << key;
    // A first start writes no file.
    EXPECT_FALSE(std::filesystem::exists(Cfg()));
}

// One file content and the fields it must produce; keys left out of `expected` are not checked.
struct LoadCase {
    const char* name;
    const char* content;
    std::vector<std::pair<std::string, int>> expected;
};

TEST_F(SettingsTest, LoadReadsWhatTheFileHolds) {
    const std::vector<LoadCase> cases = {
        {"only window section",
         "[window]\nleft=10\ntop=20\nright=30\nbottom=40\n",
         {{"left", 10},
          {"top", 20},
          {"right", 30},
          {"bottom", 40},
          {"downtimeout", 5},
          {"needno", 1},
          {"showedtmsg", 1},
          {"viewstyle", 0}}},
        {"text that is no number reads 0", "[main]\ndowntimeout=abc\n", {{"downtimeout", 0}}},
        {"missing key reads its default", "[main]\nviewstyle=1\n", {{"downtimeout", 5}}},
        {"leading number is taken", "[main]\ndowntimeout=-12x\n", {{"downtimeout", -12}}},
        {"empty value is present, so 0", "[main]\ndowntimeout=\n", {{"downtimeout", 0}}},
        {"names ignore case, blanks trimmed, CRLF",
         "[MAIN]\r\n  DownTimeout =  42  \r\n",
         {{"downtimeout", 42}}},
        {"values outside the options are kept, last line without end",
         "[main]\nshowedtmsg=7\nviewstyle=7\ndowntimeout=-1",
         {{"showedtmsg", 7}, {"viewstyle", 7}, {"downtimeout", -1}}},
        {"keys of other sections do not count",
         "downtimeout=9\n[other]\ndowntimeout=8\n[main]\nneedno=0\n",
         {{"downtimeout", 5}, {"needno", 0}}},
        {"first of two keys wins", "[main]\ndowntimeout=3\ndowntimeout=4\n", {{"downtimeout", 3}}},
        {"comment is no key", "[main]\n;downtimeout=8\n", {{"downtimeout", 5}}},
        {"numbers beyond 32 bits are clamped",
         "[main]\ndowntimeout=99999999999\n",
         {{"downtimeout", INT_MAX}}},
    };
    for (const auto& c : cases) {
        WriteWholeFile(Cfg(), c.content);
        // A new object for each case, so that a value loaded by the previous case cannot pass for
        // this one's.
        auto loaded = Reloaded();
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(FieldOf(*loaded, key), value) << c.name << ": " << key;
    }
}

TEST_F(SettingsTest, SaveWritesEveryKeyAndTwiceGivesTheSameBytes) {
    settings->Load();
    settings->viewstyle = 1;
    settings->downstyle = 1;
    settings->downtimeout = 7;
    settings->SetSavePath("/srv/pics/");
    settings->needno = 0;
    settings->dupfilter = 1;
    settings->downsleep = 2;
    settings->downjobs = 6;
    // The four window values all differ, so two edges swapped in writing or reading would show; -1
    // also proves that a sign survives.
    settings->top = -1;
    settings->left = 2;
    settings->right = 803;
    settings->bottom = 604;
    ASSERT_TRUE(settings->Save());
    const std::string first = ReadWholeFile(Cfg());
    // Comparing the whole text pins the order of sections and keys as well as the values.
    // showedtmsg was not set above: its 1 comes from Load.
    EXPECT_EQ(first,
              "[main]\nviewstyle=1\ndownstyle=1\ndowntimeout=7\nsavepath=/srv/pics/\nneedno=0\n"
              "dupfilter=1\ndownsleep=2\nshowedtmsg=1\ndownjobs=6\n[window]\ntop=-1\nleft=2\n"
              "right=803\n"
              "bottom=604\n");

    // This save starts from a file that already has all the keys, so it must replace them in
    // place; appending would double them.
    ASSERT_TRUE(settings->Save());
    EXPECT_EQ(ReadWholeFile(Cfg()), first);

    auto loaded = Reloaded();
    EXPECT_EQ(loaded->SavePath(), "/srv/pics/");
    for (const char* key : {"viewstyle", "downstyle", "downtimeout", "needno", "dupfilter",
                            "downsleep", "showedtmsg", "top", "left", "right", "bottom"})
        EXPECT_EQ(FieldOf(*loaded, key), FieldOf(*settings, key)) << key;
    // Checked apart from the loop because FieldOf does not know this key.
    EXPECT_EQ(loaded->downjobs, 6);
    EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"VeykaAlbum.cfg"});
}

// The file mixes what a rewrite could lose: a comment, an unknown key, blanks around the equals
// sign, sections of other owners, CRLF ends and a last line without an end.
TEST_F(SettingsTest, SaveKeepsCommentsForeignLinesAndHostsAndLineEnds) {
    const std::string original =
        "; written by hand\r\n"
        "[main]\r\n"
        "viewstyle = 3\r\n"
        "mykey=keep me\r\n"
        "\r\n"
        "[hosts]\r\n"
        "albumsite=127.0.0.1:8080\r\n"
        "portal = http://127.0.0.1:8080/start \r\n"
        "\r\n"
        "[extra]\r\n"
        "foo=bar";
    WriteWholeFile(Cfg(), original);
    HostsStore store;
    settings->Load(&store);
    EXPECT_EQ(settings->viewstyle, 3);
    SiteHosts hosts = store.Current();
    EXPECT_EQ(hosts.albumSite, "127.0.0.1:8080");
    // The blank at the end of the line is trimmed from the value read, yet the saved file below
    // must still have it.
    EXPECT_EQ(hosts.portalUrl, "http://127.0.0.1:8080/start");
    EXPECT_EQ(hosts.update, SiteHosts().update) << "a key not present keeps its default";

    settings->viewstyle = 1;
    ASSERT_TRUE(settings->Save());
    // viewstyle keeps its blanks and place and changes only from 3 to 1. The missing [main] keys
    // go in after mykey, before the blank line that closes the section. The absent [window]
    // section comes last, which first requires a line end after foo=bar.
    const std::string expected =
        "; written by hand\r\n"
        "[main]\r\n"
        "viewstyle = 1\r\n"
        "mykey=keep me\r\n"
        "downstyle=0\r\n"
        "downtimeout=5\r\n"
        "savepath=" +
        Dir() +
        "\r\n"
        "needno=1\r\n"
        "dupfilter=0\r\n"
        "downsleep=0\r\n"
        "showedtmsg=1\r\n"
        "downjobs=1\r\n"
        "\r\n"
        "[hosts]\r\n"
        "albumsite=127.0.0.1:8080\r\n"
        "portal = http://127.0.0.1:8080/start \r\n"
        "\r\n"
        "[extra]\r\n"
        "foo=bar\r\n"
        "[window]\r\n"
        "top=0\r\n"
        "left=0\r\n"
        "right=0\r\n"
        "bottom=0\r\n";
    EXPECT_EQ(ReadWholeFile(Cfg()), expected);
    ASSERT_TRUE(settings->Save());
    EXPECT_EQ(ReadWholeFile(Cfg()), expected);
}

// If the mark were taken as part of the first line, [main] would not be recognised: viewstyle
// would read 0 instead of 2, and the save would add a second [main].
TEST_F(SettingsTest, ByteOrderMarkIsSkippedAndKept) {
    const std::string original =
        "\xEF\xBB\xBF[main]\nviewstyle=2\n[hosts]\nalbumsite=127.0.0.1:9\n";
    WriteWholeFile(Cfg(), original);
    HostsStore store;
    settings->Load(&store);
    EXPECT_EQ(settings->viewstyle, 2) << "the first section must not be lost";
    EXPECT_EQ(store.AlbumSite(), "127.0.0.1:9");
    ASSERT_TRUE(settings->Save());
    const std::string saved = ReadWholeFile(Cfg());
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF[main]\nviewstyle=2\n", 0), 0u) << saved;
    // The mark fills bytes 0 to 2 and the header starts at 3, so a search from 4 finds only a
    // repeated header.
    EXPECT_EQ(saved.find("[main]", 4), std::string::npos) << "no second section: " << saved;
}

TEST_F(SettingsTest, ChineseSavePathRoundTrips) {
    const std::string path = "/home/用户/相册 下载/";
    settings->Load();
    settings->SetSavePath(path);
    ASSERT_TRUE(settings->Save());
    EXPECT_NE(ReadWholeFile(Cfg()).find("savepath=" + path + "\n"), std::string::npos);
    EXPECT_EQ(Reloaded()->SavePath(), path);
}

TEST_F(SettingsTest, LongValuesReadBackCutTo519Bytes) {
    // 600 bytes in all. The cut happens on reading: the file has the whole path, while both ways
    // of reading give the slash and the first 518 letters.
    const std::string longPath = "/" + std::string(599, 'p');
    settings->SetSavePath(longPath);
    ASSERT_TRUE(settings->Save());
    EXPECT_NE(ReadWholeFile(Cfg()).find(longPath), std::string::npos) << "written whole";
    EXPECT_EQ(Reloaded()->SavePath(), longPath.substr(0, 519));
    EXPECT_EQ(ReadIniString(Cfg(), "main", "savepath", ""), longPath.substr(0, 519));
}

TEST_F(SettingsTest, SaveCutShortBeforeItsRenameLeavesTheOldFile) {
    settings->Load();
    ASSERT_TRUE(settings->Save());
    const std::string old = ReadWholeFile(Cfg());
    settings->viewstyle = 5;

    // A crash at the worst moment: the new file is complete beside the old one, which
    // is still untouched.
    int status = RunInChild([&] {
        settings->SetBeforeRenameHook([&](const std::string& temp) -> bool {
            bool complete = ReadWholeFile(temp).find("viewstyle=5\n") != std::string::npos &&
                            ReadWholeFile(Cfg()) == old;
            // Ends the child inside the hook, before the rename. 42 means the new file was
            // complete and the old one untouched, 1 that one of these was wrong; the 2 below is
            // reached only if Save returned without ending here.
            _exit(complete ? 42 : 1);
        });
        settings->Save();
        return 2;
    });
    EXPECT_EQ(status, 42);
    EXPECT_EQ(ReadWholeFile(Cfg()), old);
    EXPECT_EQ(Reloaded()->viewstyle, 0);

    // A write that fails there answers false and leaves no temporary file behind.
    std::filesystem::remove_all(Dir());
    // The child left its temporary file behind, so the folder is made anew; otherwise FilesIn
    // below would count that file against the next save.
    std::filesystem::create_directories(Dir());
    WriteWholeFile(Cfg(), old);
    settings->SetBeforeRenameHook([](const std::string&) { return false; });
    EXPECT_FALSE(settings->Save());
    EXPECT_EQ(ReadWholeFile(Cfg()), old);
    EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"VeykaAlbum.cfg"});
}

TEST_F(SettingsTest, FullDiskLeavesTheOldFile) {
    settings->Load();
    ASSERT_TRUE(settings->Save());
    const std::string old = ReadWholeFile(Cfg());
    settings->SetSavePath("/" + std::string(400, 'x') + "/");

    // A file size limit makes the temporary file's write fail as a full disk would.
    int status = RunInChild([&] {
        // By default this signal kills the process. Ignored, it lets the write fail with an error,
        // which Save can then report.
        signal(SIGXFSZ, SIG_IGN);
        // 64 bytes are too few, since the save path alone takes 402. The limit is set in the child
        // because it would otherwise hold for the rest of the test program, whose hard limit an
        // ordinary user cannot raise again.
        rlimit limit{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        // 0 stands for the expected failure, 1 for a save that claimed success, and 3 for a limit
        // that could not be set.
        return settings->Save() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "the save must report its failure";
    EXPECT_EQ(ReadWholeFile(Cfg()), old);
    EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"VeykaAlbum.cfg"});
}

TEST_F(SettingsTest, SaveThroughSymbolicLinkKeepsTheLink) {
    std::filesystem::create_directories(Dir() + "real");
    WriteWholeFile(Dir() + "real/settings.cfg", "[main]\nviewstyle=2\n");
    std::filesystem::create_symlink(Dir() + "real/settings.cfg", Cfg());
    settings->Load();
    EXPECT_EQ(settings->viewstyle, 2);
    settings->viewstyle = 4;
    ASSERT_TRUE(settings->Save());
    // Renaming a new file onto the link's own name would replace the link by a regular file; the
    // new value has to arrive in the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(Cfg()));
    EXPECT_EQ(ReadIniInt(Dir() + "real/settings.cfg", "main", "viewstyle", -1), 4);
}

TEST_F(SettingsTest, SavePathWithLineBreakIsNotWritten) {
    settings->Load();
    ASSERT_TRUE(settings->Save());
    // Written as it stands, this value would spread over three lines and bring in a section header
    // and a viewstyle of its own.
    settings->SetSavePath("/tmp/a\n[main]\nviewstyle=9");
    settings->left = 77;
    // False here means that one value was refused, not that nothing was written: left=77 is found
    // in the file afterwards.
    EXPECT_FALSE(settings->Save());
    auto loaded = Reloaded();
    EXPECT_EQ(loaded->SavePath(), Dir()) << "the old value stays";
    EXPECT_EQ(loaded->viewstyle, 0);
    EXPECT_EQ(loaded->left, 77) << "the other keys are still saved";
}

TEST_F(SettingsTest, IniHelpersFollowThePrivateProfileRules) {
    const std::string file = Path("t.ini");
    // A missing file reads like a missing key: the caller's fallback comes back.
    EXPECT_EQ(ReadIniInt(file, "s", "k", 17), 17);
    EXPECT_EQ(ReadIniString(file, "s", "k", "dflt"), "dflt");

    ASSERT_TRUE(WriteIniInt(file, "s", "k", -3));
    EXPECT_EQ(ReadWholeFile(file), "[s]\nk=-3\n");
    ASSERT_TRUE(WriteIniString(file, "S", "K", "new value"));
    EXPECT_EQ(ReadWholeFile(file), "[s]\nk=new value\n") << "replaced in place, spelling kept";
    ASSERT_TRUE(WriteIniString(file, "t", "x", ""));
    EXPECT_EQ(ReadIniString(file, "t", "x", "dflt"), "");
    // The key is present with an empty value, so the number is 0 and not the fallback 5.
    EXPECT_EQ(ReadIniInt(file, "t", "x", 5), 0);

    // Writing creates a missing file but not the folders above it.
    EXPECT_FALSE(WriteIniString(Path("no/such/dir/t.ini"), "s", "k", "v"));
    EXPECT_FALSE(std::filesystem::exists(Path("no")));

    const std::string before = ReadWholeFile(file);
    // Each of these would break the line structure: a line break in a value, an equals sign in a
    // key, a closing bracket in a section name. They are refused before the file changes.
    EXPECT_FALSE(WriteIniString(file, "s", "k", "a\r\nb=c"));
    EXPECT_FALSE(WriteIniString(file, "s", "a=b", "v"));
    EXPECT_FALSE(WriteIniString(file, "s]x", "k", "v"));
    EXPECT_EQ(ReadWholeFile(file), before);

    EXPECT_EQ(ParseIniInt("  +15 apples"), 15);
    EXPECT_EQ(ParseIniInt("x15"), 0);
}

TEST_F(SettingsTest, NewKeyGoesBeforeTheBlankLinesThatEndItsSection) {
    IniDocument doc;
    // Section a ends in two blank lines, so z goes in right after x=1 and both blanks stay ahead
    // of [b]. y=2 has no line end and must get one before w follows.
    doc.Parse("[a]\nx=1\n\n\n[b]\ny=2");
    ASSERT_TRUE(doc.Set("a", "z", "3"));
    ASSERT_TRUE(doc.Set("b", "w", "4"));
    EXPECT_EQ(doc.Serialize(), "[a]\nx=1\nz=3\n\n\n[b]\ny=2\nw=4\n");
}

}  // namespace

// A settings file that is a pipe, a device or huge is no settings file: the defaults apply at
// once, the reason is told, and a save leaves the thing alone.
TEST_F(SettingsTest, OnlyASmallRegularFileIsRead) {
    // `make` puts the odd thing at the settings path, and `reason` is a part of the text
    // LoadProblem must give.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    // Reading these like ordinary files could hang the test: opening a FIFO for reading normally
    // waits for a writer, and /dev/zero has no end.
    const std::vector<Case> cases = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"a link to /dev/zero",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "not a regular file"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "not a regular file"},
        {"over the size limit",
         [](const std::string& p) {
             // The filler alone reaches the limit, and the 21 bytes before it go over. The valid
             // downtimeout=9 at the front shows that no part of such a file is used, as 5 is
             // expected.
             WriteWholeFile(
                 p, "[main]\ndowntimeout=9\n" + std::string(IniDocument::kMaxFileBytes, ';'));
         },
         "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case made, folder included; for a link it removes the link
        // and not its target.
        std::filesystem::remove_all(Cfg());
        c.make(Cfg());
        auto loaded = std::make_unique<AppSettings>(SandboxFiles());
        // Neither the default nor a value from the file, so the 5 below proves that Load resets
        // the field and does not merely leave it alone.
        loaded->downtimeout = 77;
        loaded->Load();
        EXPECT_EQ(loaded->downtimeout, 5);  // the default
        EXPECT_NE(loaded->LoadProblem().find(c.reason), std::string::npos) << loaded->LoadProblem();
        EXPECT_FALSE(loaded->Save());
    }
    std::filesystem::remove_all(Cfg());
    // A file just within the limit is read, and a missing one is no problem.
    WriteWholeFile(Cfg(), "[main]\ndowntimeout=9\n");
    settings->Load();
    EXPECT_EQ(settings->downtimeout, 9);
    EXPECT_EQ(settings->LoadProblem(), "");
    std::filesystem::remove(Cfg());
    settings->Load();
    EXPECT_EQ(settings->LoadProblem(), "");
}
