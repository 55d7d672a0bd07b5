#pragma once

#include <QStringList>
#include <chrono>
#include <string>

class HostsStore;

// Deletes `path` as soon as that succeeds: retries every `interval` while the file still
// exists, ends when it is gone. A freshly updated copy runs it on the copy it replaced.
void DeleteWhenFree(const std::string& path,
                    std::chrono::milliseconds interval = std::chrono::milliseconds(1000));

// The command-line check of the start-up: for the arguments (program, "delete" in any
// letter case, path, ...) a detached clean-up thread deletes the path once it is free.
// True when the thread was started; every other command line is ignored.
bool StartCleanupFromCommandLine(const QStringList& arguments);

// "--site HOST[:PORT]" (or "--site=HOST[:PORT]") points every outside service of `hosts`
// at one host for this run: the album site, the portal, the update, publisher and
// recommend hosts (a local demo site serves them all). Nothing is saved. True when a valid
// host was applied; a malformed host is reported on standard error and ignored.
bool ApplySiteFromCommandLine(const QStringList& arguments, HostsStore& hosts);
