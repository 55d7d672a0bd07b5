/*
 * Starts another program without a shell and without waiting for it; true means only that the
 * spawn itself succeeded.
 */
#include "platform/Processes.h"

#include <spawn.h>
#include <unistd.h>

extern char** environ;

bool StartProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps stdin, stdout and stderr; every descriptor from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}
