#pragma once

#include <string>
#include <vector>

// The command line for CreateProcessW that the started program's C runtime (and
// CommandLineToArgvW) splits into `arguments` again, whatever blanks, quotes and
// backslashes they hold.
std::wstring CommandLine(const std::vector<std::string>& arguments);
