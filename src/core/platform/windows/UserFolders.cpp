#include "platform/UserFolders.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdlib>

#include "platform/windows/WideText.h"

namespace {

// "/" between the levels as everywhere in the core, and one at the end.
std::string AsFolder(std::string dir) {
    for (char& c : dir)
        if (c == '\\') c = '/';
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// "C:\..." or "\\server\share\...": a relative value would depend on the current folder.
bool IsAbsolute(const std::string& path) {
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool network = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
                         (path[1] == '\\' || path[1] == '/');
    return drive || network;
}

std::string KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) out = Utf16ToUtf8(path);
    CoTaskMemFree(path);
    return out.empty() ? std::string() : AsFolder(out);
}

// The variable when it names an absolute folder, else the system's own answer.
std::string UserDir(const EnvLookup& env, const char* name, REFKNOWNFOLDERID id) {
    auto value = env(name);
    if (value && IsAbsolute(*value)) return AsFolder(*value);
    return KnownFolder(id);
}

}  // namespace

// Settings and history roam with the user; the thumbnails and the cache stay on the machine.
UserFolders InstalledUserFolders(const EnvLookup& env) {
    return {UserDir(env, "APPDATA", FOLDERID_RoamingAppData),
            UserDir(env, "APPDATA", FOLDERID_RoamingAppData),
            UserDir(env, "LOCALAPPDATA", FOLDERID_LocalAppData)};
}

std::string UserPicturesDir(const EnvLookup& env) {
    std::string pictures = KnownFolder(FOLDERID_Pictures);
    if (!pictures.empty()) return pictures;
    auto profile = env("USERPROFILE");
    if (profile && IsAbsolute(*profile)) return AsFolder(*profile) + "Pictures/";
    return {};
}

std::optional<std::string> ProcessEnv(const char* name) {
    const wchar_t* value = _wgetenv(Utf8ToUtf16(name).c_str());
    if (!value) return std::nullopt;
    return Utf16ToUtf8(value);
}
