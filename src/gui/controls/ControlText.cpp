/*
 * Fits labels to their text and prepares outside text for tooltips.
 */
#include "controls/ControlText.h"

#include <QLabel>
#include <QTextDocument>

int WidenToText(QWidget* label) {
    if (!label) return 0;
    const int needed = label->sizeHint().width();
    const int grow = needed - label->width();
    if (grow <= 0) return 0;
    label->resize(needed, label->height());
    return grow;
}

QString PlainToolTip(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF has to be replaced first, or it would become two line breaks here.
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!Qt::mightBeRichText(lines)) return lines;
    // WhiteSpacePre keeps runs of spaces and the line breaks in the escaped text.
    return Qt::convertFromPlainText(lines, Qt::WhiteSpacePre);
}
