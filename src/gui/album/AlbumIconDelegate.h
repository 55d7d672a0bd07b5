#pragma once

#include <QStyledItemDelegate>

// Draws the icon view's items: every item as large as a picture with a caption of two
// lines, the name cut with an ellipsis to its line so that the count line below it always
// shows, and the tick boxes of a row on one line.
class AlbumIconDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AlbumIconDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The caption as drawn in an item of `option`'s rectangle.
    QString ShownCaption(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // Width left for the caption's text beside the tick box.
    int TextWidth(const QStyleOptionViewItem& option) const;
};
