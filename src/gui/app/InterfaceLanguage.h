#pragma once

#include <QLocale>

#include "platform/UiLanguage.h"

// The interface's one language, chosen as the command line chooses its own: VEYKA_LANG,
// else the messages locale of the environment (LC_ALL, LC_MESSAGES, LANG), else the
// system's locale as Qt reads it.
UiLanguage InterfaceLanguage();

// The locale of the interface: the default locale (the system's unless a program sets
// another) when it speaks the interface's language, else that language's own (Simplified
// Chinese for C/POSIX, US English for a locale the program has no texts for). Sorting and
// the embedded browser's menus follow it.
QLocale InterfaceLocale();

// Loads the program's own translations and Qt's (buttons of the standard dialogs, context
// menus, headers) for `language` into the application, replacing those loaded before. The
// program's texts are written partly in Chinese and partly in English, so each language
// has a catalogue of its own; Qt's texts are English unless translated. False when one of
// the catalogues the language needs could not be loaded.
bool InstallTranslations(UiLanguage language = InterfaceLanguage());
