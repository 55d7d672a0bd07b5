#pragma once

#include <string>

#include "album/RunContext.h"
#include "app/Application.h"
#include "persistence/AppSettings.h"
#include "platform/ProgramFiles.h"

// Puts the window program's files (its run context's, the settings' and so the cache's)
// into `dir`, as a portable program keeps them beside itself; returns the folder, ending
// with "/".
inline std::string UseSandboxFiles(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    const ProgramFiles files = PortableFiles(dir);
    TheRunContext().UseFiles(files);
    theSettings.UseProgramFiles(files);
    return dir;
}
