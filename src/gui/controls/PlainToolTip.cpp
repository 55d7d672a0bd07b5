/*
 * Turns CR LF pairs into LF before lone CRs, so that no pair becomes two line breaks.
 */
#include "controls/PlainToolTip.h"

#include <QTextDocument>

QString PlainToolTip(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!Qt::mightBeRichText(lines)) return lines;
    return Qt::convertFromPlainText(lines, Qt::WhiteSpacePre);
}
