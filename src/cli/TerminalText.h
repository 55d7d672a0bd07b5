#pragma once

#include <string>

// Texts on their way to the terminal. Names, titles and addresses come from the album
// site, and a control character or escape sequence among them must not retitle the window,
// move the cursor or clear the screen.

// `text` (system code page) with every control character (C0, DEL and C1) shown as a
// visible "\xHH"; with `keepNewlines`, line feeds stay and carriage returns go, for
// messages of several lines.
std::string Printable(const std::string& text, bool keepNewlines = false);

// The columns a character takes on a terminal: two for wide (CJK) characters, none for
// combining marks, one otherwise.
int CharacterColumns(char32_t c);

// The longest beginning of `text` that fits in `columns` terminal columns, cut between
// characters.
std::string FitColumns(const std::string& text, int columns);

// The width of the terminal on standard error, where the progress line goes; 80 when it
// cannot be told.
int TerminalColumns();
