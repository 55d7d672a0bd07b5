/*
 * Gives the page one handle on its list, reading the selection from the view and the rows from the
 * model. Both are held by QPointer, which turns null when the object is destroyed, so later calls
 * give no rows, no tick, a null record or -1.
 */
#include "album/AlbumList.h"

#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>

void AlbumList::Attach(QAbstractItemView* view, AlbumListModel* model) {
    m_view = view;
    m_model = model;
}

void AlbumList::Detach() {
    m_view = nullptr;
    m_model = nullptr;
}

bool AlbumList::IsReportView() const { return qobject_cast<QTreeView*>(m_view.data()); }

int AlbumList::GetItemCount() const { return m_model ? m_model->rowCount() : 0; }

bool AlbumList::GetCheck(int row) const { return m_model && m_model->IsChecked(row); }

void AlbumList::SetCheck(int row, bool checked) {
    if (m_model) m_model->SetChecked(row, checked);
}

AlbumRow* AlbumList::GetItemData(int row) const { return m_model ? m_model->Row(row) : nullptr; }

// Takes ownership either way: with no model attached, the record is destroyed on return.
int AlbumList::InsertItem(std::unique_ptr<AlbumRow> record) {
    if (!m_model) return -1;
    return m_model->AppendRow(std::move(record));
}

void AlbumList::DeleteAllItems() {
    if (m_model) m_model->DeleteAllRows();
}

std::vector<int> AlbumList::SelectedRows() const {
    std::vector<int> rows;
    if (!m_view || !m_view->selectionModel()) return rows;
    // The icon view selects column 0 alone, the detail view whole rows: count each
    // selected row once.
    for (const QModelIndex& index : m_view->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // Sorting comes first because unique drops only neighbours: 4, 1, 4 becomes 1, 4, 4 and then
    // 1, 4.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void AlbumList::SortItems(int column, bool ascending) {
    if (m_model) m_model->Sort(column, ascending);
}
