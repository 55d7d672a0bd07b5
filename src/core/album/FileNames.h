#pragma once

#include <string>

#ifdef _WIN32
// Paths longer than this get a shortened name part, so that every folder and file the
// engine makes still fits the classic Windows path limit. The limit was made for the
// two-byte code page, so it is counted as that code page counts (LegacyPathBytes).
constexpr size_t kMaxEnginePathBytes = 258;
#else
// The system's own limit: a path and its terminating NUL fill at most PATH_MAX (4096)
// bytes, counted as stored.
constexpr size_t kMaxEnginePathBytes = 4095;
#endif
// What a file system takes in one path component, in bytes of the names as stored.
constexpr size_t kMaxNameComponentBytes = 255;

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
// can never stand for the current or parent folder, and one the system takes for a device
// (IsDeviceName) gets a leading "_".
std::string MakeFileName(const std::string& text);

// Replaces `text` with a new random GUID string (lower-case 8-4-4-4-12). 0 when done, 1
// when no GUID could be made (text left empty).
int NewGuidName(std::string& text);

// The bytes `text` (in the system code page) takes in the two-byte code page the path
// limit was made for: 1 for an ASCII character, 2 for any other. A name that fits there
// keeps fitting when the same save folder is used from Windows.
size_t LegacyPathBytes(const std::string& text);

// The bytes `path` takes against kMaxEnginePathBytes: on Windows as LegacyPathBytes
// counts them, elsewhere as stored.
size_t EnginePathBytes(const std::string& path);

// ShortenedName for a name with `pathRoom` bytes of the path left (as EnginePathBytes
// counts) and `byteRoom` bytes of its own component.
std::string ShortenedToFit(const std::string& name, size_t pathRoom, size_t byteRoom);

// `name` cut at a character boundary and followed by "~" and eight hexadecimal digits made
// from the whole name, so that the result takes at most `legacyRoom` bytes as
// LegacyPathBytes counts and at most `byteRoom` bytes as stored. The same name always
// gives the same result, so a later run finds the folder an earlier one made.
std::string ShortenedName(const std::string& name, size_t legacyRoom, size_t byteRoom);

// "~" and eight hexadecimal digits made from `text`: the same on every run and machine.
std::string StableNameSuffix(const std::string& text);
