#pragma once

#include <string>

#include "album/RunContext.h"
#include "persistence/AppSettings.h"
#include "platform/ProgramFiles.h"

// Puts the window program's files (the run context's, the settings' and so the cache's)
// into `dir`, as a portable program keeps them beside itself; returns the folder, ending
// with "/".
inline std::string UseSandboxFiles(RunContext& context, AppSettings& settings, std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    const ProgramFiles files = PortableFiles(dir);
    context.UseFiles(files);
    settings.UseProgramFiles(files);
    return dir;
}
