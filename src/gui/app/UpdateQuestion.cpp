#include "app/UpdateQuestion.h"

#include <QMessageBox>

#include "controls/ScreenFit.h"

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
