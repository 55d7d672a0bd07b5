#pragma once

#include <QString>
#include <cstddef>
#include <string>

// The core's texts are in the system code page; the windows speak QString.
QString FromAnsi(const std::string& text);
std::string ToAnsi(const QString& text);

// The longest leading part of `text` whose code-page form fits into `maxBytes` bytes,
// never cutting a character in two.
QString CutToAnsiBytes(const QString& text, size_t maxBytes);
