/*
 * Keeps dialog control numbers in a dynamic property of the widgets and finds children by them.
 */
#include "controls/ControlId.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kProperty = "veykaControlId";
}

void SetControlId(QWidget* widget, int id) {
    if (widget) widget->setProperty(kProperty, id);
}

int ControlId(const QWidget* widget) {
    if (!widget) return 0;
    // A property never set yields an invalid QVariant, which toInt() turns into 0.
    return widget->property(kProperty).toInt();
}

QWidget* GetDlgItem(const QWidget* parent, int id) {
    // 0 stands for "no number", so looking it up would match unnumbered children.
    if (!parent || id == 0) return nullptr;
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow() && ControlId(widget) == id) return widget;
    }
    return nullptr;
}
