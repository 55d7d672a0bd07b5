/*
 * Reads or writes one setting per call. Each call loads the INI file into a document of its own
 * and drops it on return, so nothing is cached here and a later read sees what the file holds by
 * then. Integers are stored as decimal text.
 */
#include "persistence/Ini.h"

#include "persistence/IniDocument.h"
#include "platform/TextUtil.h"

int ParseIniInt(const std::string& text) { return StrToInt(text); }

std::string CutIniValue(std::string value) {
    if (value.size() > kIniMaxValueBytes) value.resize(kIniMaxValueBytes);
    return value;
}

// The default stands in only for an unreadable file or a missing key; a key that is present but
// empty still goes through ParseIniInt.
int ReadIniInt(const std::string& file, const std::string& section, const std::string& key,
               int defaultValue) {
    IniDocument doc;
    if (!doc.Load(file)) return defaultValue;
    auto value = doc.Get(section, key);
    return value ? ParseIniInt(CutIniValue(*value)) : defaultValue;
}

// The default is cut like a stored value: a 600-byte one comes back as its first 519 bytes.
std::string ReadIniString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
    IniDocument doc;
    if (!doc.Load(file)) return CutIniValue(defaultValue);
    auto value = doc.Get(section, key);
    return CutIniValue(value ? *value : defaultValue);
}

bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
    IniDocument doc;
    // A file that exists but cannot be read is not replaced by one holding only this key.
    if (!doc.Load(file)) return false;
    // A refused name or value returns before Save, so the file is not rewritten.
    if (!doc.Set(section, key, value)) return false;
    return doc.Save(file);
}

bool WriteIniInt(const std::string& file, const std::string& section, const std::string& key,
                 int value) {
    return WriteIniString(file, section, key, std::to_string(value));
}
