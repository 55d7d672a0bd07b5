#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "RunTexts.h"
#include "album/AlbumListModel.h"
#include "album/AlbumPageEngine.h"
#include "album/RunTally.h"
#include "album/WindowRunWords.h"
#include "controls/ResizeLayout.h"
#include "site/AlbumRecords.h"
#include "site/SiteClient.h"

class AppSettings;
class QAbstractItemView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
struct RunContext;

// The albums of the account the album page shows, in catalogue order.
extern AlbumCatalog theAlbumCatalog;
// One sort direction for every column; toggled before every sort, so the first click on
// any heading sorts ascending and the next one descending.
extern bool AlbumSortAscending;
// True from the start of a catalogue fetch to its end.
extern bool AlbumPageBusy;

// The generic album page (template 104): the account box, the fetch and start buttons,
// "全选" and the album list. A fetch runs on a worker thread and fills the list as a
// detail list or as 200 x 200 thumbnails; a download or an export runs the core engine on
// a worker thread. Workers reach the page's windows only through blocking hand-overs to
// the UI thread. The site itself is left to a derived page.
class AlbumPageBase : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = 104;
    enum ControlId : int {
        IDC_GET_ALBUMS = 1002,
        IDC_ALBUM_LIST = 1003,
        IDC_START_DOWNLOAD = 1004,
        IDC_ACCOUNT = 1005,
        IDC_ACCOUNT_LABEL = 1006,
        IDC_SELECT_ALL = 1007,
    };
    enum MenuCommand : int {
        ID_TICK_ALL = 40021,
        ID_INVERT_ALL = 40022,
        ID_TICK_SELECTED = 40023,
        ID_INVERT_SELECTED = 40024,
    };

    // The page's fetches and runs use `context` and `settings`, which outlive the page and
    // any worker it leaves running.
    AlbumPageBase(RunContext& context, AppSettings& settings, QWidget* parent = nullptr);
    ~AlbumPageBase() override;

    // The page's set-up; runs once, when the main window takes the page into its tab
    // sheet (or when the page is first shown). Later calls do nothing.
    virtual bool OnInitDialog();
    // Data exchange between m_account and the account box: true reads the box.
    void UpdateData(bool saveAndValidate);

    // The site operations and hooks, in the order the page calls them.
    virtual void OnPageInit() {}
    virtual void FetchCatalog() = 0;  // worker thread
    virtual void OnFetchStart() {}
    virtual void OnFetchDone() {}
    virtual void OnDownloadStart() {}
    virtual void OnDownloadDone() {}

    // Enables or disables the fetch button (1002) and the start button (1004).
    void EnableButtons(bool getAlbums, bool startDownload);
    bool IsWorkerRunning() const { return m_workerRunning; }
    // The list control of the page (1003), as chosen at set-up.
    QAbstractItemView* ListView() const { return m_list; }
    AlbumListModel* Model() const { return m_model; }
    // The counts of the current or last album worker run.
    const RunTally& Tally() const { return m_tally; }
    // Carries out a command of context menu 106 on the list.
    void OnContextCommand(int command);
    // Shows context menu 106 and returns the chosen command (0 for none); tests replace it.
    std::function<int(QMenu& menu, const QPoint& globalPos)> m_runContextMenu;

    ResizeLayout m_layout;
    std::string m_account;
    std::string m_albumAccount;
    int32_t m_thumbWidth = 200;
    int32_t m_thumbHeight = 200;
    WorkerMode m_workerMode = WORKER_DOWNLOAD;

public slots:
    void OnGetAlbums();
    void OnStartDownload();
    void OnExportAddresses();
    void OnSelectAll();
    void OnListClick(const QModelIndex& index);
    void OnListRightClick(const QPoint& pos);
    // Space on the list: the selected rows are ticked, or unticked when the focused one is.
    void TickSelectedBySpace();
    void OnListColumnClick(int column);

signals:
    // After the end hand-overs of a fetch and of an album worker, on the UI thread.
    void CatalogLoaded();
    void WorkerFinished();
    // An album worker starts: a download or an export.
    void RunStarted(bool download);
    // The run's counts changed; several changes may come as one signal.
    void RunProgressed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The fetch, on the worker thread unless noted.
    void FetchAlbumsProc();
    void OnCatalogLoading();  // UI thread
    void OnCatalogLoaded();   // UI thread
    void ShowAlbums();
    void ShowAlbumsAsList();
    void ShowAlbumsAsThumbnails();
    // Makes the row of album `n` with its thumbnail: the fresh preview at `path` when it
    // was `downloaded`, else the white square.
    void ShowThumbnailRow(const AlbumInfo& album, int n, const std::string& path, bool downloaded,
                          const QSize& square);

    // Status pane 2 after a fetch that found no album.
    static QString EmptyCatalogText();
    // Status pane 2, from any thread.
    void Status(const QString& text);

    RunContext& m_context;
    AppSettings& m_settings;
    QLineEdit* m_accountEdit = nullptr;

private:
    void InitAlbumPage();
    void ChooseView();
    void StartAlbumWorker();
    // Runs `body` on the page's worker thread; false while a worker still runs.
    bool StartWorker(std::function<void()> body);
    void WorkerHandedBack();
    void SwallowDialogKeys(QWidget* widget);
    // Status pane 2 and a tray balloon, from any thread.
    void StatusAndTip(const QString& text);

    QLabel* m_accountLabel = nullptr;
    QPushButton* m_getAlbums = nullptr;
    QPushButton* m_startDownload = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QAbstractItemView* m_list = nullptr;
    AlbumListModel* m_model = nullptr;

    AlbumPageList m_listSource;
    AlbumPageEngine m_engine;
    RunTally m_tally;
    // Says the run's events in the status bar and the end notice, then counts them.
    WindowRunWords m_runWords;
    RunStatusTexts m_runTexts;
    std::atomic<bool> m_progressPosted{false};
    std::thread m_worker;
    std::atomic<bool> m_workerRunning{false};
    bool m_initialised = false;
};
