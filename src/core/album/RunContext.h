#pragma once

#include "album/RunControl.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "site/DownloadCache.h"
#include "site/SiteHosts.h"
#include "site/TransferLoop.h"
#include "update/SoftInfo.h"

// What the runs of one front end share, made once by that front end (the command line in
// main(), the window at its start, a test in its fixture) and handed by reference to what
// needs it. The core keeps none of this itself, so two contexts never meet: each test
// builds its own instead of resetting what an earlier one left behind.
struct RunContext {
    // Decided by the front end before its first run (DecideProgramFiles, or a test's
    // sandbox): the program's files, and cache mode's cache in their cache folder.
    void UseFiles(const ProgramFiles& programFiles) {
        files = programFiles;
        cache.Configure(files.cacheDir, DownloadCache::kDefaultLimit);
    }

    RunControl control;
    // The status line, tray, notices and browser of the front end, and its UI thread.
    Services services;
    // The hosts of the album site and of the publisher's services.
    HostsStore hosts;
    // Asked in steady mode when the server answers 401 or 407; set before a run starts.
    // Empty (the command line, most tests): such a download fails.
    CredentialsHandler credentials;
    ProgramFiles files;
    DownloadCache cache;
    // What the version descriptor announced last, and the program's web pages.
    SoftInfo softInfo;
};
