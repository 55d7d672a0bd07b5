#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <memory>
#include <vector>

#include "album/AlbumRow.h"

// The rows of the album list: one AlbumRow per row with its tick and the index of its
// picture in the model's image list. The texts follow the view the model serves: six
// columns for the detail view, one caption of up to two lines for the icon view.
// UI thread only.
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
    int AppendRow(std::unique_ptr<AlbumRow> record, int image);
    // Removes every row; each removal frees its record.
    void DeleteAllRows();
    AlbumRow* Row(int row) const;
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    int ImageOf(int row) const;

    // Sorts the rows with CompareAlbumRows; the records keep their numbers.
    void Sort(int column, bool ascending);

    // The image list of the icon view.
    int AddImage(const QPixmap& image);
    void RemoveAllImages();
    int ImageCount() const { return static_cast<int>(m_images.size()); }
    const QPixmap& Image(int index) const { return m_images.at(static_cast<size_t>(index)); }

private:
    struct Item {
        std::unique_ptr<AlbumRow> record;
        bool checked = false;
        int image = -1;
    };

    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(m_items.size()); }

    std::vector<Item> m_items;
    std::vector<QPixmap> m_images;
    bool m_report = false;
    QSize m_iconSize;
    mutable QPixmap m_blank;
};
