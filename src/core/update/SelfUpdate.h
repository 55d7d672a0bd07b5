#pragma once

#include <atomic>
#include <functional>
#include <string>

struct RunContext;

// The version check at start and on command, and the replacement of the running program
// by a newer, signed one. The steps that need a window (the question box and the download
// dialog) come in as functions, so the flow runs the same in the window program and in
// the tests.
// What the flow tells the status bar; the window puts it into words.
enum class UpdateNews {
    UpToDate,
    NoVersionInfo,      // no descriptor could be read
    DeclinedOpened,     // a new version, not taken; the product page was opened
    Declined,           // a new version, not taken; the product page could not be opened
    SignatureMissing,   // the update was deleted: its signature could not be fetched
    SignatureRejected,  // the update was deleted: its signature does not verify
};

struct UpdateUi {
    // The update question for the announced `version` with the publisher's `news`: Yes
    // and No; true for Yes.
    std::function<bool(const std::string& version, const std::string& news)> askToUpdate;
    // The download dialog for `address` into `target`, replacing an existing file without
    // asking; true only when the whole file was written.
    std::function<bool(const std::string& address, const std::string& target)> download;
    // Starts the verified new executable and ends the process; SelfReplace when empty.
    std::function<void(const std::string& newExecutable)> replace;
    // News for status pane `pane`; `version` is the announced one where the news names it.
    std::function<void(UpdateNews news, const std::string& version, int pane)> report;
    // The front end's context: its notices and browser, the hosts the version descriptor is
    // asked from, the settings file that may name the publisher's key and the record of
    // what the descriptor announced. Without one the flow's notices go unsaid, the product
    // page is not opened, the built-in hosts and key are used and the findings are kept by
    // the call alone.
    // The flow writes what the descriptor announced into its update record.
    RunContext* context = nullptr;
    // The running executable's folder, where a new version is written; empty for AppDir().
    std::string programDir;
    // Set by the front end that closes while the flow runs: the flow's own requests end at
    // once as failed (the download dialog has a cancel of its own).
    const std::atomic<bool>* cancel = nullptr;
};

// The start-up check, on its own worker thread. Does nothing without `ui`. Up to date:
// the status panes 0 and 2 say so; no descriptor: notice 1, or for a program the install
// step placed only status pane 2; otherwise the question, and on Yes UpdateNow on this
// thread, on No the product page in the browser.
int UpdateCheckAtStart(const UpdateUi* ui);

// The update command, on its own worker thread. Only one runs at a time: a second one
// started meanwhile ends at once. A different announced version is downloaded into
// AppDir, its signature (download address + ".minisig") checked against the publisher
// key, and only a verified file is started; any other file is deleted and status pane 2
// is told why. A program that may not replace itself opens the help address instead.
int UpdateNow(const UpdateUi* ui);

// False for a program that the install step placed (its package updates it) and for one
// that cannot write its folder or its executable `executable`.
bool MayReplaceItself(const std::string& executable);

// Makes `newExecutable` executable and starts it with the arguments "delete" and
// `oldExecutable`, inheriting no descriptors; false when it could not be started.
bool LaunchReplacement(const std::string& newExecutable, const std::string& oldExecutable);

// The full path of the running executable.
std::string RunningExecutablePath();

// Starts the new executable with "delete" and the running executable's path and ends the
// process at once with status 0, whether or not the start succeeded. The window's closing
// steps do not run.
[[noreturn]] void SelfReplace(const std::string& newExecutable);
