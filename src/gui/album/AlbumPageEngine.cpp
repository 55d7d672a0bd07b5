#include "album/AlbumPageEngine.h"

#include "album/AlbumList.h"
#include "album/AlbumPageBase.h"
#include "app/UiThread.h"
#include "persistence/AppSettings.h"

int AlbumPageList::RowCount() {
    int count = 0;
    RunOnGuiThread([&] { count = theAlbumList.GetItemCount(); });
    return count;
}

bool AlbumPageList::IsRowTicked(int row) {
    bool ticked = false;
    RunOnGuiThread([&] { ticked = theAlbumList.GetCheck(row); });
    return ticked;
}

const AlbumInfo* AlbumPageList::RowAlbum(int row) {
    const AlbumInfo* album = nullptr;
    RunOnGuiThread([&] {
        if (const AlbumRow* record = theAlbumList.GetItemData(row)) album = record->album;
    });
    return album;
}

AlbumPageEngine::AlbumPageEngine(AlbumPageBase& page, AlbumListSource& list, RunContext& context,
                                 AppSettings& settings)
    : DownloadEngine(context, list, settings), m_page(page) {}

void AlbumPageEngine::OnDownloadStart() {
    RunOnGuiThread([this] { m_page.OnDownloadStart(); });
}

void AlbumPageEngine::OnDownloadDone() {
    // The end hand-over brings this call to the UI thread already. The buttons are
    // enabled by the page's last hand-over of the run, after the history is closed.
    RunOnGuiThread([this] { m_page.OnDownloadDone(); });
}
