#include "platform/UiLanguage.h"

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

UiLanguage UiLanguageFromEnvironment() {
    return ChooseUiLanguage(Environment("VEYKA_LANG"), MessagesLocaleName());
}
