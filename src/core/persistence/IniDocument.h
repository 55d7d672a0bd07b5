#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One INI file held as its lines, so that a change touches only the line it must and every
// other byte (comments, foreign keys and sections, blank lines, line ends) stays as it was.
//
// Rules, those of the private-profile calls the settings file was made for:
// - a line whose first non-blank character is '[' opens a section named by the text up to
//   ']'; a line "key=value" holds a value; lines starting with ';' are comments;
// - section and key names match ignoring ASCII case; the first match wins;
// - blanks around names and values are not part of them.
//
// Line ends: a file that ends its first line with "\r\n" gets "\r\n" on every line we add;
// otherwise, and for a new file, "\n" (the platform's own).
// Called by IniDocument::Save after the temporary file is complete and flushed, just
// before it is renamed over the settings file. A hook returning false aborts the save as
// a failed write would. Tests use it to stand for a crash at the worst moment; empty in
// the program.
using IniBeforeRenameHook = std::function<bool(const std::string& tempPath)>;

class IniDocument {
public:
    // A settings file is a few lines: anything larger is not one.
    static constexpr uintmax_t kMaxFileBytes = 1u << 20;

    // Reads `path`. A missing file gives an empty document and true; false when the file
    // exists but cannot be read, or is no regular file (a pipe, a device) or is larger than
    // kMaxFileBytes, with the reason in `why` when given.
    bool Load(const std::string& path, std::string* why = nullptr);
    void Parse(const std::string& text);

    // The value of section/key, or nothing when the section or the key is missing.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;

    // Replaces the value of an existing key in place, adds a missing key at the end of its
    // section (before the section's trailing blank lines), adds a missing section at the end
    // of the file. False, and nothing changes, when a name or the value holds a line break
    // (it would split the line and plant other keys), or a name is empty or holds the
    // characters that end it ("]" in a section, "=" in a key).
    bool Set(const std::string& section, const std::string& key, const std::string& value);

    std::string Serialize() const;

    // Writes the document to `path` through a temporary file in the same folder that is
    // flushed to the disk and then renamed over `path`, so a crash or a full disk leaves
    // either the old or the new file, never a torn one. False when any step fails; the old
    // file is then untouched and the temporary file removed.
    bool Save(const std::string& path, const IniBeforeRenameHook& beforeRename = {}) const;

private:
    struct Line {
        std::string text;    // without its line end
        std::string ending;  // "\n", "\r\n" or "" (last line without one)
    };
    struct Range {
        size_t header = 0;  // index of the "[section]" line
        size_t end = 0;     // one past the section's last line
    };

    std::optional<Range> FindSection(const std::string& section) const;
    std::optional<size_t> FindKey(const Range& range, const std::string& key) const;
    const char* NewLineEnding() const;

    std::vector<Line> m_lines;
    bool m_bom = false;  // the file began with a UTF-8 byte-order mark
};
