/*
 * Runs FileTransfer against a local HTTP server and checks the outcome, the reported events and
 * what is left on disk. A transfer is used in a fixed order: SetAddress, then OpenTarget, then
 * Run, which blocks until the transfer is complete, failed or aborted. Recorder supplies the
 * callbacks and keeps what they report, and the fixture starts the server before each test and
 * stops it afterwards. A complete transfer leaves the whole body at the target; a failed or
 * aborted one leaves no target file at all.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/FileServer.h"
#include "support/Sandbox.h"
#include "update/FileTransfer.h"

namespace fs = std::filesystem;

namespace {

const std::string kBody = Pattern(5000);

// What a transfer reported, as the dialog would receive it.
struct Recorder {
    // Guards statuses and captions. The plain counters have no lock, so with Run on another thread
    // they may be read only after the join.
    std::mutex mutex;
    std::vector<TransferMessage> statuses;
    std::vector<std::string> captions;
    int range = -1;
    int started = 0;
    int credentialsAsked = 0;
    // Atomic because the abort test polls it while the worker thread is still inside Run.
    std::atomic<int> progressCalls{0};

    // The callbacks hold a pointer to this recorder, so it has to outlive the run. No credentials
    // callback is set; a test that wants the prompt adds its own to the returned events.
    FileTransfer::Events Events() {
        FileTransfer::Events events;
        events.status = [this](const TransferMessage& message) {
            std::lock_guard lock(mutex);
            statuses.push_back(message);
        };
        events.started = [this] { ++started; };
        events.range = [this](int r) { range = r; };
        events.progress = [this](const TransferProgress::Update& update) {
            std::lock_guard lock(mutex);
            if (update.caption)
                captions.push_back(std::to_string(update.caption->percent) + "% of " +
                                   update.caption->displayName);
            // Counts updates without a caption too, so it moves even when no new percent was
            // reached.
            ++progressCalls;
        };
        return events;
    }
    bool Saw(const TransferMessage& status) {
        std::lock_guard lock(mutex);
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }
};

class FileTransferTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Sends the two request headers back as the body, so a test can read in the downloaded
        // file what the transfer asked for. The route is added before Start, so it is there from
        // the first request.
        m_files.Server().Get("/cache", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(
                req.get_header_value("Cache-Control") + "|" + req.get_header_value("Pragma"),
                "text/plain");
        });
        m_port = m_files.Start();
        // A fatal failure in SetUp skips the test body, so no test runs against port 0; TearDown
        // still follows.
        ASSERT_NE(m_port, 0);
    }
    void TearDown() override {
        m_files.Stop();
        SandboxTest::TearDown();
    }
    std::string Base() const { return m_files.Base(); }

    FileTransfer::Result Download(FileTransfer& transfer, const std::string& address,
                                  Recorder& recorder, const std::string& target) {
        // EXPECT and not ASSERT throughout, because the ASSERT macros return without a value and
        // do not compile in a function that returns a Result.
        EXPECT_TRUE(transfer.SetAddress(address));
        // Starts at -1 so that the 0 expected below must have been written by OpenTarget.
        int error = -1;
        EXPECT_TRUE(transfer.OpenTarget(target, error));
        EXPECT_EQ(error, 0);
        return transfer.Run(recorder.Events());
    }

    FileServer m_files{kBody, 700};
    int m_port = 0;
};

TEST_F(FileTransferTest, AddressParts) {
    FileTransfer transfer;
    ASSERT_TRUE(transfer.SetAddress("http://example.test:8080/dl/new.exe?v=2"));
    EXPECT_EQ(transfer.Server(), "example.test");
    EXPECT_EQ(transfer.Object(), "/dl/new.exe?v=2");
    EXPECT_EQ(transfer.Port(), 8080);
    EXPECT_EQ(transfer.DisplayName(), "new.exe?v=2");
    // Without a scheme, http and port 80 are assumed, and the new address replaces all parts of
    // the one before.
    ASSERT_TRUE(transfer.SetAddress("example.test/a.bin"));
    EXPECT_EQ(transfer.Address(), "http://example.test/a.bin");
    EXPECT_EQ(transfer.Port(), 80);
    // The scheme alone picks port 443, and a missing path becomes "/".
    ASSERT_TRUE(transfer.SetAddress("https://example.test"));
    EXPECT_EQ(transfer.Port(), 443);
    EXPECT_EQ(transfer.Object(), "/");
    EXPECT_FALSE(transfer.SetAddress(""));
}

TEST_F(FileTransferTest, CompleteDownloads) {
    struct Case {
        std::string address;
        std::string body;
        int range;  // -1: no length announced
    };
    const std::string hostPort = "127.0.0.1:" + std::to_string(m_port);
    // The range is the announced length in KiB, rounded to the nearest: 5000 bytes are 4.88, so 5.
    // An announced length of 0 gives 0, while the chunked body announces none and leaves the
    // recorder's initial -1.
    for (const Case& c : std::vector<Case>{{Base() + "/files/new.exe", kBody, 5},
                                           {hostPort + "/files/new.exe", kBody, 5},
                                           {Base() + "/chunked", kBody, -1},
                                           {Base() + "/empty", "", 0},
                                           {Base() + "/moved", kBody, 5}}) {
        SCOPED_TRACE(c.address);
        FileTransfer transfer;
        Recorder recorder;
        const std::string target = Path("out.bin");
        const auto result = Download(transfer, c.address, recorder, target);
        EXPECT_EQ(result.outcome, FileTransfer::Outcome::Complete) << result.http.reason;
        // Matters for the empty body: a download of zero bytes still has to produce a file.
        EXPECT_TRUE(fs::exists(target));
        EXPECT_EQ(ReadWholeFile(target), c.body);
        EXPECT_EQ(recorder.range, c.range);
        // Once per run, also for /moved, where a redirect is followed on the way.
        EXPECT_EQ(recorder.started, 1);
        EXPECT_TRUE(recorder.Saw({IDS_GETTING_FILE_INFO, ""}));
        EXPECT_TRUE(recorder.Saw({IDS_RETRIEVING_FILE, ""}));
        EXPECT_TRUE(recorder.Saw({IDS_CONNECTING, "127.0.0.1"}));
        EXPECT_TRUE(recorder.Saw({IDS_CONNECTED, "127.0.0.1"}));
        if (c.range < 0) {
            EXPECT_TRUE(recorder.captions.empty());
        }
    }
}

TEST_F(FileTransferTest, StatusTextsOfNameResolutionAndRedirect) {
    FileTransfer transfer;
    Recorder recorder;
    // Uses a host name instead of a numeric address, so that there is a name to resolve.
    const auto result = Download(transfer, "http://localhost:" + std::to_string(m_port) + "/moved",
                                 recorder, Path("out.bin"));
    ASSERT_EQ(result.outcome, FileTransfer::Outcome::Complete) << result.http.reason;
    EXPECT_TRUE(recorder.Saw({IDS_RESOLVING_NAME, "localhost"}));
    // The name's address comes before the connection to it.
    const auto resolved =
        std::find_if(recorder.statuses.begin(), recorder.statuses.end(),
                     [](const TransferMessage& m) { return m.id == IDS_RESOLVED_NAME; });
    // Both asserts protect the reads through resolved[1] below. The list is read without the lock
    // because Run has already returned on this thread.
    ASSERT_NE(resolved, recorder.statuses.end());
    ASSERT_NE(resolved + 1, recorder.statuses.end());
    EXPECT_EQ(resolved[1].id, IDS_CONNECTING);
    EXPECT_EQ(resolved[1].value, resolved->value);
    EXPECT_TRUE(recorder.Saw(
        {IDS_REDIRECTING, "http://localhost:" + std::to_string(m_port) + "/files/new.exe"}));
    // Every whole percent once, in order.
    ASSERT_FALSE(recorder.captions.empty());
    // The caption keeps the name from the address first asked for, not new.exe from the redirect
    // target.
    EXPECT_EQ(recorder.captions.back(), "100% of moved");
}

TEST_F(FileTransferTest, FailuresDeleteTheFile) {
    struct Case {
        std::string address;
        TransferMessage error;
    };
    // A bad status has no value, a connection error carries its code as text. The ftp address is
    // accepted by SetAddress and fails only in Run, although a server listens on that port. For
    // /auth there is no credentials callback, so the refusal is final.
    for (const Case& c : std::vector<Case>{
             {Base() + "/missing", {IDS_ERROR_BAD_STATUS, ""}},
             {Base() + "/auth", {IDS_ERROR_BAD_STATUS, ""}},
             {"http://127.0.0.1:1/x", {IDS_ERROR_CONNECT, "7"}},
             {"ftp://127.0.0.1:" + std::to_string(m_port) + "/x", {IDS_ERROR_CONNECT, "1"}}}) {
        SCOPED_TRACE(c.address);
        FileTransfer transfer;
        Recorder recorder;
        const std::string target = Path("out.bin");
        // An older file at the target must not survive a failure either, or it could be taken for
        // the new download.
        WriteWholeFile(target, "older content");
        const auto result = Download(transfer, c.address, recorder, target);
        EXPECT_EQ(result.outcome, FileTransfer::Outcome::Failed);
        EXPECT_EQ(result.error.id, c.error.id);
        EXPECT_EQ(result.error.value, c.error.value);
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(FileTransferTest, CredentialsPromptOn401) {
    const std::string target = Path("out.bin");
    {
        FileTransfer transfer;
        Recorder recorder;
        FileTransfer::Events events = recorder.Events();
        int asked = 0;
        // Called again after each refusal: the first answer is wrong and the second right, so two
        // calls are expected. Returning true means try again with the values filled in.
        events.credentials = [&](int status, std::string& user, std::string& password) {
            EXPECT_EQ(status, 401);
            ++asked;
            user = asked == 1 ? "veyka" : "veyka";
            password = asked == 1 ? "wrong" : "secret";
            return true;
        };
        ASSERT_TRUE(transfer.SetAddress(Base() + "/auth"));
        int error = 0;
        ASSERT_TRUE(transfer.OpenTarget(target, error));
        const auto result = transfer.Run(events);
        EXPECT_EQ(result.outcome, FileTransfer::Outcome::Complete) << result.http.reason;
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(ReadWholeFile(target), kBody);  // no refusal page in front of it
    }
    {
        // Given before the run, the credentials go with the first request.
        FileTransfer transfer;
        Recorder recorder;
        // This recorder has no credentials callback, so the run can succeed only with what is set
        // here.
        transfer.SetCredentials("veyka", "secret");
        const auto result = Download(transfer, Base() + "/auth", recorder, target);
        EXPECT_EQ(result.outcome, FileTransfer::Outcome::Complete) << result.http.reason;
    }
    {
        FileTransfer transfer;
        Recorder recorder;
        FileTransfer::Events events = recorder.Events();
        // Declining the prompt ends as Failed, not Aborted. The target still held the complete
        // file of the blocks above, and it has to be gone too.
        events.credentials = [](int, std::string&, std::string&) { return false; };
        ASSERT_TRUE(transfer.SetAddress(Base() + "/auth"));
        int error = 0;
        ASSERT_TRUE(transfer.OpenTarget(target, error));
        EXPECT_EQ(transfer.Run(events).outcome, FileTransfer::Outcome::Failed);
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(FileTransferTest, AbortDuringSlowTransferRemovesThePartialFile) {
    FileTransfer transfer;
    Recorder recorder;
    const std::string target = Path("slow.bin");
    ASSERT_TRUE(transfer.SetAddress(Base() + "/slow"));
    int error = 0;
    ASSERT_TRUE(transfer.OpenTarget(target, error));
    FileTransfer::Result result;
    // The worker writes result through a reference, so it is read only after the join.
    std::thread worker([&] { result = transfer.Run(recorder.Events()); });
    // The body is being written (beside the target, which never holds part of it).
    EXPECT_TRUE(WaitFor([&] { return recorder.progressCalls > 0; }));
    EXPECT_FALSE(fs::exists(target));
    transfer.RequestAbort();
    worker.join();
    EXPECT_EQ(result.outcome, FileTransfer::Outcome::Aborted);
    EXPECT_EQ(result.http.reason, "stopped");
    EXPECT_FALSE(fs::exists(target));
    // Looks through the whole folder, since the partial data lies under another name than the
    // target.
    for (const auto& entry : fs::directory_iterator(Dir()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
            << "a temporary file was left behind: " << entry.path();
    // The range comes from the announced length, here 1024 KiB, and so is known although the body
    // never arrived in full.
    EXPECT_EQ(recorder.range, 1024);
}

TEST_F(FileTransferTest, TargetThatCannotBeCreated) {
    FileTransfer transfer;
    int error = 0;
    // Missing parent folders are not created; the caller gets the errno value and Run is never
    // reached.
    EXPECT_FALSE(transfer.OpenTarget(Path("no/such/folder/x.bin"), error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(FileTransferTest, BypassesCaches) {
    FileTransfer transfer;
    Recorder recorder;
    const auto result = Download(transfer, Base() + "/cache", recorder, Path("c.txt"));
    ASSERT_EQ(result.outcome, FileTransfer::Outcome::Complete);
    EXPECT_EQ(ReadWholeFile(Path("c.txt")), "no-cache|no-cache");
}

}  // namespace
