/*
 * Turns INI text into a list of lines and back, and edits single values in between. Parsing splits
 * the text but interprets nothing; lookups and edits scan the lines afresh on each call, first for
 * the section and then for the key inside it, so there is no index to keep in step with an edit.
 * Edits change memory only, and the disk file stays as it is until Save writes the whole document
 * out.
 */
#include "persistence/IniDocument.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/TextUtil.h"
#include "platform/Utf8Path.h"

namespace {

bool IsBlankLine(const std::string& text) { return Trim(text).empty(); }

// A lone '\r' counts as well, although Parse splits only at '\n'.
bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// The section a line opens, if it opens one: the text between '[' and the last ']'.
std::optional<std::string> SectionName(const std::string& line) {
    std::string text = Trim(line);
    if (text.empty() || text.front() != '[') return std::nullopt;
    auto close = text.rfind(']');
    // An unclosed '[' opens no section, so the lines below it still belong to the section above.
    if (close == std::string::npos || close == 0) return std::nullopt;
    // For "[net]" the bracket is at 4, so 3 characters from index 1 give "net"; text after the
    // last ']' is ignored.
    return Trim(text.substr(1, close - 1));
}

// The '=' of a key line, or npos for comments and lines that hold no value.
size_t KeySeparator(const std::string& line) {
    std::string text = Trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '[') return std::string::npos;
    // The position is one in the untrimmed line, because callers cut and rewrite that line; the
    // trimmed copy only shows its first character.
    return line.find('=');
}

// A settings file reached through a symbolic link is rewritten where the link points,
// so that the link stays a link.
std::string ResolveTarget(const std::string& path) { return fileops::LinkTarget(path); }

}  // namespace

bool IniDocument::Load(const std::string& path, std::string* why) {
    m_lines.clear();
    std::string text;
    std::string problem;
    if (!fileops::ReadSmallRegularFile(path, kMaxFileBytes, text, problem)) {
        // An empty problem text is what tells a missing file from one that could not be read.
        if (problem.empty()) return true;  // missing
        if (why) *why = problem;
        return false;
    }
    Parse(text);
    return true;
}

void IniDocument::Parse(const std::string& text) {
    m_lines.clear();
    // Editors that save UTF-8 may put a byte-order mark first; read as text it would glue
    // itself to the first section's name. It is kept apart and written back as it came.
    static const std::string kByteOrderMark = "\xEF\xBB\xBF";
    m_bom = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
    size_t pos = m_bom ? kByteOrderMark.size() : 0;
    // Each line keeps the ending it came with, so Serialize can give back the same bytes.
    // "a=1\r\n" becomes one line "a=1" with ending "\r\n", and no empty line is added after the
    // final break.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = text.substr(pos);
            pos = text.size();
        } else {
            line.text = text.substr(pos, nl - pos);
            line.ending = "\n";
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.ending = "\r\n";
            }
            pos = nl + 1;
        }
        m_lines.push_back(std::move(line));
    }
}

// The range runs to the next section header or the end of the file. A later section with the same
// name is never searched.
std::optional<IniDocument::Range> IniDocument::FindSection(const std::string& section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        auto name = SectionName(m_lines[i].text);
        if (!name || !EqualsIgnoreCase(*name, section)) continue;
        Range range;
        range.header = i;
        range.end = i + 1;
        while (range.end < m_lines.size() && !SectionName(m_lines[range.end].text)) ++range.end;
        return range;
    }
    return std::nullopt;
}

std::optional<size_t> IniDocument::FindKey(const Range& range, const std::string& key) const {
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const std::string& text = m_lines[i].text;
        size_t eq = KeySeparator(text);
        if (eq == std::string::npos) continue;
        if (EqualsIgnoreCase(Trim(text.substr(0, eq)), key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::Get(const std::string& section,
                                            const std::string& key) const {
    auto range = FindSection(section);
    if (!range) return std::nullopt;
    auto index = FindKey(*range, key);
    if (!index) return std::nullopt;
    const std::string& text = m_lines[*index].text;
    // Only the first '=' separates, so "path = a=b" gives "a=b".
    return Trim(text.substr(KeySeparator(text) + 1));
}

const char* IniDocument::NewLineEnding() const {
    if (!m_lines.empty() && m_lines.front().ending == "\r\n") return "\r\n";
    return "\n";
}

bool IniDocument::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
    std::string sectionName = Trim(section), keyName = Trim(key);
    if (sectionName.empty() || keyName.empty()) return false;
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
    // Such names would not read back as written: a key "a=b" would be found as "a", and one
    // starting with ';' would be a comment.
    if (sectionName.find(']') != std::string::npos || keyName.find('=') != std::string::npos ||
        keyName.front() == ';' || keyName.front() == '[')
        return false;

    auto range = FindSection(sectionName);
    if (range) {
        if (auto index = FindKey(*range, keyName)) {
            // Keep the key as the file spells it and the blanks after '='.
            std::string& text = m_lines[*index].text;
            size_t valueStart = KeySeparator(text) + 1;
            while (valueStart < text.size() &&
                   (text[valueStart] == ' ' || text[valueStart] == '\t'))
                ++valueStart;
            // Everything after the kept blanks is replaced, trailing blanks included: "name =  old
            // " set to "new" becomes "name =  new".
            text = text.substr(0, valueStart) + value;
            return true;
        }
        // Steps back over trailing blank lines, but never above the line after the header. With
        // the header at 3, a key at 4, blanks at 5 and 6 and the end at 7, the new key goes in at
        // 5.
        size_t insertAt = range->end;
        while (insertAt > range->header + 1 && IsBlankLine(m_lines[insertAt - 1].text)) --insertAt;
        // The line above may be the file's last, without a line end; the new key would otherwise
        // be glued to it.
        if (m_lines[insertAt - 1].ending.empty()) m_lines[insertAt - 1].ending = NewLineEnding();
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                       Line{keyName + "=" + value, NewLineEnding()});
        return true;
    }

    const char* ending = NewLineEnding();
    // The old last line needs an ending before a header can follow it.
    if (!m_lines.empty() && m_lines.back().ending.empty()) m_lines.back().ending = ending;
    m_lines.push_back(Line{"[" + sectionName + "]", ending});
    m_lines.push_back(Line{keyName + "=" + value, ending});
    return true;
}

std::string IniDocument::Serialize() const {
    std::string out = m_bom ? "\xEF\xBB\xBF" : "";
    for (const auto& line : m_lines) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

bool IniDocument::Save(const std::string& path, const IniBeforeRenameHook& beforeRename) const {
    const std::string target = ResolveTarget(path);
    AtomicFile file(target);
    if (!file.Open()) return false;

    bool ok = true;
    // The new file takes the old one's permissions; a new file those of the umask.
    ok = fileops::CopyRightsOf(target, file.Fd());
    const std::string text = Serialize();
    // Nothing is written unless the permissions were copied, and a failed write returns before
    // Commit, so the target is not replaced by partial content.
    ok = ok && file.Write(text.data(), text.size());
    if (!ok) return false;
    return file.Commit(true, beforeRename);
}
