/*
 * Starts another program without waiting for it and without letting it inherit handles.
 */
#include "platform/Processes.h"

#include <windows.h>

#include "platform/windows/CommandLine.h"
#include "platform/windows/WideText.h"

bool StartProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    // Not const, because CreateProcessW may write into this buffer.
    std::wstring commandLine = CommandLine(arguments);
    const std::wstring program = Utf8ToUtf16(arguments.front());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    // Closing these handles does not end the program; it only gives up our references.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
