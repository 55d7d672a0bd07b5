#pragma once

#include <QLocale>

// The locale of the interface's language: the default locale (the system's unless a
// program sets another), or Simplified Chinese when that is C/POSIX, since all of the
// program's own texts are Chinese.
QLocale InterfaceLocale();

// Loads Qt's own translations (buttons of the standard dialogs, context menus, headers) for
// `locale` into the application, replacing those loaded before; Simplified Chinese when Qt
// has none for the locale. False when none could be loaded: Qt's texts stay English.
bool InstallQtTranslations(const QLocale& locale = InterfaceLocale());
