#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "RunTally.h"
#include "album/AlbumList.h"
#include "album/AlbumListModel.h"
#include "album/AlbumPageWorker.h"
#include "album/RunEndReport.h"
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

// The generic album page (template 104): the account box, the fetch and start buttons,
// "全选" and the album list. Its worker (AlbumPageWorker) fetches the catalogue, which
// fills the list as a detail list or as 200 x 200 thumbnails, and runs the core engine
// for a download or an export; the page hands it values and shows its queued events.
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

    // The page's fetches and runs use `context` and `settings`, which outlive the page; the
    // page stops and joins its worker before it goes.
    AlbumPageBase(RunContext& context, AppSettings& settings, QWidget* parent = nullptr);
    ~AlbumPageBase() override;

    // The page's set-up; runs once, when the main window takes the page into its tab
    // sheet (or when the page is first shown). Later calls do nothing.
    virtual bool OnInitDialog();
    // Data exchange between m_account and the account box: true reads the box.
    void UpdateData(bool saveAndValidate);

    // The site's own steps of the page's set-up.
    virtual void OnPageInit() {}

    // Enables or disables the fetch button (1002) and the start button (1004).
    void EnableButtons(bool getAlbums, bool startDownload);
    // A fetch, a download or an export is under way.
    bool IsWorkerRunning() const { return m_work.IsBusy(); }
    // A download or an export is under way.
    bool IsRunning() const { return m_work.IsRunning(); }
    // A catalogue fetch is under way: the context menu is refused.
    bool IsFetching() const { return m_fetching; }
    // Stops the fetch or run under way and waits for its thread (a few seconds at most):
    // transfers are cancelled without leaving partial files, the history is closed. The
    // page is then ready for the next click.
    void StopWorker();
    // The list control of the page (1003), as chosen at set-up, and its rows.
    QAbstractItemView* ListView() const { return m_list; }
    AlbumListModel* Model() const { return m_model; }
    AlbumList& List() { return m_albumList; }
    const AlbumList& List() const { return m_albumList; }
    // The albums of the account the page shows, in catalogue order.
    const AlbumCatalog& Catalog() const { return m_catalog; }
    // The counts of the current or last album worker run.
    const RunTally& Tally() const { return m_work.Tally(); }
    // The user held or let go the run: its rate leaves the held time out.
    void SetPaused(bool paused) { m_work.SetPaused(paused); }
    // Carries out a command of context menu 106 on the list.
    void OnContextCommand(int command);
    // Shows context menu 106 and returns the chosen command (0 for none); tests replace it.
    std::function<int(QMenu& menu, const QPoint& globalPos)> m_runContextMenu;
    // Shows the end of a download run and returns whether the user asks to retry the
    // failed pictures; tests replace it. By default a box over the window.
    std::function<bool(const RunEndReport& report)> m_showRunEnd;
    // Shows a fetch that could not reach the site; tests replace it.
    std::function<void(const QString& text)> m_showFetchError;
    // Runs the pictures of the last run that failed and are known by their address, in
    // catalogue order, each under the name it had; false when there are none (or the
    // catalogue they belong to has gone).
    bool RetryFailedPictures();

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
    // A catalogue fetch starts: what the last run said no longer applies.
    void FetchStarted();
    // An album worker starts: a download or an export.
    void RunStarted(bool download);
    // The run's counts changed; several changes may come as one signal.
    void RunProgressed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The fetch's steps, as its events reach the page.
    void OnCatalogLoading();
    void OnCatalogRead(const CatalogFetch& fetch, std::shared_ptr<AlbumCatalog> catalog);
    void OnThumbnailsReady(const std::vector<int>& positions);
    void OnCatalogLoaded();
    void OnRunFinished();
    // The thumbnail file of the album at catalogue position n.
    QString ThumbnailFile(int n) const;

    // Status pane 2 after a fetch that found no album.
    static QString EmptyCatalogText();
    // Status pane 2.
    void Status(const QString& text);

    RunContext& m_context;
    AppSettings& m_settings;
    QLineEdit* m_accountEdit = nullptr;

private:
    void InitAlbumPage();
    void ChooseView();
    void StartAlbumWorker();
    void StartRun(RunRequest request, const std::map<const AlbumInfo*, int>& announced);
    void ShowRunEnd(const RunEndReport& report);
    void SwallowDialogKeys(QWidget* widget);
    // Status pane 2 and a tray balloon.
    void StatusAndTip(const QString& text);

    QLabel* m_accountLabel = nullptr;
    QPushButton* m_getAlbums = nullptr;
    QPushButton* m_startDownload = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QAbstractItemView* m_list = nullptr;
    AlbumListModel* m_model = nullptr;

    AlbumList m_albumList;
    AlbumCatalog m_catalog;
    // One sort direction for every column; toggled before every sort, so the first click
    // on any heading sorts ascending and the next one descending.
    bool m_sortAscending = false;
    bool m_fetching = false;
    // Whether the fetch under way makes thumbnails (read from "viewstyle" at each fetch,
    // which also gives the list the view of that kind).
    bool m_thumbnailRows = false;
    bool m_initialised = false;
    bool m_viewChosen = false;
    // How the last fetch went: a site that could not be reached is told at its end.
    CatalogFetch m_lastFetch;
    // The failed pictures of the last run, for a retry.
    std::vector<RunTally::Failure> m_failures;
    // Last, so that it is stopped and joined before the catalogue its run reads goes.
    AlbumPageWorker m_work;
};
