#pragma once

#include <functional>
#include <string>

// The rules a save folder must pass before the folder picker accepts it. A folder is an
// absolute path ("/" alone is the root; on Windows a drive, "C:\" or "C:/", begins it and
// "\" separates as well as "/") whose every component is a name that Windows
// would also accept, so that the same save folder stays usable there.

enum FolderPathResult : int {
    FOLDER_OK = 0,
    FOLDER_INVALID = 1,
    FOLDER_CANNOT_CREATE = 2,
    FOLDER_DECLINED = -1,  // the user did not want the missing folder created
};

// False for an empty name, one that begins or ends with a tab, a blank or a full stop,
// and one that holds a character no file name may hold (IsForbiddenNameChar).
bool IsValidPathComponent(const std::string& name);

// FOLDER_OK when `path` is a valid folder path (and, with `create`, exists afterwards),
// FOLDER_INVALID when it is not absolute, ends with a separator other than the root's,
// has an empty component or one that IsValidPathComponent refuses, and
// FOLDER_CANNOT_CREATE when `create` is set and a level could not be made into a folder.
// With `create`, the levels are made from the root downwards; existing ones are kept.
int CheckFolderPath(const std::string& path, bool create);

// True when `path` names an existing folder (not a file).
bool FolderExists(const std::string& path);

// What EnsureFolderExists needs from a window: whether to create the missing folder
// `path` (true for Yes), and a warning with an OK button for an error result of
// CheckFolderPath. `path` is passed as given, for the texts.
struct FolderPrompts {
    std::function<bool(const std::string& path)> askCreate;
    std::function<void(int error, const std::string& path)> warn;
};

// FOLDER_OK when the folder exists or was created after the user agreed; the error of
// CheckFolderPath after its warning was shown; FOLDER_DECLINED when the user did not want
// the folder created. Without a question handler a missing folder counts as declined.
int EnsureFolderExists(const std::string& path, const FolderPrompts& prompts);
