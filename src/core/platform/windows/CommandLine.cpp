/*
 * Joins arguments into one command line, separated by blanks. Each is quoted even when it needs no
 * quotes, so that an empty one survives as "".
 */
#include "platform/windows/CommandLine.h"

#include "platform/windows/WideText.h"

namespace {

// One argument quoted, with the backslashes before a quote (or before the closing quote)
// doubled.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two stand for the backslash, the third
        // escapes the quote. Before other characters the count is unchanged.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace

std::wstring CommandLine(const std::vector<std::string>& arguments) {
    std::wstring commandLine;
    for (const std::string& argument : arguments) {
        if (!commandLine.empty()) commandLine += L' ';
        commandLine += Quoted(Utf8ToUtf16(argument));
    }
    return commandLine;
}
