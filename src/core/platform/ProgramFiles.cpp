/*
 * Decides where the program's files lie: all under the executable's folder, or spread over the
 * user's folders when the install marker is found and no settings file lies beside the program.
 * DecideProgramFiles makes that choice, and FilesIn fills in the paths for both layouts. The
 * functions that make folders act only on the installed layout.
 */
#include "platform/ProgramFiles.h"

#include <filesystem>

#include "platform/AppDir.h"
#include "platform/FileOps.h"
#include "platform/UserFolders.h"
#include "platform/Utf8Path.h"

const char* const kInstallMarkerName = "installed";

namespace {

const char kBaseName[] = "VeykaAlbum";
const char kExportName[] = "迅雷下载地址列表.txt";
// The install step puts the programs into <prefix>/bin/ and the marker here.
const char kMarkerFromBin[] = "../share/veyka-album/";

std::string WithSlash(std::string dir) {
    // An empty folder stays empty; a slash added to it would name the root.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// The names inside the folders are the same in both layouts; only the folders differ.
ProgramFiles FilesIn(bool installed, const std::string& config, const std::string& data,
                     const std::string& cache, const std::string& save) {
    // The names are simply appended, so each folder must arrive with its final slash: "/opt/va/"
    // gives "/opt/va/VeykaAlbum.cfg" and "/opt/va/tmp/cache/".
    ProgramFiles files;
    files.installed = installed;
    files.settingsFile = config + kBaseName + ".cfg";
    files.historyFile = data + kBaseName + ".dwn";
    files.exportFile = data + kExportName;
    files.tmpDir = cache + "tmp/";
    files.cacheDir = cache + "tmp/cache/";
    files.defaultSaveDir = save;
    return files;
}

}  // namespace

ProgramFiles PortableFiles(const std::string& dir) { return FilesIn(false, dir, dir, dir, dir); }

ProgramFiles InstalledFiles(const EnvLookup& env, const std::string& picturesDir) {
    const UserFolders folders = InstalledUserFolders(env);
    const std::string own = std::string(kBaseName) + "/";
    return FilesIn(true, folders.config + own, folders.data + own, folders.cache + own,
                   WithSlash(picturesDir) + own);
}

bool IsPlacedByInstallStep(const std::string& exeDir) {
    // For "/usr/bin/" this looks for "/usr/bin/../share/veyka-album/installed".
    return fileops::PathExists(exeDir + kMarkerFromBin + kInstallMarkerName);
}

bool IsInstalledLayout(const std::string& exeDir) {
    // A settings file beside the program outweighs the marker and keeps the layout portable.
    return IsPlacedByInstallStep(exeDir) && !fileops::PathExists(exeDir + kBaseName + ".cfg");
}

ProgramFiles DecideProgramFiles() {
    const std::string exeDir = AppDir();
    if (!IsInstalledLayout(exeDir)) return PortableFiles(exeDir);
    return InstalledFiles(ProcessEnv, UserPicturesDir(ProcessEnv));
}

bool PrepareFolderOf(const ProgramFiles& files, const std::string& file) {
    if (!files.installed) return true;
    const std::filesystem::path parent = Utf8Path(file).parent_path();
    // A bare file name has no folder to make.
    if (parent.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    // Folders that already exist are no error, so this can be called before every write.
    return !ec;
}

void PrepareDefaultSaveDir(const ProgramFiles& files, const std::string& dir) {
    // Only the default folder is made, whether or not `dir` has its final slash; another folder is
    // left alone.
    if (!files.installed || WithSlash(dir) != files.defaultSaveDir) return;
    std::error_code ec;
    std::filesystem::create_directories(Utf8Path(files.defaultSaveDir), ec);
}
