/*
 * Runs the whole update flow against a simulated site, from the version check and the question to
 * the user through the download and the signature check to the start of the new program.
 * UpdateCheckAtStart and UpdateNow both enter this flow. The fixture fills an UpdateUi with
 * callbacks that record what the flow asked for, and the tests then read those records, the status
 * panes and the files in the sandbox. SelfReplace is tested apart from it, because it ends the
 * calling process.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SiteSim.h"
#include "album/RunContext.h"
#include "platform/AppDir.h"
#include "platform/Services.h"
#include "site/SiteHosts.h"
#include "support/Sandbox.h"
#include "update/FileTransfer.h"
#include "update/Minisign.h"
#include "update/SelfUpdate.h"
#include "update/SoftInfo.h"
#include "update/UpdateCheck.h"

namespace fs = std::filesystem;

namespace {

// The flow's status news as the test compares it: its name, and the version it names.
std::string Describe(UpdateNews news, const std::string& version) {
    // Indexed by the enumerator's value, so the order has to follow UpdateNews and a new
    // enumerator needs its name here.
    const char* names[] = {"UpToDate", "NoVersionInfo",    "DeclinedOpened",
                           "Declined", "SignatureMissing", "SignatureRejected"};
    const std::string name = names[static_cast<int>(news)];
    return version.empty() ? name : name + " " + version;
}

// The new program these tests start is a shell script.
[[maybe_unused]] constexpr const char* kScriptProgram =
    "the new program here is a shell script, which Windows cannot start";

// What the flow showed through the front end's services.
struct Shown {
    // The callbacks can run on a thread the test started, so the lists are guarded.
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> statuses;  // pane, Describe()
    std::vector<int> notices;
    std::vector<std::string> opened;

    void Install(Services& services) {
        // Both handlers keep a pointer to this object, so it must live as long as the services may
        // call them.
        ServiceHandlers handlers;
        handlers.notice = [this](int code, const std::string&) {
            std::lock_guard lock(mutex);
            notices.push_back(code);
        };
        handlers.openUrl = [this](const std::string& address) {
            std::lock_guard lock(mutex);
            opened.push_back(address);
        };
        services.Install(std::move(handlers));
    }
    void Report(UpdateNews news, const std::string& version, int pane) {
        std::lock_guard lock(mutex);
        statuses.emplace_back(pane, Describe(news, version));
    }
    // Searches from the newest entry back. An empty result means that the pane was never written,
    // which the failed download test expects.
    std::string LastStatus(int pane) {
        std::lock_guard lock(mutex);
        for (auto it = statuses.rbegin(); it != statuses.rend(); ++it)
            if (it->first == pane) return it->second;
        return {};
    }
};

class UpdateFlowTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        ASSERT_NE(m_sim.Start(), 0);
        SiteHosts hosts;
        hosts.update = m_sim.HostPort();
        m_context.UseFiles(PortableFiles(Dir()));
        m_context.hosts.Set(hosts);
        m_sim.SetAnnouncedVersion("2.13");
        // The publisher key the program is configured with; made for this test only.
        WriteWholeFile(Path("VeykaAlbum.cfg"),
                       "[update]\npublickey=" + m_publisher.PublicKeyBase64() + "\n");
        // The script writes its arguments to a temporary file and then renames it, so a test that
        // waits for args.txt never reads it half written. The paths stand in single quotes and
        // must not contain one.
        m_script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Path("args.txt") + ".tmp'\nmv '" +
                   Path("args.txt") + ".tmp' '" + Path("args.txt") + "'\n";
        m_shown.Install(m_context.services);
        m_ui.context = &m_context;
        m_ui.programDir = Dir();

        m_ui.askToUpdate = [this](const std::string& version, const std::string& news) {
            m_questions.push_back({version, news});
            return m_answerYes;
        };
        m_ui.report = [this](UpdateNews news, const std::string& version, int pane) {
            m_shown.Report(news, version, pane);
        };
        m_ui.download = [this](const std::string& address, const std::string& target) {
            ++m_downloads;
            m_target = target;
            FileTransfer transfer;
            int error = 0;
            // The order matters: an unusable address fails before any target file is opened.
            // Anything short of Complete counts as a failed download.
            if (!transfer.SetAddress(address) || !transfer.OpenTarget(target, error)) return false;
            return transfer.Run({}).outcome == FileTransfer::Outcome::Complete;
        };
        m_ui.replace = [this](const std::string& executable) {
            m_replaced.push_back(executable);
            // LaunchReplacement only starts the new program and returns; SelfReplace would end the
            // test process here. The blank in the old path shows that it arrives as one argument.
            LaunchReplacement(executable, "/opt/old place/VeykaAlbum");
        };
        SoftInfoUpdate reset;
        reset.name = reset.version = reset.news = reset.downurl = reset.downurl2 = "";
        m_context.softInfo.Apply(reset);
    }
    void TearDown() override {
        m_sim.Stop();
        SandboxTest::TearDown();
    }

    SiteSim m_sim;
    RunContext m_context;
    // Its public half goes into the settings and its private half signs the downloads, so a test
    // controls what the flow accepts.
    MinisignSigner m_publisher;
    std::string m_script;
    Shown m_shown;
    UpdateUi m_ui;
    bool m_answerYes = true;
    std::vector<std::pair<std::string, std::string>> m_questions;
    std::atomic<int> m_downloads{0};
    std::string m_target;
    std::vector<std::string> m_replaced;
};

TEST_F(UpdateFlowTest, SignedUpdateIsMadeExecutableAndStartedWithDelete) {
#ifdef _WIN32
    GTEST_SKIP() << kScriptProgram;
#else
    m_sim.SetDownload(m_script, m_publisher.Sign(m_script, "file:VeykaAlbum2.13.exe"));
    EXPECT_EQ(UpdateNow(&m_ui), 0);

    const std::string target = Dir() + "VeykaAlbum2.13.exe";
    EXPECT_EQ(m_target, target);
    ASSERT_EQ(m_replaced, std::vector<std::string>{target});
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    // The program runs on its own after UpdateNow has returned, so its output has to be waited
    // for.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Path("args.txt")); }));
    EXPECT_EQ(ReadWholeFile(Path("args.txt")), "delete\n/opt/old place/VeykaAlbum\n");
    EXPECT_TRUE(m_shown.notices.empty());
#endif
}

TEST_F(UpdateFlowTest, UnverifiedFileIsDeletedAndNotStarted) {
    MinisignSigner stranger;
    struct Case {
        const char* what;
        std::string signature;
        const char* status;
    };
    // The second case has the right key but a signature over other content, so a check of the key
    // alone would let it through. A missing signature is told apart from a wrong one.
    const std::vector<Case> cases = {
        {"signed by another key", stranger.Sign(m_script, "c"), "SignatureRejected"},
        {"signature of another file", m_publisher.Sign(m_script + "# changed\n", "c"),
         "SignatureRejected"},
        {"not a signature", "<html>hello</html>", "SignatureRejected"},
        {"no signature on the server", "", "SignatureMissing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.SetDownload(m_script, c.signature);
        const int before = m_downloads;
        UpdateNow(&m_ui);
        // The count has to rise in each case; otherwise the absent file below would prove nothing
        // about its deletion.
        EXPECT_EQ(m_downloads, before + 1);
        EXPECT_TRUE(m_replaced.empty());
        EXPECT_FALSE(fs::exists(Dir() + "VeykaAlbum2.13.exe"));
        EXPECT_EQ(m_shown.LastStatus(2), c.status);
    }
    EXPECT_FALSE(fs::exists(Path("args.txt")));
}

TEST_F(UpdateFlowTest, BuiltInKeyRejectsAFileSignedWithAnotherKey) {
    // The key is looked up when the update runs, so removing the settings after SetUp is enough to
    // fall back to the built-in key.
    fs::remove(Path("VeykaAlbum.cfg"));
    m_sim.SetDownload(m_script, m_publisher.Sign(m_script, "c"));
    UpdateNow(&m_ui);
    EXPECT_TRUE(m_replaced.empty());
    EXPECT_FALSE(fs::exists(Dir() + "VeykaAlbum2.13.exe"));
    EXPECT_EQ(m_shown.LastStatus(2), "SignatureRejected");
}

TEST_F(UpdateFlowTest, FailedDownloadEndsQuietly) {
    // No body set: the download address answers 404.
    UpdateNow(&m_ui);
    EXPECT_EQ(m_downloads, 1);
    EXPECT_TRUE(m_replaced.empty());
    EXPECT_TRUE(m_shown.notices.empty());
    // The failed transfer ends the flow before the signature is looked for; otherwise
    // SignatureMissing would stand here.
    EXPECT_EQ(m_shown.LastStatus(2), "");
}

TEST_F(UpdateFlowTest, UpToDateAndUnavailable) {
    m_sim.SetAnnouncedVersion("2.12");
    UpdateCheckAtStart(&m_ui);
    EXPECT_EQ(m_shown.LastStatus(0), "UpToDate 2.12");
    EXPECT_EQ(m_shown.LastStatus(2), "UpToDate 2.12");
    EXPECT_TRUE(m_shown.notices.empty());
    EXPECT_TRUE(m_questions.empty());

    m_shown.statuses.clear();
    UpdateNow(&m_ui);
    EXPECT_EQ(m_shown.LastStatus(0), "UpToDate 2.12");
    // The start check writes only to the panes when nothing is new, while the command adds a
    // notice.
    EXPECT_EQ(m_shown.notices, std::vector<int>{NOTICE_UP_TO_DATE});
    EXPECT_EQ(m_downloads, 0);

    m_shown.notices.clear();
    m_sim.Stop();
    UpdateCheckAtStart(&m_ui);
    UpdateNow(&m_ui);
    // One notice from each call: without an answer this copy reports by notice even at the start.
    EXPECT_EQ(m_shown.notices, (std::vector<int>{NOTICE_NO_VERSION_INFO, NOTICE_NO_VERSION_INFO}));
    EXPECT_EQ(m_downloads, 0);

    // Without a window nothing happens at all.
    m_shown.notices.clear();
    UpdateCheckAtStart(nullptr);
    UpdateNow(nullptr);
    EXPECT_TRUE(m_shown.notices.empty());
}

TEST_F(UpdateFlowTest, StartCheckAsksAndFollowsTheAnswer) {
    m_sim.SetDownload(m_script, m_publisher.Sign(m_script, "c"));
    m_answerYes = false;
    UpdateCheckAtStart(&m_ui);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0].first, "2.13");
    EXPECT_EQ(m_questions[0].second, "新版本 2.13：下载更稳定，支持更多相册。");
    // No: the product page that the descriptor names.
    EXPECT_EQ(m_shown.opened,
              std::vector<std::string>{"http://" + m_sim.HostPort() + "/rw/Veykaalbum.html"});
    EXPECT_EQ(m_downloads, 0);
    // Pane 2 no longer says the check is under way.
    EXPECT_EQ(m_shown.LastStatus(2), "DeclinedOpened 2.13");

    m_answerYes = true;
    UpdateCheckAtStart(&m_ui);
    EXPECT_EQ(m_downloads, 1);
    EXPECT_EQ(m_replaced.size(), 1u);
}

TEST_F(UpdateFlowTest, InstalledProgramOpensTheHelpPageInsteadOfDownloading) {
    // The program as the install step places it: <prefix>/bin/ beside the marker.
    fs::create_directories(Dir() + "prefix/bin");
    fs::create_directories(Dir() + "prefix/share/veyka-album");
    // The presence of this file under the same prefix marks the program as installed; the flow
    // then leaves its folder alone and opens the help page.
    WriteWholeFile(Dir() + "prefix/share/veyka-album/installed", "");
    m_ui.programDir = Dir() + "prefix/bin/";
    m_sim.SetDownload(m_script, m_publisher.Sign(m_script, "c"));

    UpdateCheckAtStart(&m_ui);  // the user answers Yes
    ASSERT_EQ(m_questions.size(), 1u) << "the new version is still announced";
    UpdateNow(&m_ui);
    const std::string help = "http://" + m_sim.HostPort() + "/rw/Veykaalbum.html";
    EXPECT_EQ(m_shown.opened, (std::vector<std::string>{help, help}));
    EXPECT_EQ(m_downloads, 0);
    EXPECT_TRUE(m_replaced.empty());
    EXPECT_FALSE(fs::exists(Dir() + "prefix/bin/VeykaAlbum2.13.exe"));

    // Offline: the start-up check tells status pane 2 only, the command still its box.
    m_sim.Stop();
    m_shown.statuses.clear();
    UpdateCheckAtStart(&m_ui);
    EXPECT_TRUE(m_shown.notices.empty());
    EXPECT_EQ(m_shown.LastStatus(2), "NoVersionInfo");
    UpdateNow(&m_ui);
    EXPECT_EQ(m_shown.notices, std::vector<int>{NOTICE_NO_VERSION_INFO});
}

TEST_F(UpdateFlowTest, SecondUpdateWhileOneRunsEndsAtOnce) {
    std::mutex mutex;
    std::condition_variable cv;
    bool inDialog = false, release = false;
    // Acts as a download that stays open: it signals inDialog, then blocks until release is set.
    // In the last UpdateNow of this test release is already true, so the callback returns at once.
    m_ui.download = [&](const std::string&, const std::string&) {
        ++m_downloads;
        std::unique_lock lock(mutex);
        inDialog = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return false;
    };
    std::thread first([&] { UpdateNow(&m_ui); });
    {
        std::unique_lock lock(mutex);
        // Waits until the first update is inside its download; a second call before that could win
        // the guard itself.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return inDialog; }));
    }
    UpdateNow(&m_ui);  // returns at once: the first still holds the guard
    EXPECT_EQ(m_downloads, 1);
    {
        // Set under the mutex so that the change cannot fall between the waiter's test of release
        // and its sleep, which would lose the wake-up.
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    first.join();
    // Given back at the end: the next command runs again.
    UpdateNow(&m_ui);
    EXPECT_EQ(m_downloads, 2);
}

// Apart from the fixture above, so that no server thread runs when the test forks.
using SelfReplaceTest = SandboxTest;

TEST_F(SelfReplaceTest, StartsTheNewProgramAndEnds) {
#ifdef _WIN32
    GTEST_SKIP() << kScriptProgram;
#else
    const std::string exe = Path("VeykaAlbum2.13.exe");
    WriteWholeFile(exe, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Path("args.tmp") + "'\nmv '" +
                            Path("args.tmp") + "' '" + Path("args.txt") + "'\n");
    const std::string self = RunningExecutablePath();
    ASSERT_FALSE(self.empty());
    // The statement runs in a child process, whose exit code must be 0, while this process goes
    // on. The child is the same executable, so self is the path the new program receives.
    EXPECT_EXIT(SelfReplace(exe), ::testing::ExitedWithCode(0), "");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Path("args.txt")); }));
    EXPECT_EQ(ReadWholeFile(Path("args.txt")), "delete\n" + self + "\n");
#endif
}

}  // namespace
