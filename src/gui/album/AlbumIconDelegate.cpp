#include "album/AlbumIconDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

AlbumIconDelegate::AlbumIconDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int AlbumIconDelegate::TextWidth(const QStyleOptionViewItem& option) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int check = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) + 1;
    return std::max(0, option.rect.width() - check - 4 * margin);
}

void AlbumIconDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The name takes the first line, whatever its length; a name that wrapped would push
    // the count line out of the caption's room. The delegate has turned the caption's line
    // feed into a line separator already.
    qsizetype end = option->text.indexOf(QChar::LineSeparator);
    if (end < 0) end = option->text.indexOf(QLatin1Char('\n'));
    const QString name = end < 0 ? option->text : option->text.left(end);
    const QString rest = end < 0 ? QString() : option->text.mid(end);
    const QString shown = option->fontMetrics.elidedText(name, Qt::ElideRight, TextWidth(*option));
    option->text = shown + rest;
}

QString AlbumIconDelegate::ShownCaption(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    return shown.text;
}

QSize AlbumIconDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // Every item has the size of one with a caption of two lines, so that the tick boxes,
    // centred on their items' height, stand on one line across a row.
    QStyleOptionViewItem two = option;
    QStyledItemDelegate::initStyleOption(&two, index);
    two.text = QStringLiteral("X") + QChar(QChar::LineSeparator) + QStringLiteral("X");
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &two, QSize(), widget);
}
