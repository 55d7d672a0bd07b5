#pragma once

#include <QStringList>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class HostsStore;

// What the command line asks of the program before it starts its window: print its
// options (--help, -h), print its version (--version, -v), or run. Read without an
// application object, from the arguments as given: Qt's own options (-platform, -reverse
// and the like) are still among them and, like anything else the program does not know,
// are left alone here, as the clean-up command "delete PATH" and --site are.
enum class StartAction { Run, Help, Version };
StartAction ReadStartAction(const QStringList& arguments);

// The text StartAction Help or Version prints on standard output, in the interface's
// language; needs an application object (a QCoreApplication will do).
QString StartActionText(StartAction action);

// Deletes `path` as soon as that succeeds: retries every `interval` while the file still
// exists, ends when it is gone or when `stop` (when given) is set. A freshly updated copy
// runs it on the copy it replaced.
void DeleteWhenFree(const std::string& path,
                    std::chrono::milliseconds interval = std::chrono::milliseconds(1000),
                    const std::atomic<bool>* stop = nullptr);

// The command-line check of the start-up: for the arguments (program, "delete" in any
// letter case, path, ...) a thread of the object's deletes the path once it is free. The
// object's end stops the retries and joins the thread; a file still held then stays.
class CommandLineCleanup {
public:
    CommandLineCleanup() = default;
    CommandLineCleanup(const CommandLineCleanup&) = delete;
    CommandLineCleanup& operator=(const CommandLineCleanup&) = delete;
    ~CommandLineCleanup();

    // True when the thread was started; every other command line is ignored.
    bool Start(const QStringList& arguments);

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// "--site HOST[:PORT]" (or "--site=HOST[:PORT]") points every outside service of `hosts`
// at one host for this run: the album site, the portal, the update, publisher and
// recommend hosts (a local demo site serves them all). Nothing is saved. True when a valid
// host was applied; a malformed host is reported on standard error and ignored.
bool ApplySiteFromCommandLine(const QStringList& arguments, HostsStore& hosts);
