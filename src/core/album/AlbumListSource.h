#pragma once

#include "site/AlbumRecords.h"

// How the engine sees the album list: the window's list on its UI thread, or a plain
// vector on the command line. The engine asks again before every row, so rows ticked or
// unticked during a run count from the next row the engine reaches.
class AlbumListSource {
public:
    virtual ~AlbumListSource() = default;
    virtual int RowCount() = 0;
    virtual bool IsRowTicked(int row) = 0;
    // The row's album, or null for a placeholder row.
    virtual const AlbumInfo* RowAlbum(int row) = 0;
};
