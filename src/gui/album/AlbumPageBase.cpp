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
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <set>

#include "album/AlbumIconDelegate.h"
#include "album/RunContext.h"
#include "app/AnsiText.h"
#include "app/MessageBoxes.h"
#include "controls/ControlId.h"
#include "controls/ControlText.h"
#include "controls/DialogKeys.h"
#include "controls/DialogUnits.h"
#include "persistence/AppSettings.h"
#include "platform/ProgramFiles.h"
#include "platform/Services.h"
#include "platform/TextUtil.h"
#include "site/SiteClient.h"

// Milestones of the page's work, for whoever drives the window from outside (the window
// benchmark): QT_LOGGING_RULES="veyka.album.info=true" prints them on standard error.
Q_LOGGING_CATEGORY(lcAlbumPage, "veyka.album", QtWarningMsg)

namespace {

constexpr int kPlaceholderRows = 8;
// The list's scroll bars: a handle clearly darker than its groove. The default style draws
// a light handle in a darker groove, which on a short list (a handle of most of the bar)
// reads the wrong way round: the groove looks like the handle.
const char* const kScrollBarStyle = R"(
QScrollBar:vertical { background: palette(window); width: 14px; margin: 0px; }
QScrollBar:horizontal { background: palette(window); height: 14px; margin: 0px; }
QScrollBar::handle { background: palette(mid); border-radius: 4px; margin: 2px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: palette(dark); }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

// Column widths of the detail list; column 1 takes what the others leave of the list.
constexpr int kColumnWidths[AlbumListModel::kColumnCount] = {80, 0, 80, 120, 80, 120};
constexpr int kOtherColumnsWidth = 480;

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
    : QWidget(parent), m_context(context), m_settings(settings), m_work(context, settings) {
    setFont(DialogFont());
    connect(&m_work, &AlbumPageWorker::CatalogRead, this, &AlbumPageBase::OnCatalogRead);
    connect(&m_work, &AlbumPageWorker::ThumbnailsReady, this, &AlbumPageBase::OnThumbnailsReady);
    connect(&m_work, &AlbumPageWorker::FetchFinished, this, &AlbumPageBase::OnCatalogLoaded);
    connect(&m_work, &AlbumPageWorker::RunProgressed, this, &AlbumPageBase::RunProgressed);
    connect(&m_work, &AlbumPageWorker::RunFinished, this, &AlbumPageBase::OnRunFinished);
    m_runContextMenu = [](QMenu& menu, const QPoint& globalPos) {
        QAction* chosen = menu.exec(globalPos);
        return chosen ? chosen->data().toInt() : 0;
    };
    m_showRunEnd = [this](const RunEndReport& report) { return ShowRunEndBox(window(), report); };
    m_showFetchError = [this](const QString& text) {
        AppMessageBox(window(), text, QMessageBox::Ok, QMessageBox::Warning);
    };

    // Template 104: 535 x 382 dialog units, font 9 pt.
    const DialogUnits du(font());
    resize(du.Size(535, 382));

    m_accountLabel = new QLabel(tr("Veyka账号(&N)："), this);
    SetControlId(m_accountLabel, IDC_ACCOUNT_LABEL);
    m_accountLabel->setGeometry(du.Rect(6, 7, 35, 8));

    m_accountEdit = new QLineEdit(this);
    SetControlId(m_accountEdit, IDC_ACCOUNT);
    m_accountEdit->setGeometry(du.Rect(44, 3, 66, 14));

    m_accountLabel->setBuddy(m_accountEdit);
    m_getAlbums = new QPushButton(tr("获取相册(&F)"), this);
    SetControlId(m_getAlbums, IDC_GET_ALBUMS);
    m_getAlbums->setGeometry(du.Rect(117, 4, 45, 14));

    m_startDownload = new QPushButton(tr("开始下载(&D)"), this);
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

    m_selectAll = new QCheckBox(tr("全选(&A)"), this);
    SetControlId(m_selectAll, IDC_SELECT_ALL);
    m_selectAll->setGeometry(du.Rect(492, 9, 33, 10));
    // Its text with its key may be wider than the template's box: it grows to the left,
    // keeping its right edge at the list's.
    if (const int grow = WidenToText(m_selectAll))
        m_selectAll->move(m_selectAll->x() - grow, m_selectAll->y());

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
    // The worker's run reads the catalogue's albums: it ends before they go.
    m_work.StopAndJoin();
    m_albumList.Detach();
    FreeAlbumCatalog(m_catalog);
}

void AlbumPageBase::StopWorker() {
    if (!m_work.IsBusy()) return;
    const bool fetching = m_fetching;
    m_work.StopAndJoin();
    m_fetching = false;
    EnableButtons(true, m_albumList.GetItemCount() > 0);
    if (!fetching) emit WorkerFinished();
}

QString AlbumPageBase::EmptyCatalogText() {
    return tr(
        "如果未能获取到相册信息，请检查输入的账号是否有误\r\n或者通过查看帮助网页获取正确的使用方"
        "法");
}

void AlbumPageBase::Status(const QString& text) {
    m_context.services.SetStatusText(ToAnsi(text), 2);
}

QString AlbumPageBase::ThumbnailFile(int n) const {
    return FromAnsi(m_context.files.tmpDir + std::to_string(n) + ".bmp");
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
        m_albumList.InsertItem(std::move(row));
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
    const bool report = m_settings.viewstyle != 0;
    if (m_viewChosen && report == m_model->IsReportView()) return;
    m_viewChosen = true;
    // A new view of the chosen kind takes the old one's place, its geometry and its room in
    // the layout: the setting may change between two fetches.
    QAbstractItemView* old = m_list;
    const QRect geometry = old->geometry();
    if (report) {
        // The detail list: no images, a header of six columns, whole rows selected.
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
        m_list->setGeometry(geometry);
        const int client = m_list->contentsRect().width();
        for (int c = 0; c < AlbumListModel::kColumnCount; ++c)
            tree->setColumnWidth(c, c == 1 ? client - kOtherColumnsWidth : kColumnWidths[c]);
        // Column 1 keeps taking what the other columns leave when the list is narrower
        // than its template (the window at its first-start size) or a vertical scroll
        // bar takes its room, so no column is pushed out of sight.
        tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    } else {
        auto* icons = new QListView(this);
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
        m_list = icons;
        m_list->setGeometry(geometry);
    }
    SetControlId(m_list, IDC_ALBUM_LIST);
    for (QScrollBar* bar : {m_list->verticalScrollBar(), m_list->horizontalScrollBar()})
        bar->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    m_layout.ReplaceWindow(old, m_list);
    delete old;
    m_model->SetReportView(report);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QAbstractItemView::clicked, this, &AlbumPageBase::OnListClick);
    connect(m_list, &QWidget::customContextMenuRequested, this, &AlbumPageBase::OnListRightClick);
    m_albumList.Attach(m_list, m_model);
    SwallowDialogKeys(m_list);
    if (isVisible()) m_list->show();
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

// ---- The catalogue fetch ----

void AlbumPageBase::OnGetAlbums() {
    UpdateData(true);
    m_account = Trim(m_account);
    UpdateData(false);
    if (m_work.IsBusy()) return;
    StatusAndTip(tr("正在获取相册信息，请稍等……"));
    OnCatalogLoading();
    FetchRequest request;
    request.account = m_albumAccount;
    // Read at every fetch: a view mode changed on the options page applies from the next
    // fetch on, the list's view and its rows alike.
    m_thumbnailRows = m_settings.viewstyle == 0;
    ChooseView();
    request.thumbnails = m_thumbnailRows;
    request.tmpDir = m_context.files.tmpDir;
    request.square = QSize(m_thumbWidth, m_thumbHeight);
    request.jobs = DownloadEngine::JobsFor(m_settings);
    m_work.StartFetch(std::move(request));
}

void AlbumPageBase::OnCatalogLoading() {
    emit FetchStarted();
    m_lastFetch = {};
    m_failures.clear();
    m_fetching = true;
    m_albumAccount = m_account;
    EnableButtons(false, false);
    // The rows point into the catalogue, so they go first; their thumbnails go with them.
    m_albumList.DeleteAllItems();
    FreeAlbumCatalog(m_catalog);
}

void AlbumPageBase::OnCatalogRead(const CatalogFetch& fetch,
                                  std::shared_ptr<AlbumCatalog> catalog) {
    m_lastFetch = fetch;
    m_catalog = std::move(*catalog);
    // All rows at once and ticked; thumbnails fill in later without moving the view, so
    // the user can scroll and untick while they come.
    std::vector<std::unique_ptr<AlbumRow>> rows;
    rows.reserve(m_catalog.size());
    for (const auto& album : m_catalog) {
        const int number = album->index + 1;
        std::string title = album->name;
        if (m_thumbnailRows) {
            char prefix[32];
            std::snprintf(prefix, sizeof(prefix), "%d.", number);
            title = prefix + title;
        }
        rows.push_back(RowFor(*album, number, std::move(title)));
    }
    if (m_model) m_model->AppendRows(std::move(rows), true);
    if (!m_catalog.empty()) m_selectAll->setChecked(true);
}

void AlbumPageBase::OnThumbnailsReady(const std::vector<int>& positions) {
    if (m_model) m_model->SetThumbnails(positions, [this](int n) { return ThumbnailFile(n); });
}

void AlbumPageBase::OnCatalogLoaded() {
    if (m_lastFetch.outcome == CatalogFetch::NoAnswer) {
        // The site's failure is not the account's: say which site and why.
        const QString text =
            tr("无法连接到相册网站 %1：%2")
                .arg(FromAnsi(m_context.hosts.AlbumSite()), FromAnsi(m_lastFetch.reason));
        Status(text);
        m_showFetchError(text);
    } else if (m_catalog.empty()) {
        Status(EmptyCatalogText());
    } else {
        Status(tr("共检测到 %n 个相册，勾选需要的相册开始下载", nullptr,
                  static_cast<int>(m_catalog.size())));
    }
    EnableButtons(true, m_albumList.GetItemCount() > 0);
    m_fetching = false;
    qCInfo(lcAlbumPage, "catalogue shown: %d albums", static_cast<int>(m_catalog.size()));
    emit CatalogLoaded();
}

// ---- Ticking, the context menu and sorting ----

void AlbumPageBase::OnSelectAll() {
    if (!m_selectAll) return;
    const bool checked = m_selectAll->isChecked();
    for (int i = 0; i < m_albumList.GetItemCount(); ++i) m_albumList.SetCheck(i, checked);
}

void AlbumPageBase::OnListClick(const QModelIndex& index) {
    // A click anywhere on a row, its tick box included, toggles the row once.
    if (!index.isValid()) return;
    m_albumList.SetCheck(index.row(), !m_albumList.GetCheck(index.row()));
}

void AlbumPageBase::TickSelectedBySpace() {
    const std::vector<int> rows = m_albumList.SelectedRows();
    if (rows.empty()) return;
    // The row with the focus decides, as a click on its box would: all selected rows
    // take the state it toggles to.
    const QModelIndex current = m_list->currentIndex();
    const bool currentSelected =
        current.isValid() && std::find(rows.begin(), rows.end(), current.row()) != rows.end();
    const bool tick = !m_albumList.GetCheck(currentSelected ? current.row() : rows.front());
    for (int row : rows) m_albumList.SetCheck(row, tick);
}

void AlbumPageBase::OnListRightClick(const QPoint& pos) {
    Q_UNUSED(pos);
    if (m_albumList.GetItemCount() == 0 || m_fetching) return;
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
    const bool anySelected = !m_albumList.SelectedRows().empty();
    tickSelected->setEnabled(anySelected);
    invertSelected->setEnabled(anySelected);
    const int command = m_runContextMenu(menu, QCursor::pos());
    OnContextCommand(command);
}

void AlbumPageBase::OnContextCommand(int command) {
    const int count = m_albumList.GetItemCount();
    switch (command) {
        case ID_TICK_ALL:
            for (int i = 0; i < count; ++i) m_albumList.SetCheck(i, true);
            break;
        case ID_INVERT_ALL:
            for (int i = 0; i < count; ++i) m_albumList.SetCheck(i, !m_albumList.GetCheck(i));
            break;
        case ID_TICK_SELECTED:
            for (int i : m_albumList.SelectedRows()) m_albumList.SetCheck(i, true);
            break;
        case ID_INVERT_SELECTED:
            for (int i : m_albumList.SelectedRows())
                m_albumList.SetCheck(i, !m_albumList.GetCheck(i));
            break;
        default:
            break;
    }
}

void AlbumPageBase::OnListColumnClick(int column) {
    m_sortAscending = !m_sortAscending;
    m_albumList.SortItems(column, m_sortAscending);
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
    if (m_work.IsBusy()) return;
    EnableButtons(false, false);
    // The ticked rows as they are now: unticking or sorting during the run changes
    // nothing of it.
    std::map<const AlbumInfo*, int> announced;
    RunRequest request = m_work.Snapshot(m_albumList, m_albumAccount, m_workerMode, announced);
    StartRun(std::move(request), announced);
}

void AlbumPageBase::StartRun(RunRequest request, const std::map<const AlbumInfo*, int>& announced) {
    m_failures.clear();
    const bool download = request.work == WORKER_DOWNLOAD;
    qCInfo(lcAlbumPage, "run started: %d albums", static_cast<int>(request.albums.size()));
    m_work.StartRun(std::move(request), announced);
    // After the start, so that whoever hears it finds the run under way.
    emit RunStarted(download);
}

bool AlbumPageBase::RetryFailedPictures() {
    if (m_work.IsBusy()) return false;
    // Only albums of the catalogue shown now: a fetch since the run has freed the others.
    std::set<const AlbumInfo*> shown;
    for (const auto& album : m_catalog) shown.insert(album.get());
    RunRequest request = RunRequest::FromSettings(m_settings);
    request.account = m_albumAccount;
    std::map<const AlbumInfo*, int> announced;
    for (const auto& failure : m_failures) {
        if (!failure.album || failure.bigUrl.empty() || !shown.count(failure.album)) continue;
        if (request.onlyPictures[failure.album].insert(failure.bigUrl).second)
            ++announced[failure.album];
    }
    if (request.onlyPictures.empty()) return false;
    for (const auto& [album, pictures] : request.onlyPictures) request.albums.push_back(album);
    std::sort(request.albums.begin(), request.albums.end(),
              [](const AlbumInfo* a, const AlbumInfo* b) { return a->index < b->index; });
    EnableButtons(false, false);
    StartRun(std::move(request), announced);
    return true;
}

void AlbumPageBase::OnRunFinished() {
    EnableButtons(true, true);
    qCInfo(lcAlbumPage, "run finished");
    const RunTally& tally = m_work.Tally();
    const bool told = tally.Finished();
    RunEndReport report;
    if (told) {
        m_failures = tally.Failures();
        report = RunEndReport::Make(tally.Snapshot(), m_failures, FromAnsi(tally.AccountDir()));
        StatusAndTip(report.line);
    }
    emit WorkerFinished();
    // Once everything that follows the run's end has taken it (the buttons, the panes),
    // the box may hold the window.
    if (told)
        QMetaObject::invokeMethod(
            this, [this, report] { ShowRunEnd(report); }, Qt::QueuedConnection);
}

void AlbumPageBase::ShowRunEnd(const RunEndReport& report) {
    if (m_showRunEnd(report)) RetryFailedPictures();
}
