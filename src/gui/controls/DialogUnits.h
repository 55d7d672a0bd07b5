#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// The dialog font of every window: a font that holds the interface's Chinese texts.
QFont DialogFont();

// Converts the dialog units of the window templates into pixels with the dialog font's
// base units, as dialog templates are laid out: the base width is the average width of
// the Latin letters, the base height the font's height; x = dlu * baseX / 4 and
// y = dlu * baseY / 8, rounded.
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
