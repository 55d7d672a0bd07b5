#pragma once

#include <QString>

// A tooltip for a text from outside: its lines kept (CR LF and CR become LF), and a text
// that Qt would take for markup escaped, so that it shows as written.
QString PlainToolTip(const QString& text);
