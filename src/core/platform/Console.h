#pragma once

#include <string>
#include <vector>

// The terminal the command line writes to, one file per system (posix/, windows/).

// True when standard output is a terminal rather than a file or a pipe.
bool StdoutIsTerminal();

// True when standard output is a pipe whose reader has gone (`| head` that ended): found
// without writing, so that a run whose output is quiet still learns it. False elsewhere.
bool StdoutReaderGone();

// True when standard error, where the progress line goes, is a terminal.
bool StderrIsTerminal();

// The width of the terminal of standard error in columns; 0 when it has none.
int StderrColumns();

// How many columns the terminal gives the character `c`; -1 when the system does not say
// (Windows has no such table).
int CharacterWidth(char32_t c);

// Lets the console show the UTF-8 text the program prints (Windows consoles start in the
// machine's OEM code page); nothing to do elsewhere.
void PrepareConsoleOutput();

// The program's arguments in UTF-8 (Windows hands main() the ANSI code page's bytes, which
// lose the characters of a folder's name that the code page has not).
std::vector<std::string> ProgramArguments(int argc, char** argv);
