#pragma once

#include <QKeyEvent>

// Enter and Escape end a dialog by default; the program's own windows swallow them so
// that neither key closes a page or the main window by accident.
inline bool IsEnterOrEscape(const QKeyEvent* event) {
    const int key = event->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}
