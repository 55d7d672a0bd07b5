#pragma once

#include <cstdint>
#include <string>

#include "site/AlbumRecords.h"

// The record behind one row of the album list. It points at its album without owning
// it (the catalogue owns the albums) and keeps the values the row shows, in the system
// code page.
struct AlbumRow {
    const AlbumInfo* album = nullptr;  // null for a placeholder row
    int32_t number = 0;                // 1-based position shown in column "序号"
    std::string title;                 // the caption
    int32_t count = 0;                 // -1: unknown
    std::string updateDate;
    std::string accessRight;
    std::string description;
};

// The list's sort order for `column`: count and number compare as numbers, the texts in the
// interface language's collation without regard to case; any other column compares equal. The
// result is negated when `ascending` is false.
int CompareAlbumRows(const AlbumRow& row1, const AlbumRow& row2, int column, bool ascending);
