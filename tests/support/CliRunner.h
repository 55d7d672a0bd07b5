#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Runs the real veyka-album from a copy in the sandbox folder `dir`, so that its settings
// file and history (beside the executable) are the test's own.

struct CliResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

// Exit status of the child when it cannot make its read-only folder.
constexpr int kNoReadOnlyMount = 99;

// Stdout and stderr go to files in `dir`, numbered per run, so that several runs may share
// one folder (and so one history) at the same time; `whileRunning` may act on the pid. With
// `readOnly` set, the child first makes that folder read-only in a mount namespace of its
// own: a read-only bind mount refuses writes even to root, which file modes do not, and
// it vanishes with the child. `environment` ("NAME=value", or "NAME=" to remove one) is
// set in the child; by default the child speaks English, the language the tests compare.
CliResult RunCli(const std::string& dir, std::vector<std::string> args,
                 const std::function<void(pid_t)>& whileRunning = {},
                 const std::string& readOnly = {},
                 const std::vector<std::string>& environment = {"VEYKA_LANG=en"});

// The last non-empty line of a text.
std::string LastLine(const std::string& text);
