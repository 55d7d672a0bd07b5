#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// The dialog font of every window: a font that holds the interface's Chinese texts.
QFont DialogFont();

// Converts the dialog units of the window templates into pixels, x = dlu * baseX / 4 and
// y = dlu * baseY / 8, rounded. The templates were drawn for a Chinese system font whose
// Latin letters are half an em wide, so the base width is half the font's em in pixels
// (6 at 9 points): measured on a substitute font with wider Latin letters it would stretch
// every template by that font's proportions. The base height is the font's line height,
// so that a template's text line holds a line of the font actually drawn.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font = DialogFont());

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    int X(int dlu) const;
    int Y(int dlu) const;
    QSize Size(int cx, int cy) const { return {X(cx), Y(cy)}; }
    QRect Rect(int x, int y, int cx, int cy) const { return {X(x), Y(y), X(cx), Y(cy)}; }

private:
    int m_baseX;
    int m_baseY;
};
