#include "app/AppMessageBox.h"

#include "app/AnsiText.h"
#include "controls/ScreenFit.h"
#include "platform/AppDir.h"

QString AppCaption() { return FromAnsi(AppName()); }

int AppMessageBox(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                  QMessageBox::Icon icon) {
    if (icon == QMessageBox::NoIcon)
        icon = (buttons & QMessageBox::Yes) ? QMessageBox::Question : QMessageBox::Warning;
    QMessageBox box(icon, AppCaption(), text, buttons, parent);
    // Texts carry names and paths from outside; none of them may become markup or a link.
    box.setTextFormat(Qt::PlainText);
    KeepOnScreen(&box);
    return box.exec();
}
