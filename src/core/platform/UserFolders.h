#pragma once

#include <optional>
#include <string>

#include "platform/ProgramFiles.h"

// The user's own folders that a program placed by the install step keeps its files in,
// one file per system (posix/: the XDG folders, windows/: %APPDATA% and %LOCALAPPDATA%).
// Each ends with "/"; the program's own folder goes below them.
struct UserFolders {
    std::string config;
    std::string data;
    std::string cache;
};
UserFolders InstalledUserFolders(const EnvLookup& env);

// The process's environment as the lookups above read it, in UTF-8.
std::optional<std::string> ProcessEnv(const char* name);
