#pragma once

#include <functional>
#include <string>

// The language the window speaks. The program's texts were written in Chinese, so a Chinese
// locale, and the bare C/POSIX locale of a system nobody configured, keep them; any other
// locale gets English. The command line follows the rule of command-line programs instead
// (ChooseCliLanguage).
enum class UiLanguage { Chinese, English };

// `override` is VEYKA_LANG ("zh" or "en"; anything else is ignored); `localeName` is a
// locale such as "zh_CN.UTF-8", "C", "POSIX" or "en_US.UTF-8" (empty counts as C).
UiLanguage ChooseUiLanguage(const std::string& override, const std::string& localeName);

// The locale that decides the messages' language: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty; empty when none is.
std::string MessagesLocaleName();

// The command line's language, as command-line programs choose theirs: VEYKA_LANG
// ("zh" or "en") when set; else the first of LANGUAGE (a colon-separated list, of which
// the first language the program has texts in counts), LC_ALL, LC_MESSAGES and LANG that
// is set and not empty. A Chinese locale gives Chinese; C, POSIX, none at all and every
// other locale give English, the language of the untranslated texts.
// `environment` looks a variable up (empty when it is unset).
UiLanguage ChooseCliLanguage(const std::function<std::string(const char*)>& environment);

// ChooseCliLanguage for this process's environment.
UiLanguage CliLanguageFromEnvironment();
