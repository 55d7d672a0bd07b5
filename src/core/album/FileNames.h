#pragma once

#include <string>

// Paths longer than this many bytes get a GUID name part, so that every folder and file
// the engine makes still fits the classic Windows path limit.
constexpr size_t kMaxEnginePathBytes = 258;

// A file-system-safe name: CR, LF, \ / : * ? " < > | removed, trailing dots removed, then
// white space trimmed at both ends. A result made only of dots is empty, so that a name
// can never stand for the current or parent folder.
std::string MakeFileName(const std::string& text);

// Replaces `text` with a new random GUID string (lower-case 8-4-4-4-12). 0 when done, 1
// when no GUID could be made (text left empty).
int NewGuidName(std::string& text);
