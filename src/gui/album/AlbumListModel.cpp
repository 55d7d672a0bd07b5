/*
 * Holds the album rows with their ticks and thumbnails and serves them to either an icon view or a
 * detail view. Each Item keeps its record, tick, thumbnail file and cache key together, so sorting
 * moves them as one. Changes go through methods that tell the attached views, and m_report decides
 * which form data() gives. A record's number stays with it through sorting and is how thumbnails
 * find their row. Pixmaps live in Qt's shared cache and are read again from the file when it has
 * dropped them.
 */
#include "album/AlbumListModel.h"

#include <QImage>
#include <algorithm>

#include "app/AnsiText.h"
#include "controls/ControlText.h"

namespace {

// The order must match the cases in RowText. The texts are only marked here; headerData translates
// them when asked.
const char* const kHeadings[AlbumListModel::kColumnCount] = {
    QT_TRANSLATE_NOOP("AlbumListModel", "序号"),
    QT_TRANSLATE_NOOP("AlbumListModel", "相册名称"),
    QT_TRANSLATE_NOOP("AlbumListModel", "图片数量"),
    QT_TRANSLATE_NOOP("AlbumListModel", "更新日期"),
    QT_TRANSLATE_NOOP("AlbumListModel", "访问权限"),
    QT_TRANSLATE_NOOP("AlbumListModel", "描述信息"),
};

}  // namespace

AlbumListModel::AlbumListModel(QObject* parent) : QAbstractTableModel(parent) {}

AlbumListModel::~AlbumListModel() = default;

int AlbumListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int AlbumListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

// Gives a cell's text for the view in use; a count of -1 means unknown. The icon view has one text
// in column 0, the title and, for a known count, a second line such as "共12张". The detail view
// spreads the record over the columns and shows "?" for an unknown count.
QString AlbumListModel::RowText(int row, int column) const {
    if (!IsRow(row)) return {};
    const AlbumRow& r = *m_items[static_cast<size_t>(row)].record;
    if (!m_report) {
        if (column != 0) return {};
        if (r.count == -1) return FromAnsi(r.title);
        return FromAnsi(r.title) + tr("\n共%n张", nullptr, r.count);
    }
    switch (column) {
        case 0:
            // The record's own number, not its row, so it stays with the album when the list is
            // sorted.
            return QString::number(r.number);
        case 1:
            return FromAnsi(r.title);
        case 2:
            return r.count == -1 ? QStringLiteral("?") : QString::number(r.count);
        case 3:
            return FromAnsi(r.updateDate);
        case 4:
            return FromAnsi(r.accessRight);
        case 5:
            return FromAnsi(r.description);
        default:
            return {};
    }
}

QVariant AlbumListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !IsRow(index.row())) return {};
    const Item& item = m_items[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return RowText(index.row(), index.column());
        case Qt::CheckStateRole:
            if (index.column() != 0) return {};
            return item.checked ? Qt::Checked : Qt::Unchecked;
        case Qt::DecorationRole:
            // The detail list shows no pictures, as a report view has no large icons.
            if (m_report || index.column() != 0) return {};
            // This may read the file while the view paints. A file that cannot be read falls
            // through to the blank picture.
            if (const QPixmap thumbnail = Thumbnail(index.row()); !thumbnail.isNull())
                return thumbnail;
            {
                // A row without a picture keeps the picture's room, so that every caption
                // stands under its square as in the rest of the view.
                if (m_blank.isNull() && m_iconSize.isValid()) {
                    // Made on first need and shared by all rows without a picture; SetIconSize
                    // drops it so that the next one has the new size.
                    m_blank = QPixmap(m_iconSize);
                    m_blank.fill(Qt::transparent);
                }
                return m_blank.isNull() ? QVariant() : QVariant(m_blank);
            }
        case Qt::ToolTipRole: {
            // Either view may cut a long name or description with "…"; the whole text
            // shows on pointing at it.
            if (!m_report) {
                if (index.column() != 0) return {};
                return PlainToolTip(FromAnsi(item.record->title));
            }
            // These two columns hold only short numbers, which need no tool tip.
            if (index.column() == 0 || index.column() == 2) return {};
            const QString text = RowText(index.row(), index.column());
            return text.isEmpty() ? QVariant() : QVariant(PlainToolTip(text));
        }
        case Qt::TextAlignmentRole:
            if (m_report) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignTop);
        default:
            return {};
    }
}

bool AlbumListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || !IsRow(index.row())) return false;
    // Anything but Qt::Checked, a partial tick included, clears the tick. Going through SetChecked
    // keeps the notice to the views in one place.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant AlbumListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    if (role == Qt::DisplayRole) return tr(kHeadings[section]);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags AlbumListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Ticks change through the page's click handling, so that a click anywhere on a row
    // toggles it exactly once; the view itself does not toggle.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void AlbumListModel::SetIconSize(const QSize& size) {
    m_iconSize = size;
    m_blank = QPixmap();
}

void AlbumListModel::SetReportView(bool report) {
    // A reset makes views drop their selection and current row, so it is left out when nothing
    // changes.
    if (m_report == report) return;
    // Every cell's text, picture and alignment depends on m_report, hence a full reset. The ticks
    // are kept in m_items and survive it.
    beginResetModel();
    m_report = report;
    endResetModel();
}

// The record must not be null, as the other methods read it unchecked. The row starts unticked,
// and the returned position holds only until the next sort or clearing.
int AlbumListModel::AppendRow(std::unique_ptr<AlbumRow> record) {
    const int row = static_cast<int>(m_items.size());
    beginInsertRows(QModelIndex(), row, row);
    m_items.push_back(Item{std::move(record), false, {}, {}});
    endInsertRows();
    return row;
}

void AlbumListModel::AppendRows(std::vector<std::unique_ptr<AlbumRow>> records, bool checked) {
    // An empty batch would announce a range whose last row lies before its first.
    if (records.empty()) return;
    const int first = static_cast<int>(m_items.size());
    // One notice covers the whole batch: 3 records added to 10 rows announce rows 10 to 12.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(records.size()) - 1);
    m_items.reserve(m_items.size() + records.size());
    for (auto& record : records) m_items.push_back(Item{std::move(record), checked, {}, {}});
    endInsertRows();
}

void AlbumListModel::DeleteAllRows() {
    if (m_items.empty()) return;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(m_items.size()) - 1);
    // The cache is shared by the whole application and would otherwise hold these pixmaps until it
    // needed the room.
    for (const Item& item : m_items) QPixmapCache::remove(item.cached);
    m_items.clear();
    endRemoveRows();
}

// Positions count from 0 in the order of the records' numbers, not in the order shown. If the rows
// now hold numbers 3, 1, 2, then rowOf is 1, 2, 0, and positions 0 and 2 reach rows 1 and 0.
// `fileOf` is asked only for positions that have a row.
void AlbumListModel::SetThumbnails(const std::vector<int>& positions,
                                   const std::function<QString(int)>& fileOf) {
    if (positions.empty() || m_items.empty()) return;
    // The rows may be sorted: find them by their numbers (position + 1), once for the
    // whole batch.
    const int count = static_cast<int>(m_items.size());
    std::vector<int> rowOf(m_items.size(), -1);
    for (int r = 0; r < count; ++r) {
        const int position = m_items[static_cast<size_t>(r)].record->number - 1;
        if (position >= 0 && position < count) rowOf[static_cast<size_t>(position)] = r;
    }
    // Starting values that form an empty range, so a batch that matches no row sends no signal.
    int top = count, bottom = -1;
    for (int position : positions) {
        if (position < 0 || position >= count) continue;
        const int row = rowOf[static_cast<size_t>(position)];
        if (row < 0) continue;
        Item& item = m_items[static_cast<size_t>(row)];
        // The new file may bear the old one's name, so the cached picture has to go for Thumbnail
        // to read again.
        QPixmapCache::remove(item.cached);
        item.cached = {};
        item.thumbnail = fileOf(position);
        top = std::min(top, row);
        bottom = std::max(bottom, row);
    }
    // One signal spans the first to the last row touched; rows between them are merely repainted.
    if (bottom >= top) emit dataChanged(index(top, 0), index(bottom, 0), {Qt::DecorationRole});
}

// Tells whether a file was assigned, not whether it can be read.
bool AlbumListModel::HasThumbnail(int row) const {
    return IsRow(row) && !m_items[static_cast<size_t>(row)].thumbnail.isEmpty();
}

// Loads on demand: an empty or evicted cache key leads to reading the file and storing a new key,
// even though the method is const. Uses QPixmap, so it belongs on the GUI thread.
QPixmap AlbumListModel::Thumbnail(int row) const {
    if (!HasThumbnail(row)) return {};
    const Item& item = m_items[static_cast<size_t>(row)];
    QPixmap pixmap;
    if (QPixmapCache::find(item.cached, &pixmap)) return pixmap;
    // Read from the file itself: QPixmap::load keeps its own entry named after the file, its
    // size and its time to the second, and every fetch writes its thumbnails over the last
    // one's, bitmaps of one size, so a position rewritten within a second showed the earlier
    // album's picture.
    const QImage image(item.thumbnail, "BMP");
    // A failed read is not remembered, so the next request tries the file again.
    if (image.isNull()) return {};
    pixmap = QPixmap::fromImage(image);
    item.cached = QPixmapCache::insert(pixmap);
    return pixmap;
}

// Counts what the cache still holds now, since a valid key may belong to a pixmap that was
// evicted. Nothing is loaded for the count.
int AlbumListModel::CachedThumbnails() const {
    int held = 0;
    QPixmap pixmap;
    for (const Item& item : m_items)
        if (item.cached.isValid() && QPixmapCache::find(item.cached, &pixmap)) ++held;
    return held;
}

// The model keeps ownership. Appending and sorting move the items but not the records they point
// to, so the pointer holds until DeleteAllRows.
AlbumRow* AlbumListModel::Row(int row) const {
    return IsRow(row) ? m_items[static_cast<size_t>(row)].record.get() : nullptr;
}

bool AlbumListModel::IsChecked(int row) const {
    return IsRow(row) && m_items[static_cast<size_t>(row)].checked;
}

void AlbumListModel::SetChecked(int row, bool checked) {
    if (!IsRow(row)) return;
    Item& item = m_items[static_cast<size_t>(row)];
    // An unchanged tick sends no signal and causes no repaint.
    if (item.checked == checked) return;
    item.checked = checked;
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at, {Qt::CheckStateRole});
}

void AlbumListModel::Sort(int column, bool ascending) {
    // Must come before the persistent indexes are read: views answer this signal by saving their
    // selection and current row as such indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Where each record stood, so that selections and the current row move along.
    std::vector<const AlbumRow*> oldOrder;
    oldOrder.reserve(m_items.size());
    for (const Item& item : m_items) oldOrder.push_back(item.record.get());

    // Being stable, a sort leaves rows that compare equal in their earlier order, so sorting by
    // date and then by access right keeps the dates in order within each right.
    std::stable_sort(m_items.begin(), m_items.end(), [&](const Item& a, const Item& b) {
        return CompareAlbumRows(*a.record, *b.record, column, ascending) < 0;
    });

    QModelIndexList after;
    after.reserve(before.size());
    // Builds `after` entry by entry to match `before`, as changePersistentIndexList pairs them by
    // position. When A, B, C becomes C, A, B, an index on row 0 moves to row 1. Records are
    // compared by address, which sorting leaves unchanged.
    for (const QModelIndex& old : before) {
        const AlbumRow* record = old.row() < static_cast<int>(oldOrder.size())
                                     ? oldOrder[static_cast<size_t>(old.row())]
                                     : nullptr;
        int newRow = -1;
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].record.get() == record) newRow = static_cast<int>(i);
        after.push_back(newRow < 0 ? QModelIndex() : index(newRow, old.column()));
    }
    // Has to happen before layoutChanged, on which the views take up their saved indexes again.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
