#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QPixmapCache>
#include <functional>
#include <memory>
#include <vector>

#include "album/AlbumRow.h"

// The rows of the album list: one AlbumRow per row with its tick and its thumbnail file.
// The texts follow the view the model serves: six columns for the detail view, one caption
// of up to two lines for the icon view. A thumbnail is read from its file when the view
// paints it and kept in the process's pixmap cache, which holds those shown lately within
// its limit: a long account costs files on disk, not memory. UI thread only.
class AlbumListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 6;

    explicit AlbumListModel(QObject* parent = nullptr);
    ~AlbumListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Whether the view is the detail list; decides the row texts.
    void SetReportView(bool report);
    bool IsReportView() const { return m_report; }
    // The size of the icon view's pictures; a row without one keeps an empty square of it.
    void SetIconSize(const QSize& size);

    // The text a row shows in `column` (the icon view asks for column 0 only).
    QString RowText(int row, int column) const;

    // Appends a row (the model owns the record from now on); returns its position.
    int AppendRow(std::unique_ptr<AlbumRow> record);
    // Appends the rows in one step, as one change of the view.
    void AppendRows(std::vector<std::unique_ptr<AlbumRow>> records, bool checked);
    // Removes every row; each removal frees its record and its cached thumbnail.
    void DeleteAllRows();
    AlbumRow* Row(int row) const;
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);

    // The thumbnail of the row of each catalogue position in `positions` (AlbumRow::number
    // - 1) is the bitmap file that `fileOf` names for that position; the rows are repainted.
    void SetThumbnails(const std::vector<int>& positions,
                       const std::function<QString(int)>& fileOf);
    bool HasThumbnail(int row) const;
    // The row's thumbnail as the view shows it; null for a row without one.
    QPixmap Thumbnail(int row) const;
    // Rows whose thumbnail is held in the pixmap cache now.
    int CachedThumbnails() const;

    // Sorts the rows with CompareAlbumRows; the records keep their numbers.
    void Sort(int column, bool ascending);

private:
    struct Item {
        std::unique_ptr<AlbumRow> record;
        bool checked = false;
        QString thumbnail;  // the bitmap file; empty: none
        mutable QPixmapCache::Key cached;
    };

    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(m_items.size()); }

    std::vector<Item> m_items;
    bool m_report = false;
    QSize m_iconSize;
    mutable QPixmap m_blank;
};
