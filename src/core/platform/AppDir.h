#pragma once

#include <string>

// The directory of the running executable, always ending with "/". Where the program's
// own files lie is decided from it (ProgramFiles).
std::string AppDir();

// The executable's base name ("VeykaAlbum", "veyka-album"), used as the user agent.
std::string AppName();

// Joins a directory and a name with exactly one separator between them.
std::string JoinPath(const std::string& dir, const std::string& name);
