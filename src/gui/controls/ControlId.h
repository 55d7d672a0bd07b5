#pragma once

class QWidget;

// Control numbers of the dialog templates, kept on the widgets so that windows and the
// resize layout can look a child up by its number as the templates name it.
void SetControlId(QWidget* widget, int id);
// 0 when the widget carries no number.
int ControlId(const QWidget* widget);
// The direct child of `parent` with that number, or nullptr.
QWidget* GetDlgItem(const QWidget* parent, int id);
