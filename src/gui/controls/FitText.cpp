/*
 * Widens a label to its size hint, never narrowing it; returns the pixels added.
 */
#include "controls/FitText.h"

#include <QLabel>

int WidenToText(QLabel* label) {
    if (!label) return 0;
    const int needed = label->sizeHint().width();
    const int grow = needed - label->width();
    if (grow <= 0) return 0;
    label->resize(needed, label->height());
    return grow;
}
