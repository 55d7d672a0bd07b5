#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "persistence/HistoryStore.h"
#include "persistence/IniDocument.h"
#include "platform/ProgramFiles.h"

class HostsStore;
class Services;

// The download time-out in seconds that "downtimeout" starts with, and that stands in for
// a value of 0 or less.
constexpr int32_t kDefaultDownloadTimeout = 5;

// Status pane 2 while the end of a run waits for another program's lock on the history.

// The record of the options and the main window's last rectangle, one per front end; the
// field names are the keys of the settings file "VeykaAlbum.cfg" (ProgramFiles says where
// it lies). Integer fields are atomic so that the download worker may read them while the
// options page saves.
class AppSettings {
public:
    AppSettings() = default;
    explicit AppSettings(const ProgramFiles& files) : m_files(files) {}

    // Where the program's own settings file and history lie; set by the front end before
    // the first Load, while no worker reads the record.
    void UseProgramFiles(const ProgramFiles& files) { m_files = files; }
    // Handed to every Save's rewrite of the file (see IniBeforeRenameHook); tests only.
    void SetBeforeRenameHook(IniBeforeRenameHook hook) { m_beforeRename = std::move(hook); }

    // Reads the twelve keys (missing ones take their defaults) and, into `hosts` when
    // given, the hosts of the outside services from the read-only section "hosts". Without
    // `readFile` every key takes its default and no file is touched.
    void Load(HostsStore* hosts = nullptr, bool readFile = true);
    // Why the last Load ignored the settings file (it is no regular file, too large or
    // unreadable) and took the defaults; empty when it read the file or found none.
    const std::string& LoadProblem() const { return m_loadProblem; }
    // Writes the twelve keys and "downjobs" in one atomic rewrite of the file that keeps every
    // other line; false when the file could not be written (the record keeps its values).
    bool Save();

    // savepath is guarded by its lock; readers get a copy.
    std::string SavePath() const;
    void SetSavePath(const std::string& path);

    // Another settings file than the program's own (tests, a second record); empty for
    // the program's own, which SettingsPath names.
    std::string cfgPath;
    std::string SettingsPath() const;

    std::atomic<int32_t> viewstyle{0};
    std::atomic<int32_t> downstyle{0};
    std::atomic<int32_t> downtimeout{kDefaultDownloadTimeout};
    std::atomic<int32_t> needno{1};
    std::atomic<int32_t> dupfilter{0};
    std::atomic<int32_t> downsleep{0};
    std::atomic<int32_t> showedtmsg{0};
    // Pictures fetched at once; the options page offers 1 to 16, the engine takes any value
    // within that range.
    std::atomic<int32_t> downjobs{1};
    std::atomic<int32_t> top{0}, left{0}, right{0}, bottom{0};

    // The download history store ("VeykaAlbum.dwn"); see HistoryStore for how the
    // viewer and the clear command live beside a download run that holds it open.
    std::string HistoryPath() const;
    void OpenHistory();
    bool CloseHistory();
    bool HistoryIsOpen() const { return m_history.IsOpen(); }
    bool IsInHistory(const std::string& url);
    void AddHistory(const std::string& url, const std::string& file);
    void WaitForHistory() { m_history.WaitUntilWritten(); }
    // At the end of a download run, off the GUI thread: waits up to `patience` for the rows
    // another program's lock holds back, calling `onWaiting` once when the wait begins.
    bool FlushHistory(std::chrono::milliseconds patience = HistoryStore::kLockPatience,
                      const std::function<void()>& onWaiting = {});
    void SetHistoryProblemHandler(HistoryProblemHandler handler);
    uint64_t HistoryRowsNotWritten() const { return m_history.RowsNotWritten(); }
    void ClearHistory();
    bool ListHistory(std::vector<HistoryRow>& rows);

private:
    std::string PreparedHistoryPath() const;

    ProgramFiles m_files;
    std::string m_loadProblem;
    IniBeforeRenameHook m_beforeRename;
    mutable std::mutex m_savepathLock;
    std::string m_savepath;
    HistoryStore m_history;
};
