#pragma once

#include <QString>

class QWidget;

// Widens a static text whose template box is narrower than its text in the dialog font
// (Latin letters run wider than in the font the templates were drawn for, and a product
// name may be longer than the one drawn); the label keeps its left edge. Returns the
// pixels it grew by, 0 when the text fitted. Any control with a text of its own will do.
int WidenToText(QWidget* label);

// A tooltip for a text from outside: its lines kept (CR LF and CR become LF), and a text
// that Qt would take for markup escaped, so that it shows as written.
QString PlainToolTip(const QString& text);
