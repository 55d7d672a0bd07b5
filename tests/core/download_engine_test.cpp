#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "album/DownloadEngine.h"
#include "album/FileNames.h"
#include "album/RunContext.h"
#include "platform/CodePage.h"
#include "platform/Services.h"
#include "site/Http.h"
#include "support/EngineFixture.h"

namespace fs = std::filesystem;

namespace {

const char* kAccount = "member";

class DownloadEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        saveRoot = Dir() + "pictures/";
        fs::create_directories(saveRoot);
        settings->SetSavePath(saveRoot);
        settings->downstyle = 2;  // straight from the server: no cache between runs
    }

    void Serve(std::vector<SimAlbum> albums) {
        EngineTest::Serve(kAccount, std::move(albums));
        LoadCatalog(kAccount);
    }

    // One download run on this thread.
    void Run(WorkerMode mode = WORKER_DOWNLOAD) { RunEngine(kAccount, mode); }

    std::string AccountDir() const { return saveRoot + kAccount + "/"; }

    // Every regular file below the save root, relative to the account folder.
    std::vector<std::string> FilesUnderAccount() const {
        return FilesBelow(saveRoot, AccountDir());
    }

    std::string saveRoot;
};

}  // namespace

TEST(MakeFileNameTest, Rules) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"春游/2010", "春游2010"},
        {"a:b", "ab"},
        {"\\/:*?\"<>|", ""},
        {"line\r\nbreak", "linebreak"},
        {"name...", "name"},
        {"  padded  ", "padded"},
        {"dots..  ", "dots.."},  // dots go before blanks, so these dots stay
        {"...", ""},
        {"..", ""},
        {". . ", ". ."},
        {"../x", "..x"},
        {"中文名称", "中文名称"},
        // Format characters show nothing and hide what a name is: they are left out, and a
        // name of nothing else is empty.
        {"\u202egpj.exe", "gpj.exe"},
        {"zero\u200bwidth\u200c\u200d", "zerowidth"},
        {"\ufeffbom\u2066isolate\u2069", "bomisolate"},
        {"soft\u00adhyphen", "softhyphen"},
        {"\u200b\u200e\u200f", ""},
        {"春\u2060游", "春游"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeFileName(c.in), c.out) << "input: " << c.in;
}

TEST(NewGuidNameTest, LowerCaseAndFresh) {
    std::string a = "old", b;
    ASSERT_EQ(NewGuidName(a), 0);
    ASSERT_EQ(NewGuidName(b), 0);
    EXPECT_TRUE(IsGuid(a)) << a;
    EXPECT_NE(a, b);
}

TEST_F(DownloadEngineTest, NumberingOnNamesFoldersAndFilesByPosition) {
    Serve({TextAlbum("a1", "first", {"x"}), TextAlbum("a2", "second", {"y"}),
           TextAlbum("a3", "春游/2010", {"p1", "a:b"})});
    list.ticks = {false, false, true};
    Run();
    EXPECT_EQ(FilesUnderAccount(),
              (std::vector<std::string>{"3)春游2010/1)p1.jpg", "3)春游2010/2)ab.jpg"}));
    EXPECT_EQ(ReadWholeFile(AccountDir() + "3)春游2010/2)ab.jpg"), "BIG:a3:1");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, NOTICE_TEXT);
    EXPECT_EQ(notices[0].second, "相册下载完毕，图片保存在：\n" + AccountDir());
    EXPECT_EQ(opened, std::vector<std::string>{AccountDir()});
}

TEST_F(DownloadEngineTest, NumberingOffUsesBareNames) {
    settings->needno = 0;
    Serve({TextAlbum("a1", "春游/2010", {"a:b"})});
    Run();
    EXPECT_EQ(FilesUnderAccount(), std::vector<std::string>{"春游2010/ab.jpg"});
}

// A rerun writes over what the first run left, with numbering and without it: no second
// folder, no copies.
TEST_F(DownloadEngineTest, SecondRunReplacesInTheSameFolderWithAndWithoutNumbering) {
    Serve({TextAlbum("a1", "trip", {"one", "two"})});
    Run();
    Run();
    EXPECT_EQ(FilesUnderAccount(),
              (std::vector<std::string>{"1)trip/1)one.jpg", "1)trip/2)two.jpg"}));

    fs::remove_all(saveRoot + kAccount);
    settings->needno = 0;
    Run();
    Run();
    EXPECT_EQ(FilesUnderAccount(), (std::vector<std::string>{"trip/one.jpg", "trip/two.jpg"}));
}

// Without numbering, names that meet within one run are told apart by a suffix made from
// the id, the first in catalogue order keeping the plain name: the same on every run.
TEST_F(DownloadEngineTest, EqualNamesWithoutNumberingGetAStableSuffix) {
    settings->needno = 0;
    Serve({TextAlbum("a1", "same", {"dup", "dup", "dup"}), TextAlbum("a2", "same", {"x"}),
           TextAlbum("a3", "...", {"***"})});
    Run();
    const auto first = FilesUnderAccount();
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(std::count(first.begin(), first.end(), "same/dup.jpg"), 1);
    std::set<std::string> folders, stems;
    for (const auto& f : first) {
        folders.insert(f.substr(0, f.find('/')));
        stems.insert(fs::path(f).stem().string());
        EXPECT_FALSE(IsGuid(f.substr(0, 36))) << f;
    }
    // "same", "same~xxxxxxxx", and a name made of the id alone for "...".
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_TRUE(folders.count("same"));
    for (const auto& folder : folders)
        EXPECT_TRUE(folder == "same" || (folder.size() == 13 && folder.rfind("same~", 0) == 0) ||
                    (folder.size() == 9 && folder[0] == '~'))
            << folder;
    EXPECT_EQ(stems.count("dup"), 1u);
    Run();
    EXPECT_EQ(FilesUnderAccount(), first);
}

TEST_F(DownloadEngineTest, NamesOfDotsOrRemovedCharactersWithNumbering) {
    Serve({TextAlbum("a1", "x", {}), TextAlbum("a2", "y", {}), TextAlbum("a3", "...", {"***"})});
    list.ticks = {false, false, true};
    Run();
    EXPECT_EQ(FilesUnderAccount(), std::vector<std::string>{"3)/1).jpg"});
}

TEST_F(DownloadEngineTest, HostileAccountAndUnterminatedSavePath) {
    Serve({TextAlbum("a1", "alb", {"p"})});
    settings->SetSavePath(saveRoot.substr(0, saveRoot.size() - 1));  // typed without "/"
    RunEngine("../../outside");
    // The site knows no such account, so the album stays empty; its folder shows where
    // the run placed things.
    EXPECT_TRUE(fs::is_directory(saveRoot + "....outside/1)alb"));
    EXPECT_FALSE(fs::exists(Dir() + "outside"));
}

// Windows keeps the two-byte code page's 258-byte limit; elsewhere a name is cut only
// past 255 bytes and a path only past 4,095.
TEST_F(DownloadEngineTest, PathLimitsAreTheSystems) {
#ifndef _WIN32
    auto folders = [this] {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(AccountDir()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // A name of 255 bytes stays whole; one of 256 keeps what fits beside its suffix.
    const std::string name255(255 - 2, 'a'), name256(256 - 2, 'b');
    Serve({TextAlbum("a1", name255, {}), TextAlbum("a2", name256, {})});
    Run();
    std::vector<std::string> names = folders();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "1)" + name255);
    EXPECT_EQ(names[1].size(), 255u);
    EXPECT_EQ(names[1].substr(0, 255 - 9), "2)" + name256.substr(0, 255 - 9 - 2));

    // A save folder so deep that the album folder reaches the path limit.
    std::string deep = Dir() + "deep/";
    while (deep.size() + 200 < 3860) deep += std::string(199, 'd') + "/";
    deep += std::string(3860 - deep.size() - 1, 'd') + "/";
    fs::create_directories(deep);
    saveRoot = deep;
    settings->SetSavePath(saveRoot);
    const size_t fixed = AccountDir().size() + 2 + 1;
    ASSERT_LT(4096 - fixed, 250u);
    const std::string fits(4095 - fixed, 'c'), over(4096 - fixed, 'e');
    Serve({TextAlbum("a1", fits, {}), TextAlbum("a2", over, {})});
    Run();
    names = folders();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "1)" + fits);
    EXPECT_EQ((AccountDir() + names[1] + "/").size(), 4095u);
    EXPECT_EQ(names[1].substr(names[1].size() - 9, 1), "~") << names[1];
#else
    // Album folder: accountDir + "1)" + name + "/" at exactly 258 and at 259 bytes.
    const size_t fixed = AccountDir().size() + 2 + 1;
    ASSERT_LT(fixed, 200u);
    std::string name258(258 - fixed, 'a'), name259(259 - fixed, 'b');
    Serve({TextAlbum("a1", name258, {}), TextAlbum("a2", name259, {})});
    Run();
    std::vector<std::string> folders;
    for (auto& e : fs::directory_iterator(AccountDir()))
        folders.push_back(e.path().filename().string());
    std::sort(folders.begin(), folders.end());
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], "1)" + name258);
    // One byte over: the name keeps what fits and a suffix made from the whole name.
    EXPECT_EQ(LegacyPathBytes(AccountDir() + folders[1] + "/"), 258u);
    const size_t kept = 258 - fixed - 9;
    EXPECT_EQ(folders[1], "2)" + name259.substr(0, kept) + folders[1].substr(2 + kept));
    EXPECT_EQ(folders[1].substr(2 + kept, 1), "~") << folders[1];

    // Picture file: dir + "1)" + title + ".jpg" at 258 and 259 bytes.
    fs::remove_all(saveRoot + kAccount);
    const size_t dirLen = AccountDir().size() + std::string("1)s/").size();
    const size_t fileFixed = dirLen + 2 + 4;
    std::string t258(258 - fileFixed, 'c'), t259(259 - fileFixed, 'd');
    Serve({TextAlbum("a1", "s", {t258, t259})});
    Run();
    EXPECT_TRUE(fs::exists(AccountDir() + "1)s/1)" + t258 + ".jpg"));
    EXPECT_FALSE(fs::exists(AccountDir() + "1)s/2)" + t259 + ".jpg"));
    EXPECT_EQ(FilesUnderAccount().size(), 2u);
#endif
}

// Names of CJK characters, 3 bytes each as stored and 2 as the path limit counts them.
TEST_F(DownloadEngineTest, LongCjkNamesFitAndARerunFindsTheSameFolder) {
    auto cjk = [](size_t chars) {
        std::string name;
        for (size_t i = 0; i < chars; ++i) name += i % 2 ? "景" : "风";
        return name;
    };
    struct Case {
        size_t chars;
        int needno;
        bool keepsName;  // the folder is named after the whole album name
    } cases[] = {
        {80, 1, true}, {100, 1, false}, {130, 1, false},
        {80, 0, true}, {100, 0, false}, {130, 0, false},
    };
    ASSERT_LT(AccountDir().size(), 80u) << "the sandbox leaves 80 characters their name";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chars) + " characters, needno " + std::to_string(c.needno));
        fs::remove_all(saveRoot + kAccount);
        settings->needno = c.needno;
        const std::string name = cjk(c.chars);
        Serve({TextAlbum("a1", name, {cjk(c.chars), "short"})});
        Run();
        Run();
        std::vector<std::string> folders;
        for (auto& e : fs::directory_iterator(AccountDir()))
            folders.push_back(e.path().filename().string());
        std::sort(folders.begin(), folders.end());
        // The rerun replaces the files in the same folder.
        ASSERT_EQ(folders.size(), 1u);
        const std::string prefix = c.needno ? "1)" : "";
        const std::string first = folders[0];
        if (c.keepsName) {
            EXPECT_EQ(first, prefix + name);
        } else {
            EXPECT_EQ(first.substr(0, prefix.size() + 30), prefix + name.substr(0, 30));
            EXPECT_EQ(first.substr(first.size() - 9, 1), "~") << first;
        }
        for (const auto& e : fs::recursive_directory_iterator(saveRoot)) {
            const std::string component = e.path().filename().string();
            EXPECT_LE(component.size(), kMaxNameComponentBytes) << component;
            // Cut at a character boundary: the name converts back whole.
            EXPECT_EQ(WideToAnsi(AnsiToWide(component)), component);
        }
        EXPECT_EQ(FilesUnderAccount().size(), 2u);
    }
}

TEST(ShortenedNameTest, CutsAtCharactersWithinBothRoomsAndIsStable) {
    const std::string name = "春游" + std::string(10, 'a');
    struct Case {
        size_t legacyRoom, byteRoom;
        std::string kept;
    } cases[] = {
        {100, 100, name},                          // everything fits before the suffix
        {9 + 4, 100, "春游"}, {9 + 3, 100, "春"},  // the second character would need 2 more
        {100, 9 + 5, "春"},                        // 3 bytes stored each
        {100, 9 + 6, "春游"}, {5, 5, ""},
    };
    for (const Case& c : cases) {
        const std::string got = ShortenedName(name, c.legacyRoom, c.byteRoom);
        ASSERT_EQ(got.size(), c.kept.size() + 9) << got;
        EXPECT_EQ(got.substr(0, c.kept.size()), c.kept);
        EXPECT_EQ(got.substr(c.kept.size()), ShortenedName(name, 0, 0));
    }
    EXPECT_NE(ShortenedName(name, 0, 0), ShortenedName(name + "b", 0, 0));
    EXPECT_EQ(LegacyPathBytes("/a/春游/"), 8u);
}

TEST_F(DownloadEngineTest, SmallPictureWhenTheBigOneFails) {
    settings->dupfilter = 1;
    settings->downsleep = 2;
    sim.Faults().bigStatus = 404;
    Serve({TextAlbum("a1", "alb", {"p"})});
    Run();
    EXPECT_EQ(ReadWholeFile(AccountDir() + "1)alb/1)p.jpg"), "SMALL:a1:0");
    ASSERT_EQ(recorder.done.size(), 1u);
    EXPECT_EQ(recorder.done[0].outcome, PictureOutcome::SavedSmall);
    // One pause before the big attempt and one before the small retry.
    EXPECT_EQ(sleeps, (std::vector<long>{2000, 2000}));

    std::vector<HistoryRow> rows;
    ASSERT_TRUE(settings->ListHistory(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].url.find("/s.jpg"), std::string::npos) << rows[0].url;
    EXPECT_EQ(rows[0].file, AccountDir() + "1)alb/1)p.jpg");
}

TEST_F(DownloadEngineTest, BothFailingLeavesNoFileAndNoHistory) {
    settings->dupfilter = 1;
    sim.Faults().requireAuth = true;
    Serve({TextAlbum("a1", "alb", {"p", "q"})});
    Run();
    EXPECT_TRUE(FilesUnderAccount().empty());
    ASSERT_EQ(recorder.done.size(), 2u);
    EXPECT_EQ(recorder.done[1].outcome, PictureOutcome::Failed);
    std::vector<HistoryRow> rows;
    EXPECT_TRUE(settings->ListHistory(rows));
    EXPECT_TRUE(rows.empty());
}

TEST_F(DownloadEngineTest, DuplicateFilterSkipsWithoutWriting) {
    settings->dupfilter = 1;
    settings->downsleep = 1;
    Serve({TextAlbum("a1", "alb", {"p", "q"})});
    Run();
    fs::remove_all(saveRoot + kAccount);
    recorder.done.clear();
    sleeps.clear();
    Run();
    EXPECT_TRUE(FilesUnderAccount().empty());
    ASSERT_EQ(recorder.done.size(), 2u);
    for (auto& d : recorder.done) EXPECT_EQ(d.outcome, PictureOutcome::Skipped);
    EXPECT_EQ(sleeps, (std::vector<long>{1000, 1000}));  // the pause is spent all the same
}

TEST_F(DownloadEngineTest, NothingTickedAndMissingSaveDirectory) {
    Serve({TextAlbum("a1", "alb", {"p"})});
    list.ticks = {false, true, true};  // rows beyond the catalogue are placeholders
    Run();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, NOTICE_NOTHING_TICKED);
    EXPECT_TRUE(opened.empty());

    notices.clear();
    settings->SetSavePath(Dir() + "deleted/");
    list.ticks = {true};
    Run();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, NOTICE_SAVE_DIR_MISSING);
    EXPECT_FALSE(fs::exists(Dir() + "deleted"));
    EXPECT_EQ(sim.RequestCount("/pic/"), 0);
}

TEST_F(DownloadEngineTest, PauseContinueFromAnotherThreadSkipsAndRepeatsNothing) {
    std::vector<std::string> titles;
    for (int i = 0; i < 8; ++i) titles.push_back("p" + std::to_string(i));
    Serve({TextAlbum("a1", "alb", titles)});

    std::mutex m;
    std::condition_variable cv;
    bool pausedByTest = false;
    recorder.onDone = [&](int n) {
        if (n != 3) return;
        // Hold the worker until the test thread has paused, so the pause lands between
        // pictures 3 and 4 deterministically.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return pausedByTest; });
    };
    std::thread worker([&] { Run(); });
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(recorder.mutex);
        return recorder.done.size() == 3;
    }));
    context.control.Pause();
    {
        std::lock_guard lock(m);
        pausedByTest = true;
    }
    cv.notify_all();
    // The worker is now held at its checkpoint before picture 4.
    EXPECT_FALSE(WaitFor(
        [&] {
            std::lock_guard lock(recorder.mutex);
            return recorder.started.size() > 3;
        },
        std::chrono::milliseconds(300)));
    context.control.Resume();
    worker.join();
    EXPECT_EQ(recorder.started, titles);
    EXPECT_EQ(FilesUnderAccount().size(), titles.size());
}

TEST_F(DownloadEngineTest, StopWhilePausedEndsTheRunAndStillReports) {
    std::vector<std::string> titles{"a", "b", "c", "d", "e"};
    Serve({TextAlbum("a1", "alb", titles), TextAlbum("a2", "second", {"z"})});
    recorder.onDone = [&](int n) {
        if (n == 2) context.control.Pause();
    };
    std::thread worker([&] { Run(); });
    ASSERT_TRUE(WaitFor([&] { return context.control.State() == DOWNLOAD_PAUSED; }));
    // Give the worker time to reach its checkpoint; stop wakes it wherever it is.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    context.control.Stop();
    worker.join();
    EXPECT_EQ(recorder.started, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, NOTICE_RUN_INCOMPLETE);
    EXPECT_EQ(notices[0].second,
              "相册下载已停止。\n保存 2 张，跳过 0 张，失败 0 张\n图片保存在：\n" + AccountDir());
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DownloadEngineTest, AStopNeverShowsTheGateOpen) {
    // A worker that checks the gate while a stop wakes the paused ones must find it
    // closed: seen open, it would pass its checkpoint and start the next album.
    context.control.Pause();
    std::atomic<bool> done{false};
    std::atomic<int> seenOpen{0};
    std::thread watcher([&] {
        while (!done)
            if (!context.control.GateClosed()) ++seenOpen;
    });
    for (int i = 0; i < 20000; ++i) context.control.Stop();
    done = true;
    watcher.join();
    EXPECT_EQ(seenOpen, 0);
    EXPECT_FALSE(context.control.PassCheckpoint());
}

TEST_F(DownloadEngineTest, PauseWhileIdleDoesNotHoldTheNextRun) {
    Serve({TextAlbum("a1", "alb", {"p"})});
    context.control.Pause();
    Run();  // would hang at its first checkpoint if the start did not open the gate
    EXPECT_EQ(FilesUnderAccount().size(), 1u);
}

TEST_F(DownloadEngineTest, ExportWritesBigAddressesInRowOrder) {
    Serve({TextAlbum("a1", "one", {"p", "q", "r"}), TextAlbum("a2", "skip", {"s"}),
           TextAlbum("a3", "two", {"t", "u"})});
    list.ticks = {true, false, true};
    Run(WORKER_EXPORT);
    std::string text = ReadWholeFile(context.files.exportFile);
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        ASSERT_NE(nl, std::string::npos);
        lines.push_back(text.substr(pos, nl - pos));
#ifdef _WIN32
        // A text file of Windows ends its lines with CR LF.
        ASSERT_EQ(lines.back().back(), '\r');
        lines.back().pop_back();
#endif
        pos = nl + 1;
    }
    ASSERT_EQ(lines.size(), 5u);
    const std::string base = "http://" + sim.HostPort() + "/pic/" + kAccount + "/";
    EXPECT_EQ(lines[0], base + "1/1/b.jpg");
    EXPECT_EQ(lines[2], base + "1/3/b.jpg");
    EXPECT_EQ(lines[3], base + "3/1/b.jpg");
    EXPECT_EQ(opened, std::vector<std::string>{context.files.exportFile});
    EXPECT_TRUE(FilesUnderAccount().empty());

    list.ticks = {false, false, true};
    Run(WORKER_EXPORT);
#ifdef _WIN32
    const std::string end = "\r\n";
#else
    const std::string end = "\n";
#endif
    EXPECT_EQ(ReadWholeFile(context.files.exportFile), lines[3] + end + lines[4] + end);
}

TEST_F(DownloadEngineTest, StoppedExportKeepsTheLinesWritten) {
    Serve({TextAlbum("a1", "one", {"p", "q", "r", "s"})});
    struct StopAfterTwo : DownloadObserver {
        RunControl* control = nullptr;
        int n = 0;
        void OnAddressExported(const std::string&) override {
            if (++n == 2) control->Stop();
        }
    } stopper;
    stopper.control = &context.control;
    DownloadEngine engine(context, *settings);
    RunRequest request = RunRequest::FromSettings(*settings);
    request.account = kAccount;
    request.albums = list.Ticked();
    request.work = WORKER_EXPORT;
    engine.m_observer = &stopper;
    engine.Run(request);
    std::string text = ReadWholeFile(context.files.exportFile);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// A stop that cancelled the transfers before the run could start (the command line's
// Ctrl-C during the catalogue fetch) is not undone by the start opening the gate.
TEST_F(DownloadEngineTest, StopBeforeTheStartHolds) {
    Serve({TextAlbum("a1", "one", {"p", "q"})});
    context.control.CancelTransfers();
    context.control.Stop();
    Run();
    context.control.AllowTransfers();
    EXPECT_TRUE(recorder.started.empty());
    EXPECT_TRUE(FilesUnderAccount().empty());
}

// The history names files by absolute path: a relative save folder means another file as
// soon as a run starts from another folder.
TEST_F(DownloadEngineTest, RelativeSaveFolderIsRecordedAbsolute) {
    Serve({TextAlbum("a1", "one", {"p"})});
    const fs::path before = fs::current_path();
    fs::current_path(saveRoot);
    settings->SetSavePath("relative");
    fs::create_directories("relative");
    settings->dupfilter = 1;
    Run();
    fs::current_path(before);
    std::vector<HistoryRow> rows;
    ASSERT_TRUE(settings->ListHistory(rows));
    ASSERT_EQ(rows.size(), 1u);
    // Windows may write the folder's part with backslashes and the rest with "/".
    EXPECT_EQ(fs::path(rows[0].file).lexically_normal(),
              fs::path(saveRoot + "relative/" + kAccount + "/1)one/1)p.jpg").lexically_normal());
    EXPECT_EQ(ReadWholeFile(rows[0].file), "BIG:a1:0");
}
