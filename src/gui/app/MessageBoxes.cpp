#include "app/MessageBoxes.h"

#include <QCoreApplication>

#include "app/AnsiText.h"
#include "controls/ScreenFit.h"
#include "platform/AppDir.h"

QString AppCaption() { return FromAnsi(AppName()); }

QString ProgramTitle() { return QCoreApplication::translate("Program", "Veyka相册批量下载器"); }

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

QString UpdateQuestionText(const QString& question, const QString& news) {
    QString lines = news;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The question is the caption too, but a caption that long is cut by the frame of a
    // box sized to its text; in the text it is always whole.
    return lines.isEmpty() ? question : question + QStringLiteral("\n\n") + lines;
}

bool AskToUpdate(QWidget* parent, const QString& question, const QString& news) {
    QMessageBox box(QMessageBox::Information, question, UpdateQuestionText(question, news),
                    QMessageBox::Yes | QMessageBox::No, parent);
    // The news comes from the publisher's server: shown as it is, never as markup whose
    // links Qt would open by itself.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    KeepOnScreen(&box);
    return box.exec() == QMessageBox::Yes;
}
