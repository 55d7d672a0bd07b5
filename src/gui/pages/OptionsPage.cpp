#include "pages/OptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <limits>

#include "album/DownloadEngine.h"
#include "album/RunContext.h"
#include "app/AnsiText.h"
#include "app/MessageBoxes.h"
#include "controls/ControlId.h"
#include "controls/ControlText.h"
#include "controls/DialogKeys.h"
#include "controls/DialogUnits.h"
#include "controls/FolderPicker.h"
#include "controls/LinkLabel.h"
#include "pages/HistoryDialog.h"
#include "pages/WebView.h"
#include "persistence/AppSettings.h"
#include "platform/Services.h"
#include "site/SiteHosts.h"

namespace {

const char* const kSavedText =
    QT_TRANSLATE_NOOP("OptionsPage", "选项设置成功，部分选项将在软件下次启动时生效!");
const char* const kNotIntegerText = QT_TRANSLATE_NOOP("OptionsPage", "请输入一个整数。");
const char* const kClearQuestion = QT_TRANSLATE_NOOP("OptionsPage", "您确定清除下载历史记录吗？");
const char* const kOneAtATimeText = QT_TRANSLATE_NOOP("OptionsPage", "延迟大于0秒时逐张下载");
const char* const kSkipDownloadedName =
    QT_TRANSLATE_NOOP("OptionsPage", "以前下载过的图片不再下载");

// The integer rule of the dialog data exchange: blanks around an optional sign and
// decimal digits, nothing else, within 32 bits.
bool ParseDialogInt(const QString& text, int32_t& value) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    for (int i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9'))) return false;
    }
    bool ok = false;
    const qlonglong parsed = trimmed.toLongLong(&ok, 10);
    if (!ok || parsed < std::numeric_limits<int32_t>::min() ||
        parsed > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

}  // namespace

OptionsPage::OptionsPage(RunContext& context, AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_context(context), m_settings(settings) {
    BuildTemplate();
    OnInitDialog();
}

QString OptionsPage::RecommendUrl(const HostsStore& hosts) {
    return QStringLiteral("http://") + FromAnsi(hosts.Current().recommend) +
           QStringLiteral("/svn/trunk/url/recommend.html");
}

QString OptionsPage::SkipDownloadedName() { return tr(kSkipDownloadedName); }

void OptionsPage::BuildTemplate() {
    // Template 28224: 415 x 291 dialog units.
    setFont(DialogFont());
    const DialogUnits du(font());
    resize(du.Size(415, 291));

    auto place = [&du](QWidget* w, int id, int x, int y, int cx, int cy) {
        if (id) SetControlId(w, id);
        w->setGeometry(du.Rect(x, y, cx, cy));
        return w;
    };
    auto label = [&](int id, const QString& text, int x, int y, int cx, int cy) {
        return static_cast<QLabel*>(place(new QLabel(text, this), id, x, y, cx, cy));
    };
    auto edit = [&](int id, int x, int y, int cx, int cy) {
        return static_cast<QLineEdit*>(place(new QLineEdit(this), id, x, y, cx, cy));
    };
    // A combo box's template height is its dropped-down list; the box itself is as high
    // as its font needs.
    auto combo = [&](int id, int x, int y, int cx) {
        auto* box = new QComboBox(this);
        place(box, id, x, y, cx, 12);
        box->resize(box->width(), box->sizeHint().height());
        return box;
    };

    // The group frames first: a sibling created later lies above them and takes the
    // clicks.
    place(new QGroupBox(tr("普通选项设置"), this), 1012, 12, 13, 229, 70);
    place(new QGroupBox(tr("高级选项设置"), this), 1013, 12, 93, 229, 118);

    m_browser = new WebView(this);
    place(m_browser, kBrowserId, 257, 14, 158, 258);
    label(1014, tr("相册预览模式："), 18, 32, 57, 8);
    m_viewStyle = combo(kViewStyleId, 78, 29, 84);
    label(1016, tr("每成功下载一张图片，延迟"), 21, 158, 97, 8);
    m_downSleepEdit = edit(kDownSleepId, 122, 155, 40, 14);
    label(1017, tr("秒后下载下一张。"), 164, 158, 65, 8);
    m_needNoBox = new QCheckBox(tr("自动给下载的图片进行编号"), this);
    place(m_needNoBox, kNeedNoId, 18, 66, 112, 10);
    m_dupFilterBox = new QCheckBox(tr("%1（一般用户不建议开启）").arg(SkipDownloadedName()), this);
    place(m_dupFilterBox, kDupFilterId, 21, 175, 200, 10);
    m_viewHistory = new LinkLabel(tr("查看下载历史"), this);
    place(m_viewHistory, kViewHistoryId, 39, 190, 49, 8);
    m_clearHistory = new LinkLabel(tr("清空下载历史"), this);
    place(m_clearHistory, kClearHistoryId, 95, 191, 49, 8);
    label(1015, tr("图片保存目录："), 18, 50, 57, 9);
    m_savePathEdit = edit(kSavePathId, 78, 47, 132, 13);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    place(browse, kBrowseId, 212, 47, 16, 14);
    auto* save = new QPushButton(tr("保存配置"), this);
    place(save, kSaveId, 92, 225, 50, 14);
    label(0, tr("下载模式："), 21, 108, 41, 8);
    m_downStyle = combo(kDownStyleId, 64, 105, 163);
    label(1019, tr("下载超时时间："), 21, 125, 57, 8);
    m_downTimeoutEdit = edit(kDownTimeoutId, 79, 122, 47, 14);
    label(1020, tr("秒"), 129, 125, 9, 8);
    // Pictures fetched at once: the free end of the time-out's row, with the rule of the
    // delay below it, so that no control of the template moves.
    label(1042, tr("同时下载："), 146, 125, 41, 8);
    m_downJobsBox = new QSpinBox(this);
    place(m_downJobsBox, kDownJobsId, 188, 122, 30, 14);
    m_downJobsBox->setRange(1, DownloadEngine::kMaxJobs);
    // The unit ends its row, and a translated one may be longer than the template's box.
    WidenToText(label(1043, tr("张"), 221, 125, 9, 8));
    label(1044, tr(kOneAtATimeText), 146, 140, 92, 8);

    for (QPushButton* button : {browse, save}) button->setAutoDefault(false);
    m_viewHistory->Attach();
    m_clearHistory->Attach();

    connect(browse, &QPushButton::clicked, this, &OptionsPage::OnBrowse);
    connect(save, &QPushButton::clicked, this, &OptionsPage::OnSave);
    connect(m_viewHistory, &LinkLabel::Clicked, this, &OptionsPage::OnViewHistory);
    connect(m_clearHistory, &LinkLabel::Clicked, this, &OptionsPage::OnClearHistory);
    connect(m_downStyle, &QComboBox::currentIndexChanged, this, &OptionsPage::OnDownStyleChanged);
    connect(m_downSleepEdit, &QLineEdit::textChanged, this, &OptionsPage::OnDownSleepChanged);
}

void OptionsPage::OnInitDialog() {
    downsleep = m_settings.downsleep;
    needno = m_settings.needno;
    dupfilter = m_settings.dupfilter;
    savepath = m_settings.SavePath();
    downtimeout = m_settings.downtimeout;
    downjobs = std::clamp<int32_t>(m_settings.downjobs, 1, DownloadEngine::kMaxJobs);

    m_viewStyle->addItem(tr("缩略图模式"));
    m_viewStyle->addItem(tr("详细列表模式"));
    m_viewStyle->setCurrentIndex(m_settings.viewstyle != 0 ? 1 : 0);
    m_downStyle->addItem(tr("缓存下载模式(二次下载很迅速)"));
    m_downStyle->addItem(tr("平稳下载模式(可以设置超时时间)"));
    m_downStyle->setCurrentIndex(m_settings.downstyle != 0 ? 1 : 0);
    OnDownStyleChanged();

    for (LinkLabel* link : {m_viewHistory, m_clearHistory}) {
        link->SetUnderline(1);
        link->SetColours(QColor(0, 0, 204), QColor(85, 26, 139), QColor());
    }

    m_layout.Init(this);
    m_layout.SetAll(ResizeLayout::KEEP_SIZE | ResizeLayout::KEEP_NEAR,
                    ResizeLayout::KEEP_SIZE | ResizeLayout::KEEP_NEAR);
    m_layout.SetItemWindow(m_browser, ResizeLayout::KEEP_NEAR | ResizeLayout::FOLLOW_FAR,
                           ResizeLayout::FOLLOW_FAR);

    // Links on the recommend page that want a window of their own go to the user's
    // browser; OpenUrl refuses anything but http and https.
    m_browser->SetNewWindowHandler([this](const QUrl& address) {
        m_context.services.OpenUrl(ToAnsi(address.toString(QUrl::FullyEncoded)));
    });
    m_browser->Navigate(RecommendUrl(m_context.hosts));

    UpdateData(false);
}

void OptionsPage::OnDownStyleChanged() {
    // Only the steady mode has a time-out; the value stays and is stored all the same.
    m_downTimeoutEdit->setEnabled(m_downStyle->currentIndex() != 0);
}

void OptionsPage::OnDownSleepChanged() {
    int32_t sleep = 0;
    const bool delayed = ParseDialogInt(m_downSleepEdit->text(), sleep) && sleep > 0;
    m_downJobsBox->setEnabled(!delayed);
    m_downJobsBox->setToolTip(tr(kOneAtATimeText));
}

bool OptionsPage::TakeInteger(QLineEdit* edit, int32_t& value) {
    if (ParseDialogInt(edit->text(), value)) return true;
    AppMessageBox(this, tr(kNotIntegerText));
    edit->setFocus();
    edit->selectAll();
    return false;
}

bool OptionsPage::UpdateData(bool fromControls) {
    if (!fromControls) {
        m_savePathEdit->setText(FromAnsi(savepath));
        m_downSleepEdit->setText(QString::number(downsleep));
        m_needNoBox->setChecked(needno != 0);
        m_dupFilterBox->setChecked(dupfilter != 0);
        m_downTimeoutEdit->setText(QString::number(downtimeout));
        m_downJobsBox->setValue(downjobs);
        return true;
    }
    // Nothing is taken unless every control converts, so a failed exchange leaves the
    // members as they were.
    int32_t sleep = 0, timeout = 0;
    if (!TakeInteger(m_downSleepEdit, sleep)) return false;
    if (!TakeInteger(m_downTimeoutEdit, timeout)) return false;
    savepath = ToAnsi(m_savePathEdit->text());
    downsleep = sleep;
    needno = m_needNoBox->isChecked() ? 1 : 0;
    dupfilter = m_dupFilterBox->isChecked() ? 1 : 0;
    downtimeout = timeout;
    downjobs = m_downJobsBox->value();
    return true;
}

void OptionsPage::OnSave() {
    if (!UpdateData(true)) return;
    m_settings.downsleep = downsleep;
    m_settings.needno = needno;
    m_settings.dupfilter = dupfilter;
    m_settings.SetSavePath(savepath);
    m_settings.viewstyle = m_viewStyle->currentIndex();
    m_settings.downstyle = m_downStyle->currentIndex();
    m_settings.downtimeout = downtimeout;
    m_settings.downjobs = downjobs;
    // A failed write is not reported; the settings stay in effect for this run.
    m_settings.Save();
    AppMessageBox(this, tr(kSavedText), QMessageBox::Ok, QMessageBox::Information);
}

void OptionsPage::OnBrowse() {
    // The picker starts from the folder the box shows, typed or not, and gives its answer
    // to that box alone: like any other edit on the page it waits for "保存配置", and the
    // other controls keep what the user has typed or ticked meanwhile.
    FolderPicker picker(ProgramTitle(), tr("请选择你要保存图片的目录"), m_savePathEdit->text());
    if (picker.DoModal() != FolderPicker::kConfirmed) return;
    QString path = picker.GetPathName();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    m_savePathEdit->setText(path);
}

void OptionsPage::OnViewHistory() {
    HistoryDialog viewer(m_settings);
    viewer.DoModal();
}

void OptionsPage::OnClearHistory() {
    if (AppMessageBox(this, tr(kClearQuestion), QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::Question) == QMessageBox::Yes)
        m_settings.ClearHistory();
}

void OptionsPage::keyPressEvent(QKeyEvent* event) {
    // A child page must not close on Escape; Enter on a focused button presses it, as
    // Space does, and closes nothing either.
    if (IsEnterOrEscape(event)) {
        if (event->key() != Qt::Key_Escape && !event->isAutoRepeat()) PressIfButton(focusWidget());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OptionsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_layout.Apply();
    CloseUpRows();
}

void OptionsPage::CloseUpRows() {
    // The layout keeps every control where the template puts it, which needs the
    // template's height down to "保存配置". A shorter page (the window on a small screen)
    // draws the rows closer together instead of cutting off the last ones; the controls
    // keep their sizes.
    const DialogUnits du(font());
    const int needed = du.Y(kContentBottom);
    if (height() >= needed || height() <= 0) return;
    const double factor = static_cast<double>(height()) / needed;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == m_browser) continue;
        const QRect r = child->geometry();
        const int top = static_cast<int>(r.top() * factor);
        // A group box frames its rows, so it shrinks with them.
        const int h =
            qobject_cast<QGroupBox*>(child) ? static_cast<int>(r.height() * factor) : r.height();
        child->setGeometry(r.left(), top, r.width(), h);
    }
}
