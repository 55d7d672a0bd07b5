#pragma once

#include <QAbstractItemView>
#include <QPointer>
#include <memory>
#include <vector>

#include "album/AlbumListModel.h"

// The album list control of the page (control 1003): the view the page chose at its
// set-up and the model of its rows. The page attaches it once; everything else reaches
// the rows through it. UI thread only: workers never touch it.
class AlbumList {
public:
    void Attach(QAbstractItemView* view, AlbumListModel* model);
    void Detach();

    QAbstractItemView* View() const { return m_view; }
    AlbumListModel* Model() const { return m_model; }
    bool IsAttached() const { return m_view && m_model; }
    // Whether the view is the detail list (the report style).
    bool IsReportView() const;

    int GetItemCount() const;
    bool GetCheck(int row) const;
    void SetCheck(int row, bool checked);
    AlbumRow* GetItemData(int row) const;
    // Appends a row; returns its position, -1 when no list is attached.
    int InsertItem(std::unique_ptr<AlbumRow> record);
    void DeleteAllItems();
    // The selected rows in row order.
    std::vector<int> SelectedRows() const;
    void SortItems(int column, bool ascending);

private:
    QPointer<QAbstractItemView> m_view;
    QPointer<AlbumListModel> m_model;
};
