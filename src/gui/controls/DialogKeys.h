#pragma once

#include <QKeyEvent>

class QObject;

// Enter and Escape end a dialog by default; the program's own windows swallow them so
// that neither key closes a page or the main window by accident.
inline bool IsEnterOrEscape(const QKeyEvent* event) {
    const int key = event->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

// Enter on a focused push button presses it, as Space does; true when `target` was an
// enabled push button that took the press.
bool PressIfButton(QObject* target);
