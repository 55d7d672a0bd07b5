#pragma once

#include <cstddef>
#include <string>

// What the platform says about paths, one file per system (posix/, windows/).

// The full path of the running executable with "/" between its levels; empty when the
// system does not tell.
std::string ExecutablePath();

// True for a character that separates the levels of a path: "/" everywhere, and "\" on
// Windows too.
bool IsPathSeparator(char c);

// The length of the root that an absolute path begins with ("/"; on Windows also "C:/"
// and "C:\"); 0 for a relative path.
size_t RootLength(const std::string& path);

// True for a file name that the system takes for a device in whatever folder it stands
// (on Windows CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, also before an
// extension or trailing spaces): a file made under it would be the device. Never on POSIX.
bool IsDeviceName(const std::u32string& name);
