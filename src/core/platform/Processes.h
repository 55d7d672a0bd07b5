#pragma once

#include <string>
#include <vector>

// Starts `arguments[0]` with the arguments that follow, without a shell and without
// waiting for it; it inherits no open files of this process beyond the standard ones.
// False when it could not start.
bool StartProgram(const std::vector<std::string>& arguments);
