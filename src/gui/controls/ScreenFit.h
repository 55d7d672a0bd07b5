#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The client rectangle of a top-level window that shows wholly inside `available` (a
// screen's area without its panels): its designed `size` where that fits with the window
// manager's `frame` around it, else shrunk to what fits (never below `minimum`), and the
// framed window centred in the area.
QRect FittedGeometry(const QRect& available, const QMargins& frame, const QSize& size,
                     const QSize& minimum = QSize());

// Places `window` by FittedGeometry on its screen, with its frame as far as it is known
// (before the window is first framed, that of another framed window of the program).
void FitOnScreen(QWidget* window);

// FitOnScreen when the window is shown, and once more when the window manager has framed
// it: the frame is learnt only then, and a window placed without it would end below the
// screen's edge by its title bar.
void KeepOnScreen(QWidget* window);
