#pragma once

#include <string>

// The one language the window and the command line speak, chosen the same way in both.
// The program's texts were written in Chinese, so a Chinese locale, and the bare C/POSIX
// locale of a system nobody configured, keep them; any other locale gets English.
enum class UiLanguage { Chinese, English };

// `override` is VEYKA_LANG ("zh" or "en"; anything else is ignored); `localeName` is a
// locale such as "zh_CN.UTF-8", "C", "POSIX" or "en_US.UTF-8" (empty counts as C).
UiLanguage ChooseUiLanguage(const std::string& override, const std::string& localeName);

// The locale that decides the messages' language: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty; empty when none is.
std::string MessagesLocaleName();

// ChooseUiLanguage for this process's environment.
UiLanguage UiLanguageFromEnvironment();
