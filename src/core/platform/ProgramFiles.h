#pragma once

#include <functional>
#include <optional>
#include <string>

// Every file the program keeps, in one place. A portable program keeps them beside its
// executable; a program that the install step placed keeps them in the user's XDG
// folders and never writes into its prefix. Folders end with "/".
struct ProgramFiles {
    bool installed = false;
    std::string settingsFile;    // "VeykaAlbum.cfg"
    std::string historyFile;     // "VeykaAlbum.dwn"
    std::string exportFile;      // "迅雷下载地址列表.txt"
    std::string tmpDir;          // the thumbnails
    std::string cacheDir;        // cache mode's pictures
    std::string defaultSaveDir;  // "savepath" when the settings file names none
};

// The file that the install step puts into <prefix>/share/veyka-album/ beside the
// programs' <prefix>/bin/; its presence is what tells an installed program.
extern const char* const kInstallMarkerName;  // "installed"

// Everything in the folder `dir` (ending with "/"), the layout of the build folder, the
// demo and the tests.
ProgramFiles PortableFiles(const std::string& dir);

// The user's folders, read through `env` (a missing variable is nullopt): the settings
// in $XDG_CONFIG_HOME/VeykaAlbum/, history and export in $XDG_DATA_HOME/VeykaAlbum/, tmp
// and the cache in $XDG_CACHE_HOME/VeykaAlbum/, pictures in `picturesDir` + "VeykaAlbum/".
// A variable that is unset, empty or not absolute takes its default under $HOME.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
ProgramFiles InstalledFiles(const EnvLookup& env, const std::string& picturesDir);

// The user's pictures folder: what `xdg-user-dir PICTURES` names, else $HOME/Pictures
// (also when the command answers with the home folder itself, its "not configured").
std::string UserPicturesDir(const EnvLookup& env);

// True when the program in `exeDir` (ending with "/") was placed by the install step
// (its own or the package's): such a program is looked after by the package manager.
bool IsPlacedByInstallStep(const std::string& exeDir);

// True when `exeDir` holds a program placed by the install step with no settings file
// beside it; a settings file there keeps such a program portable.
bool IsInstalledLayout(const std::string& exeDir);

// The running program's files, from the executable's folder and the environment. A front
// end decides them once at its start and keeps them: a program that changed its mind half
// way would split its settings and history over two places.
ProgramFiles DecideProgramFiles();

// Creates the folder of `file` (and its parents) when `files` lie in the XDG folders,
// which may not exist yet for a new user; false when it could not. A portable program's
// folder is left as it is, as it always was.
bool PrepareFolderOf(const ProgramFiles& files, const std::string& file);

// Creates `dir` when it is the installed program's default save folder, which is made on
// first use; any other folder is the user's choice and is left as it is.
void PrepareDefaultSaveDir(const ProgramFiles& files, const std::string& dir);
