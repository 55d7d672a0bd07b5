#pragma once

#include "album/AlbumListSource.h"
#include "album/DownloadEngine.h"

class AlbumPageBase;

// The album list as the download engine reads it from its worker thread: every call is
// handed over to the UI thread and returns as soon as the list has answered, so the
// worker never holds the window for longer than one look at one row.
class AlbumPageList : public AlbumListSource {
public:
    int RowCount() override;
    bool IsRowTicked(int row) override;
    const AlbumInfo* RowAlbum(int row) override;
};

// The core download engine bound to the album page: the page's site operation fetches
// the pictures, and the page's hooks follow the run's start and end.
class AlbumPageEngine : public DownloadEngine {
public:
    AlbumPageEngine(AlbumPageBase& page, AlbumListSource& list, RunContext& context,
                    AppSettings& settings);

protected:
    void OnDownloadStart() override;
    void OnDownloadDone() override;

private:
    AlbumPageBase& m_page;
};
