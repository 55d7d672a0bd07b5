#include "platform/UiLanguage.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

UiLanguage ChooseUiLanguage(const std::string& override, const std::string& localeName) {
    if (override == "zh") return UiLanguage::Chinese;
    if (override == "en") return UiLanguage::English;
    // "zh_CN.UTF-8", "C.UTF-8", "POSIX": the language is what comes before the territory,
    // the character set and the modifier.
    const std::string language = localeName.substr(0, localeName.find_first_of("_.@"));
    if (language.empty() || language == "C" || language == "POSIX" || language == "zh")
        return UiLanguage::Chinese;
    return UiLanguage::English;
}

std::string MessagesLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = Environment(name);
        if (!value.empty()) return value;
    }
    return {};
}

namespace {

// The language part of a locale name: "zh_CN.UTF-8" gives "zh".
std::string LanguageOf(const std::string& localeName) {
    return localeName.substr(0, localeName.find_first_of("_.@"));
}

}  // namespace

UiLanguage ChooseCliLanguage(const std::function<std::string(const char*)>& environment) {
    const std::string override = environment("VEYKA_LANG");
    if (override == "zh") return UiLanguage::Chinese;
    if (override == "en") return UiLanguage::English;
    // "fr:zh_CN:en": the first entry with texts of its own wins; a list without any leaves
    // the untranslated texts, as it does for every program that reads it.
    const std::string list = environment("LANGUAGE");
    if (!list.empty()) {
        size_t begin = 0;
        while (begin <= list.size()) {
            const size_t end = std::min(list.find(':', begin), list.size());
            const std::string language = LanguageOf(list.substr(begin, end - begin));
            if (language == "zh") return UiLanguage::Chinese;
            if (language == "en") return UiLanguage::English;
            begin = end + 1;
        }
        return UiLanguage::English;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = environment(name);
        if (!value.empty())
            return LanguageOf(value) == "zh" ? UiLanguage::Chinese : UiLanguage::English;
    }
    return UiLanguage::English;
}

UiLanguage CliLanguageFromEnvironment() { return ChooseCliLanguage(Environment); }
