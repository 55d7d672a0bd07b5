/*
 * Converts between QString and the system code page by way of UTF-32, where one element is one
 * whole code point.
 */
#include "app/AnsiText.h"

#include "platform/CodePage.h"

QString FromAnsi(const std::string& text) {
    const std::u32string wide = AnsiToWide(text);
    return QString::fromUcs4(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string ToAnsi(const QString& text) { return WideToAnsi(text.toStdU32String()); }

// Encodes again after each dropped code point, since their byte lengths can differ: three two-byte
// characters and a limit of 5 leave two.
QString CutToAnsiBytes(const QString& text, size_t maxBytes) {
    std::u32string wide = text.toStdU32String();
    if (WideToAnsi(wide).size() <= maxBytes) return text;
    while (!wide.empty() && WideToAnsi(wide).size() > maxBytes) wide.pop_back();
    return QString::fromStdU32String(wide);
}
