#pragma once

#include <string>

// Paths longer than this many bytes get a GUID name part, so that every folder and file
// the engine makes still fits the classic Windows path limit.
constexpr size_t kMaxEnginePathBytes = 258;

// The one rule for the characters that no file or folder name the program makes or
// accepts may hold: the control characters (below U+0020, and U+007F) and \ / : * ? " < > |.
// A NUL would cut the name short, the other controls make names no one can type, and the
// rest Windows refuses, where the same save folder must stay usable.
bool IsForbiddenNameChar(char32_t c);
// Judged character by character in the system code page, so that no byte of a multi-byte
// character is taken for one of the forbidden ASCII characters.
bool HasForbiddenNameChar(const std::string& text);
std::string RemoveForbiddenNameChars(const std::string& text);

// A file-system-safe name: the forbidden characters removed, trailing dots removed, then
// white space trimmed at both ends. A result made only of dots is empty, so that a name
// can never stand for the current or parent folder.
std::string MakeFileName(const std::string& text);

// Replaces `text` with a new random GUID string (lower-case 8-4-4-4-12). 0 when done, 1
// when no GUID could be made (text left empty).
int NewGuidName(std::string& text);
