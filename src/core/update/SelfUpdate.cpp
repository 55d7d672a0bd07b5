#include "update/SelfUpdate.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "album/RunContext.h"
#include "platform/AppDir.h"
#include "platform/FileOps.h"
#include "platform/Processes.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "platform/SystemPaths.h"
#include "platform/Utf8Path.h"
#include "site/Http.h"
#include "update/Minisign.h"
#include "update/SoftInfo.h"
#include "update/UpdateCheck.h"

namespace {

constexpr int32_t kSignatureSeconds = 10;

// Free when clear; taken without waiting, so a second update command ends at once. It is
// the process's own: what it guards is the running executable and the new one beside it,
// of which a process has one whatever front end or context started the update.
std::atomic_flag g_updateGuard = ATOMIC_FLAG_INIT;

class UpdateGuard {
public:
    UpdateGuard() : m_taken(!g_updateGuard.test_and_set()) {}
    ~UpdateGuard() {
        if (m_taken) g_updateGuard.clear();
    }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;
    bool Taken() const { return m_taken; }

private:
    bool m_taken;
};

void Report(const UpdateUi& ui, UpdateNews news, const std::string& version, int pane) {
    if (ui.report) ui.report(news, version, pane);
}

SiteHosts HostsOf(const UpdateUi& ui) {
    return ui.context ? ui.context->hosts.Current() : SiteHosts();
}

std::string SettingsFileOf(const UpdateUi& ui) {
    return ui.context ? ui.context->files.settingsFile : std::string();
}

std::string ProgramDirOf(const UpdateUi& ui) {
    return ui.programDir.empty() ? AppDir() : ui.programDir;
}

void Notice(const UpdateUi& ui, int code) {
    if (ui.context) ui.context->services.MainNotice(code);
}

bool OpenHelp(const UpdateUi& ui, const SoftInfo& info) {
    return ui.context && ui.context->services.OpenUrl(info.HelpUrl());
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Nothing downloaded is started unless the publisher signed it: the signature file lies
// beside the executable. A file that fails is deleted, and pane 2 tells the user why the
// update did not run.
bool VerifyDownloadedUpdate(const UpdateUi& ui, const std::string& address,
                            const std::string& target) {
    // The download dialog takes an address without a scheme as http; so does this fetch.
    std::string signatureAddress = address + ".minisig";
    if (!IsHttpAddress(signatureAddress)) signatureAddress = "http://" + signatureAddress;
    std::string signature;
    TransferLoop loop(ui.cancel);
    const bool fetched = HttpGetText(signatureAddress, signature, kSignatureSeconds, nullptr,
                                     &loop) != HTTP_FAILED &&
                         !signature.empty();
    std::string bytes;
    const bool verified =
        fetched && ReadFileBytes(target, bytes) &&
        IsMinisignVerified(bytes, signature, PublisherPublicKey(SettingsFileOf(ui)));
    if (verified) return true;
    std::error_code ec;
    std::filesystem::remove(Utf8Path(target), ec);
    Report(ui, fetched ? UpdateNews::SignatureRejected : UpdateNews::SignatureMissing, {}, 2);
    return false;
}

}  // namespace

int UpdateCheckAtStart(const UpdateUi* ui) {
    if (!ui) return 0;
    // Without a context the flow's findings are its own, for this call only.
    SoftInfo own;
    SoftInfo& found = ui->context ? ui->context->softInfo : own;
    TransferLoop loop(ui->cancel);
    if (FetchSoftInfo(found, UPDATE_NAME, DescriptorAddress(HostsOf(*ui)), &loop) == 0) {
        // A packaged program is updated by its package manager, so an offline start is no
        // news worth a box; the status line still says that no answer came.
        if (IsPlacedByInstallStep(ProgramDirOf(*ui)))
            Report(*ui, UpdateNews::NoVersionInfo, {}, 2);
        else
            Notice(*ui, NOTICE_NO_VERSION_INFO);
        return 0;
    }
    const SoftInfoValues info = found.Snapshot();
    if (!IsOutOfDate(info.version)) {
        Report(*ui, UpdateNews::UpToDate, info.version, 0);
        Report(*ui, UpdateNews::UpToDate, info.version, 2);
        return 0;
    }
    const bool yes = ui->askToUpdate && ui->askToUpdate(info.version, info.news);
    if (yes) {
        UpdateNow(ui);
        return 0;
    }
    const bool opened = OpenHelp(*ui, found);
    Report(*ui, opened ? UpdateNews::DeclinedOpened : UpdateNews::Declined, info.version, 2);
    return 0;
}

int UpdateNow(const UpdateUi* ui) {
    if (!ui) return 0;
    UpdateGuard guard;
    if (!guard.Taken()) return 0;
    // Without a context the flow's findings are its own, for this call only.
    SoftInfo own;
    SoftInfo& found = ui->context ? ui->context->softInfo : own;
    TransferLoop loop(ui->cancel);
    if (FetchSoftInfo(found, UPDATE_NAME, DescriptorAddress(HostsOf(*ui)), &loop) == 0) {
        Notice(*ui, NOTICE_NO_VERSION_INFO);
        return 0;
    }
    const SoftInfoValues info = found.Snapshot();
    if (!IsOutOfDate(info.version)) {
        Report(*ui, UpdateNews::UpToDate, info.version, 0);
        Notice(*ui, NOTICE_UP_TO_DATE);
        return 0;
    }
    if (!MayReplaceItself(
            JoinPath(ProgramDirOf(*ui), Utf8Text(Utf8Path(RunningExecutablePath()).filename())))) {
        // Writing a versioned executable beside a packaged one would leave a stray file
        // that no package owns; the user gets the new version where the help page says.
        OpenHelp(*ui, found);
        return 0;
    }
    const std::string target = UpdateTargetPath(ProgramDirOf(*ui), info.name, info.version);
    if (!ui->download || !ui->download(info.downurl, target)) return 0;
    if (!VerifyDownloadedUpdate(*ui, info.downurl, target)) return 0;
    if (ui->replace)
        ui->replace(target);
    else
        SelfReplace(target);
    return 0;
}

bool MayReplaceItself(const std::string& executable) {
    const std::string dir = Utf8Text(Utf8Path(executable).parent_path()) + "/";
    if (IsPlacedByInstallStep(dir)) return false;
    if (!fileops::IsWritable(dir)) return false;
    // A program not yet on disk under that name (a test's folder) has nothing to refuse.
    return !fileops::PathExists(executable) || fileops::IsWritable(executable);
}

bool LaunchReplacement(const std::string& newExecutable, const std::string& oldExecutable) {
    if (!fileops::PathExists(newExecutable)) return false;
    // Execute rights wherever read rights are: the download wrote a plain file.
    fileops::MakeRunnable(newExecutable);
    return StartProgram({newExecutable, "delete", oldExecutable});
}

std::string RunningExecutablePath() { return ExecutablePath(); }

void SelfReplace(const std::string& newExecutable) {
    LaunchReplacement(newExecutable, RunningExecutablePath());
    // Ends at once like the platform's process exit: no window closes, no settings are
    // written, and worker threads are not waited for.
    std::fflush(nullptr);
    std::_Exit(0);
}
