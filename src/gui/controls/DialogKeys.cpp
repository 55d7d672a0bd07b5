/*
 * Presses a push button on behalf of a key.
 */
#include "controls/DialogKeys.h"

#include <QPushButton>

bool PressIfButton(QObject* target) {
    auto* button = qobject_cast<QPushButton*>(target);
    if (!button || !button->isEnabled() || !button->isVisible()) return false;
    // The clicked signal follows shortly after, so this returns before its handlers run.
    button->animateClick();
    return true;
}
