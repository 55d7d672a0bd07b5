#include "persistence/AppSettings.h"

#include "persistence/Ini.h"
#include "persistence/IniDocument.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "site/SiteHosts.h"

namespace {

const char kMain[] = "main";
const char kWindow[] = "window";

// An integer key of the file and the field it fills, in the order of the file.
struct IntKey {
    const char* section;
    const char* key;
    std::atomic<int32_t> AppSettings::*field;
    int32_t defaultValue;
};

// "savepath" sits between "downtimeout" and "needno"; its place in this table is marked by
// kSavePathAfter.
const IntKey kIntKeys[] = {
    {kMain, "viewstyle", &AppSettings::viewstyle, 0},
    {kMain, "downstyle", &AppSettings::downstyle, 0},
    {kMain, "downtimeout", &AppSettings::downtimeout, kDefaultDownloadTimeout},
    {kMain, "needno", &AppSettings::needno, 1},
    {kMain, "dupfilter", &AppSettings::dupfilter, 0},
    {kMain, "downsleep", &AppSettings::downsleep, 0},
    {kMain, "showedtmsg", &AppSettings::showedtmsg, 1},
    {kWindow, "top", &AppSettings::top, 0},
    {kWindow, "left", &AppSettings::left, 0},
    {kWindow, "right", &AppSettings::right, 0},
    {kWindow, "bottom", &AppSettings::bottom, 0},
};
constexpr size_t kSavePathAfter = 3;

void ReadHosts(const IniDocument& doc, HostsStore& store) {
    SiteHosts hosts = store.Current();
    bool changed = false;
    auto take = [&](const char* key, std::string& field) {
        if (auto value = doc.Get("hosts", key)) {
            field = CutIniValue(*value);
            changed = true;
        }
    };
    take("albumsite", hosts.albumSite);
    take("update", hosts.update);
    take("publisher", hosts.publisher);
    take("recommend", hosts.recommend);
    take("portal", hosts.portalUrl);
    if (changed) store.Set(hosts);
}

}  // namespace

std::string AppSettings::SettingsPath() const {
    return cfgPath.empty() ? m_files.settingsFile : cfgPath;
}

void AppSettings::Load(HostsStore* hosts, bool readFile) {
    // One read of the file serves every key; a file that cannot be read counts as missing.
    IniDocument doc;
    m_loadProblem.clear();
    if (readFile && !doc.Load(SettingsPath(), &m_loadProblem)) doc = IniDocument();
    auto readInt = [&](const IntKey& k) {
        auto value = doc.Get(k.section, k.key);
        (this->*k.field) = value ? ParseIniInt(CutIniValue(*value)) : k.defaultValue;
    };
    for (size_t i = 0; i < std::size(kIntKeys); ++i) {
        if (i == kSavePathAfter) {
            auto value = doc.Get(kMain, "savepath");
            SetSavePath(CutIniValue(value ? *value : m_files.defaultSaveDir));
        }
        readInt(kIntKeys[i]);
    }
    auto jobs = doc.Get(kMain, "downjobs");
    downjobs = jobs ? ParseIniInt(CutIniValue(*jobs)) : 1;
    if (hosts) ReadHosts(doc, *hosts);
}

bool AppSettings::Save() {
    const std::string path = SettingsPath();
    if (!PrepareFolderOf(m_files, path)) return false;
    IniDocument doc;
    // A file that exists but cannot be read is left alone rather than replaced.
    if (!doc.Load(path)) return false;
    bool ok = true;
    for (size_t i = 0; i < std::size(kIntKeys); ++i) {
        if (i == kSavePathAfter) ok = doc.Set(kMain, "savepath", SavePath()) && ok;
        const IntKey& k = kIntKeys[i];
        ok = doc.Set(k.section, k.key, std::to_string((this->*k.field).load())) && ok;
    }
    ok = doc.Set(kMain, "downjobs", std::to_string(downjobs.load())) && ok;
    // A refused value (a save path with a line break) keeps the file's old value; the
    // other keys are still written and the save answers false.
    return doc.Save(path, m_beforeRename) && ok;
}

std::string AppSettings::SavePath() const {
    std::lock_guard lock(m_savepathLock);
    return m_savepath;
}

void AppSettings::SetSavePath(const std::string& path) {
    std::lock_guard lock(m_savepathLock);
    m_savepath = path;
}

std::string AppSettings::HistoryPath() const { return m_files.historyFile; }

std::string AppSettings::PreparedHistoryPath() const {
    // The store creates its file on first use, also for the viewer and the clear command.
    const std::string path = HistoryPath();
    PrepareFolderOf(m_files, path);
    return path;
}

void AppSettings::OpenHistory() { m_history.Open(PreparedHistoryPath()); }

bool AppSettings::CloseHistory() { return m_history.Close(); }

bool AppSettings::IsInHistory(const std::string& url) { return m_history.Contains(url); }

void AppSettings::AddHistory(const std::string& url, const std::string& file) {
    m_history.Add(url, file);
}

bool AppSettings::FlushHistory(std::chrono::milliseconds patience,
                               const std::function<void()>& onWaiting) {
    return m_history.Flush(patience, onWaiting);
}

void AppSettings::SetHistoryProblemHandler(HistoryProblemHandler handler) {
    m_history.SetProblemHandler(std::move(handler));
}

void AppSettings::ClearHistory() { m_history.Clear(PreparedHistoryPath()); }

bool AppSettings::ListHistory(std::vector<HistoryRow>& rows) {
    return m_history.List(PreparedHistoryPath(), rows);
}
