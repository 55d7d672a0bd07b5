#include "album/AlbumPageBase.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

#include "album/AlbumIconDelegate.h"
#include "album/AlbumList.h"
#include "album/RunContext.h"
#include "album/Thumbnail.h"
#include "app/AnsiText.h"
#include "app/MessageBoxes.h"
#include "app/UiThread.h"
#include "controls/ControlId.h"
#include "controls/ControlText.h"
#include "controls/DialogKeys.h"
#include "controls/DialogUnits.h"
#include "persistence/AppSettings.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "platform/TextUtil.h"
#include "site/Http.h"
#include "site/SiteClient.h"

// Milestones of the page's work, for whoever drives the window from outside (the window
// benchmark): QT_LOGGING_RULES="veyka.album.info=true" prints them on standard error.
Q_LOGGING_CATEGORY(lcAlbumPage, "veyka.album", QtWarningMsg)

AlbumCatalog theAlbumCatalog;
bool AlbumSortAscending = false;
bool AlbumPageBusy = false;

namespace {

constexpr int kPlaceholderRows = 8;
// Column widths of the detail list; column 1 takes what the others leave of the list.
constexpr int kColumnWidths[AlbumListModel::kColumnCount] = {80, 0, 80, 120, 80, 120};
constexpr int kOtherColumnsWidth = 480;

QString ShowingText(int n, int total) {
    return AlbumPageBase::tr("正在显示第 %1/%2 个相册……").arg(n).arg(total);
}

std::unique_ptr<AlbumRow> RowFor(const AlbumInfo& album, int number, std::string title) {
    auto row = std::make_unique<AlbumRow>();
    row->album = &album;
    row->number = number;
    row->title = std::move(title);
    row->count = album.count;
    row->updateDate = album.updateDate;
    row->accessRight = album.accessRight;
    row->description = album.description;
    return row;
}

}  // namespace

AlbumPageBase::AlbumPageBase(RunContext& context, AppSettings& settings, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_settings(settings),
      m_engine(*this, m_listSource, context, settings),
      m_runTexts(context.services, &m_tally, &m_runWords) {
    setFont(DialogFont());
    m_engine.m_observer = &m_runTexts;
    // The worker does not wait for the window: changes coming faster than the window takes
    // them are shown together.
    m_tally.changed = [this] {
        if (m_progressPosted.exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_progressPosted = false;
                emit RunProgressed();
            },
            Qt::QueuedConnection);
    };
    m_runContextMenu = [](QMenu& menu, const QPoint& globalPos) {
        QAction* chosen = menu.exec(globalPos);
        return chosen ? chosen->data().toInt() : 0;
    };

    // Template 104: 535 x 382 dialog units, font 9 pt.
    const DialogUnits du(font());
    resize(du.Size(535, 382));

    m_accountLabel = new QLabel(tr("Veyka账号："), this);
    SetControlId(m_accountLabel, IDC_ACCOUNT_LABEL);
    m_accountLabel->setGeometry(du.Rect(6, 7, 35, 8));

    m_accountEdit = new QLineEdit(this);
    SetControlId(m_accountEdit, IDC_ACCOUNT);
    m_accountEdit->setGeometry(du.Rect(44, 3, 66, 14));

    m_getAlbums = new QPushButton(tr("获取相册"), this);
    SetControlId(m_getAlbums, IDC_GET_ALBUMS);
    m_getAlbums->setGeometry(du.Rect(117, 4, 45, 14));

    m_startDownload = new QPushButton(tr("开始下载"), this);
    SetControlId(m_startDownload, IDC_START_DOWNLOAD);
    m_startDownload->setGeometry(du.Rect(167, 4, 45, 14));

    // The account's label may be wider than its box; the row after it moves along instead
    // of covering its end.
    if (const int grow = WidenToText(m_accountLabel)) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{m_accountEdit, m_getAlbums, m_startDownload})
            w->move(w->x() + grow, w->y());
    }

    // Inside the main window (a dialog) buttons would take Enter as their default key;
    // Enter must neither fetch nor start a download.
    for (QPushButton* button : {m_getAlbums, m_startDownload}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    m_selectAll = new QCheckBox(tr("全选"), this);
    SetControlId(m_selectAll, IDC_SELECT_ALL);
    m_selectAll->setGeometry(du.Rect(492, 9, 33, 10));

    m_model = new AlbumListModel(this);
    // The template's list is an icon view; the set-up may turn it into the detail list.
    auto* iconView = new QListView(this);
    m_list = iconView;
    SetControlId(m_list, IDC_ALBUM_LIST);
    m_list->setGeometry(du.Rect(6, 24, 523, 352));

    connect(m_getAlbums, &QPushButton::clicked, this, &AlbumPageBase::OnGetAlbums);
    connect(m_startDownload, &QPushButton::clicked, this, &AlbumPageBase::OnStartDownload);
    connect(m_selectAll, &QCheckBox::clicked, this, &AlbumPageBase::OnSelectAll);
}

AlbumPageBase::~AlbumPageBase() {
    if (theAlbumList.View() == m_list) theAlbumList.Detach();
    if (m_worker.joinable()) {
        // A worker that is still fetching or downloading is not waited for, as the
        // program ends without waiting for its workers; it keeps the catalogue it reads.
        if (m_workerRunning) {
            m_worker.detach();
            return;
        }
        m_worker.join();
    }
    FreeAlbumCatalog(theAlbumCatalog);
}

QString AlbumPageBase::EmptyCatalogText() {
    return tr(
        "如果未能获取到相册信息，请检查输入的账号是否有误\r\n或者通过查看帮助网页获取正确的使用方"
        "法");
}

void AlbumPageBase::Status(const QString& text) {
    m_context.services.SetStatusText(ToAnsi(text), 2);
}

void AlbumPageBase::StatusAndTip(const QString& text) {
    Status(text);
    m_context.services.ShowTrayTip(ToAnsi(text), ToAnsi(ProgramTitle()));
}

bool AlbumPageBase::event(QEvent* event) {
    // The main window creates its pages after it has read the settings, by taking them
    // into its tab sheet; the page's set-up belongs to that moment, as the view it
    // chooses depends on a setting.
    if (!m_initialised) {
        if ((event->type() == QEvent::ParentChange && parentWidget()) ||
            event->type() == QEvent::Show)
            OnInitDialog();
    }
    return QWidget::event(event);
}

bool AlbumPageBase::OnInitDialog() {
    if (m_initialised) return false;
    m_initialised = true;
    UpdateData(false);
    InitAlbumPage();
    return true;
}

void AlbumPageBase::UpdateData(bool saveAndValidate) {
    if (saveAndValidate)
        m_account = ToAnsi(m_accountEdit->text());
    else
        m_accountEdit->setText(FromAnsi(m_account));
}

void AlbumPageBase::InitAlbumPage() {
    // A folder that cannot be made shows later as missing thumbnails.
    QDir().mkpath(FromAnsi(m_context.files.tmpDir));

    ChooseView();

    // Nothing to download before the first fetch.
    m_startDownload->setEnabled(false);

    // Placeholder rows show the user what the list holds until the first fetch.
    for (int i = 0; i < kPlaceholderRows; ++i) {
        auto row = std::make_unique<AlbumRow>();
        row->number = i + 1;
        row->title = ToAnsi(tr("相册名称"));
        row->count = i + 1;
        theAlbumList.InsertItem(std::move(row), -1);
    }

    // Everything stays where it is; "全选" follows the right edge, the list grows.
    m_layout.Init(this);
    m_layout.SetAll(ResizeLayout::KEEP_SIZE | ResizeLayout::KEEP_NEAR,
                    ResizeLayout::KEEP_SIZE | ResizeLayout::KEEP_NEAR);
    m_layout.SetItem(IDC_SELECT_ALL, ResizeLayout::KEEP_SIZE | ResizeLayout::FOLLOW_FAR,
                     ResizeLayout::KEEP_SIZE | ResizeLayout::KEEP_NEAR);
    m_layout.SetItem(IDC_ALBUM_LIST, ResizeLayout::KEEP_NEAR,
                     ResizeLayout::KEEP_NEAR | ResizeLayout::FOLLOW_FAR);

    // The site's page may change the account during its own set-up.
    OnPageInit();
    UpdateData(false);

    for (QWidget* child : findChildren<QWidget*>()) SwallowDialogKeys(child);
}

void AlbumPageBase::ChooseView() {
    const QRect geometry = m_list->geometry();
    const bool report = m_settings.viewstyle != 0;
    if (report) {
        // The detail list: no images, a header of six columns, whole rows selected.
        delete m_list;
        auto* tree = new QTreeView(this);
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setUniformRowHeights(true);
        tree->setAllColumnsShowFocus(true);
        tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        tree->setSortingEnabled(false);
        tree->header()->setSectionsClickable(true);
        tree->header()->setSectionsMovable(false);
        tree->header()->setStretchLastSection(false);
        tree->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        tree->setModel(m_model);
        connect(tree->header(), &QHeaderView::sectionClicked, this,
                &AlbumPageBase::OnListColumnClick);
        m_list = tree;
        SetControlId(m_list, IDC_ALBUM_LIST);
        m_list->setGeometry(geometry);
        const int client = m_list->contentsRect().width();
        for (int c = 0; c < AlbumListModel::kColumnCount; ++c)
            tree->setColumnWidth(c, c == 1 ? client - kOtherColumnsWidth : kColumnWidths[c]);
        // Column 1 keeps taking what the other columns leave when the list is narrower
        // than its template (the window at its first-start size) or a vertical scroll
        // bar takes its room, so no column is pushed out of sight.
        tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    } else {
        auto* icons = static_cast<QListView*>(m_list);
        icons->setViewMode(QListView::IconMode);
        icons->setMovement(QListView::Static);
        icons->setResizeMode(QListView::Adjust);
        icons->setWrapping(true);
        icons->setWordWrap(true);
        // The delegate gives every item the room of a two-line caption, so the size of
        // one item is the size of all.
        icons->setItemDelegate(new AlbumIconDelegate(icons));
        icons->setUniformItemSizes(true);
        icons->setIconSize(QSize(m_thumbWidth, m_thumbHeight));
        // Room for the picture, the tick box beside it and a caption of two lines.
        const int line = icons->fontMetrics().height();
        icons->setGridSize(QSize(m_thumbWidth + 40, m_thumbHeight + 2 * line + 16));
        m_model->SetIconSize(icons->iconSize());
        icons->setModel(m_model);
    }
    m_model->SetReportView(report);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QAbstractItemView::clicked, this, &AlbumPageBase::OnListClick);
    connect(m_list, &QWidget::customContextMenuRequested, this, &AlbumPageBase::OnListRightClick);
    theAlbumList.Attach(m_list, m_model);
}

void AlbumPageBase::SwallowDialogKeys(QWidget* widget) {
    widget->removeEventFilter(this);
    widget->installEventFilter(this);
}

bool AlbumPageBase::eventFilter(QObject* watched, QEvent* event) {
    // Neither Enter nor Escape may close the page. Enter in the account box fetches, and
    // on a focused button presses it; elsewhere neither key starts anything.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsEnterOrEscape(key)) {
            event->accept();
            if (event->type() != QEvent::KeyPress) return false;
            if (key->key() != Qt::Key_Escape && !key->isAutoRepeat()) {
                if (watched == m_accountEdit && m_getAlbums->isEnabled())
                    m_getAlbums->click();
                else
                    PressIfButton(watched);
            }
            return true;
        }
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            TickSelectedBySpace();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AlbumPageBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_layout.Apply();
}

void AlbumPageBase::EnableButtons(bool getAlbums, bool startDownload) {
    m_getAlbums->setEnabled(getAlbums);
    m_startDownload->setEnabled(startDownload);
}

bool AlbumPageBase::StartWorker(std::function<void()> body) {
    if (m_workerRunning) return false;
    // The previous worker has made its last hand-over; only its return is left.
    if (m_worker.joinable()) m_worker.join();
    m_workerRunning = true;
    m_worker = std::thread([this, body = std::move(body)] {
        body();
        m_workerRunning = false;
    });
    return true;
}

void AlbumPageBase::WorkerHandedBack() {
    // Called at the end of a worker's last hand-over, the one that enables the buttons
    // again: a click on them, which the UI thread can only take after this hand-over,
    // then finds the worker done and starts the next one instead of being dropped. The
    // worker makes no further hand-over, so joining it cannot wait on this thread.
    m_workerRunning = false;
}

// ---- The catalogue fetch ----

void AlbumPageBase::OnGetAlbums() {
    UpdateData(true);
    m_account = Trim(m_account);
    UpdateData(false);
    StartWorker([this] { FetchAlbumsProc(); });
}

void AlbumPageBase::FetchAlbumsProc() {
    StatusAndTip(tr("正在获取相册信息，请稍等……"));
    RunOnGuiThread([this] { OnCatalogLoading(); });
    FetchCatalog();
    StatusAndTip(tr("正在显示相册，请稍等……"));
    ShowAlbums();
    StatusAndTip(tr("相册显示完毕，请选择您要想下载的相册进行下载"));
    RunOnGuiThread([this] {
        OnCatalogLoaded();
        WorkerHandedBack();
    });
}

void AlbumPageBase::OnCatalogLoading() {
    AlbumPageBusy = true;
    m_albumAccount = m_account;
    EnableButtons(false, false);
    // The rows point into the catalogue, so they go first.
    theAlbumList.DeleteAllItems();
    if (m_model) m_model->RemoveAllImages();
    OnFetchStart();
    FreeAlbumCatalog(theAlbumCatalog);
}

void AlbumPageBase::OnCatalogLoaded() {
    OnFetchDone();
    if (theAlbumCatalog.empty()) {
        Status(EmptyCatalogText());
    } else {
        Status(tr("共检测到 %1 个相册，勾选需要的相册开始下载")
                   .arg(static_cast<int>(theAlbumCatalog.size())));
        m_selectAll->setChecked(true);
        OnSelectAll();
    }
    EnableButtons(true, theAlbumList.GetItemCount() > 0);
    // Filling kept the newest row in view; the finished list starts with its first row
    // whole, not scrolled by part of a row.
    if (m_list) m_list->scrollToTop();
    AlbumPageBusy = false;
    qCInfo(lcAlbumPage, "catalogue shown: %d albums", static_cast<int>(theAlbumCatalog.size()));
    emit CatalogLoaded();
}

void AlbumPageBase::ShowAlbums() {
    RunOnGuiThread([] { theAlbumList.DeleteAllItems(); });
    // Read at every fetch: a changed setting fills the next list the new way, while the
    // view keeps the kind it got at set-up.
    if (m_settings.viewstyle != 0)
        ShowAlbumsAsList();
    else
        ShowAlbumsAsThumbnails();
}

void AlbumPageBase::ShowAlbumsAsList() {
    const int total = static_cast<int>(theAlbumCatalog.size());
    for (int n = 0; n < total; ++n) {
        AlbumInfo& album = *theAlbumCatalog[static_cast<size_t>(n)];
        Status(ShowingText(n + 1, total));
        album.index = n;
        auto row = RowFor(album, n + 1, album.name);
        RunOnGuiThread(
            [&] { theAlbumList.EnsureVisible(theAlbumList.InsertItem(std::move(row), -1)); });
    }
}

void AlbumPageBase::ShowAlbumsAsThumbnails() {
    const QSize square(m_thumbWidth, m_thumbHeight);
    const int total = static_cast<int>(theAlbumCatalog.size());
    // The previews download side by side on one transfer loop when several jobs are
    // allowed; each row is made and inserted once its own download and those of the rows
    // before it are done, so the rows keep catalogue order.
    TransferLoop loop;
    std::vector<std::string> paths(static_cast<size_t>(total));
    FetchInOrder(
        loop, DownloadEngine::JobsFor(m_settings),
        [&](int n, TransferLoop::Done done) {
            if (n >= total) return false;
            AlbumInfo& album = *theAlbumCatalog[static_cast<size_t>(n)];
            Status(ShowingText(n + 1, total));
            album.index = n;
            std::string& path = paths[static_cast<size_t>(n)];
            path = m_context.files.tmpDir + std::to_string(n) + ".bmp";
            // The preview becomes its thumbnail in place once downloaded.
            DownloadHooks hooks;
            hooks.rewritesFile = true;
            hooks.cache = &m_context.cache;
            StartDownload(loop, DownloadMode::Cached, album.previewUrl, path, 0, std::move(hooks),
                          std::move(done));
            return true;
        },
        [&](int n, HttpResult& result) {
            ShowThumbnailRow(*theAlbumCatalog[static_cast<size_t>(n)], n,
                             paths[static_cast<size_t>(n)], result.ok, square);
            return true;
        });
    RunOnGuiThread([this] {
        if (m_list) m_list->viewport()->update();
    });
}

void AlbumPageBase::ShowThumbnailRow(const AlbumInfo& album, int n, const std::string& path,
                                     bool downloaded, const QSize& square) {
    const QString file = FromAnsi(path);
    // A failed download leaves whatever an earlier fetch wrote at this path; it must not be
    // shown for this album, so only a fresh download is decoded.
    const QImage thumbnail = MakeThumbnail(downloaded ? file : QString(), square);
    QImage stored;
    if (WriteThumbnailBitmap(thumbnail, file)) stored = QImage(file, "BMP");

    char title[32];
    std::snprintf(title, sizeof(title), "%d.", n + 1);
    auto row = RowFor(album, n + 1, title + album.name);
    RunOnGuiThread([&] {
        const int image =
            stored.isNull() || !m_model ? -1 : m_model->AddImage(QPixmap::fromImage(stored));
        const int at = theAlbumList.InsertItem(std::move(row), image);
        theAlbumList.SetCheck(at, true);
        theAlbumList.EnsureVisible(at);
    });
}

// ---- Ticking, the context menu and sorting ----

void AlbumPageBase::OnSelectAll() {
    if (!m_selectAll) return;
    const bool checked = m_selectAll->isChecked();
    for (int i = 0; i < theAlbumList.GetItemCount(); ++i) theAlbumList.SetCheck(i, checked);
}

void AlbumPageBase::OnListClick(const QModelIndex& index) {
    // A click anywhere on a row, its tick box included, toggles the row once.
    if (!index.isValid()) return;
    theAlbumList.SetCheck(index.row(), !theAlbumList.GetCheck(index.row()));
}

void AlbumPageBase::TickSelectedBySpace() {
    const std::vector<int> rows = theAlbumList.SelectedRows();
    if (rows.empty()) return;
    // The row with the focus decides, as a click on its box would: all selected rows
    // take the state it toggles to.
    const QModelIndex current = m_list->currentIndex();
    const bool currentSelected =
        current.isValid() && std::find(rows.begin(), rows.end(), current.row()) != rows.end();
    const bool tick = !theAlbumList.GetCheck(currentSelected ? current.row() : rows.front());
    for (int row : rows) theAlbumList.SetCheck(row, tick);
}

void AlbumPageBase::OnListRightClick(const QPoint& pos) {
    Q_UNUSED(pos);
    if (theAlbumList.GetItemCount() == 0 || AlbumPageBusy) return;
    QMenu menu(this);
    auto add = [&menu](int id, const QString& text) {
        QAction* action = menu.addAction(text);
        action->setData(id);
        return action;
    };
    add(ID_TICK_ALL, tr("全部标记为下载"));
    add(ID_INVERT_ALL, tr("全部反选"));
    menu.addSeparator();
    QAction* tickSelected = add(ID_TICK_SELECTED, tr("选中部分标记为下载"));
    QAction* invertSelected = add(ID_INVERT_SELECTED, tr("选中部分反选"));
    const bool anySelected = !theAlbumList.SelectedRows().empty();
    tickSelected->setEnabled(anySelected);
    invertSelected->setEnabled(anySelected);
    const int command = m_runContextMenu(menu, QCursor::pos());
    OnContextCommand(command);
}

void AlbumPageBase::OnContextCommand(int command) {
    const int count = theAlbumList.GetItemCount();
    switch (command) {
        case ID_TICK_ALL:
            for (int i = 0; i < count; ++i) theAlbumList.SetCheck(i, true);
            break;
        case ID_INVERT_ALL:
            for (int i = 0; i < count; ++i) theAlbumList.SetCheck(i, !theAlbumList.GetCheck(i));
            break;
        case ID_TICK_SELECTED:
            for (int i : theAlbumList.SelectedRows()) theAlbumList.SetCheck(i, true);
            break;
        case ID_INVERT_SELECTED:
            for (int i : theAlbumList.SelectedRows())
                theAlbumList.SetCheck(i, !theAlbumList.GetCheck(i));
            break;
        default:
            break;
    }
}

void AlbumPageBase::OnListColumnClick(int column) {
    AlbumSortAscending = !AlbumSortAscending;
    theAlbumList.SortItems(column, AlbumSortAscending);
}

// ---- Download and export ----

void AlbumPageBase::OnStartDownload() {
    m_workerMode = WORKER_DOWNLOAD;
    StartAlbumWorker();
}

void AlbumPageBase::OnExportAddresses() {
    m_workerMode = WORKER_EXPORT;
    StartAlbumWorker();
}

void AlbumPageBase::StartAlbumWorker() {
    if (m_workerRunning) return;
    EnableButtons(false, false);
    m_engine.m_albumAccount = m_albumAccount;
    const WorkerMode mode = m_workerMode;
    // What the catalogue announced for the ticked albums: the progress counts against it.
    std::map<const AlbumInfo*, int> announced;
    for (int i = 0; i < theAlbumList.GetItemCount(); ++i) {
        const AlbumRow* row = theAlbumList.GetItemData(i);
        if (row && row->album && theAlbumList.GetCheck(i))
            announced[row->album] = row->album->count;
    }
    m_tally.Reset(announced);
    emit RunStarted(mode == WORKER_DOWNLOAD);
    StartWorker([this, mode] {
        m_engine.RunWorker(mode);
        // The buttons come back here rather than in the engine's end hand-over, so that
        // the worker is done with the UI thread by the time they can be clicked.
        RunOnGuiThread([this] {
            EnableButtons(true, true);
            qCInfo(lcAlbumPage, "run finished");
            emit WorkerFinished();
            WorkerHandedBack();
        });
    });
}
