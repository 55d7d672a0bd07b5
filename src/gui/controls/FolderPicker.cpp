#include "controls/FolderPicker.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/AnsiText.h"
#include "app/MessageBoxes.h"
#include "controls/ControlId.h"
#include "controls/ScreenFit.h"
#include "platform/FolderPath.h"

namespace {

// The edit box is 23 pixels high and ends 4 pixels above the tree.
constexpr int kEditHeight = 23;
constexpr int kEditGap = 4;

QString WithoutTrailingSeparators(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

}  // namespace

int EnsureFolderExists(QWidget* parent, const QString& path) {
    FolderPrompts prompts;
    prompts.askCreate = [parent](const std::string& missing) {
        const QString question =
            FolderPicker::tr("文件夹：\n\n%1\n\n不存在。是否创建该文件夹？").arg(FromAnsi(missing));
        return AppMessageBox(parent, question, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Question) == QMessageBox::Yes;
    };
    prompts.warn = [parent](int error, const std::string& refused) {
        const QString warning =
            error == FOLDER_INVALID
                ? FolderPicker::tr("The folder:\n\n%1\n\nis invalid. Please reenter.")
                : FolderPicker::tr("The folder:\n\n%1\n\ncan not be created. Please double check.");
        AppMessageBox(parent, warning.arg(FromAnsi(refused)), QMessageBox::Ok,
                      QMessageBox::Warning);
    };
    return EnsureFolderExists(ToAnsi(path), prompts);
}

FolderPicker::FolderPicker(const QString& caption, const QString& title, const QString& initialPath,
                           QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()),
      m_model(new QFileSystemModel(this)),
      m_tree(new QTreeView(this)),
      m_status(new QLabel(this)),
      m_edit(new QLineEdit(this)),
      m_ok(nullptr) {
    setWindowTitle(caption.isEmpty() ? tr("浏览文件夹") : caption);

    auto* instruction = new QLabel(title, this);
    instruction->setTextFormat(Qt::PlainText);
    instruction->setWordWrap(true);

    // The status text line of the classic box is kept but never shown: the edit box
    // already shows the selected path.
    SetControlId(m_status, kStatusId);
    m_status->hide();

    SetControlId(m_edit, kEditId);
    m_edit->setMaxLength(kMaxPathChars);
    m_edit->setFixedHeight(kEditHeight);

    // File-system folders only, without hidden ones, as the browse box lists them.
    m_model->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_model->setRootPath(QDir::rootPath());
    m_model->setReadOnly(true);
    SetControlId(m_tree, kTreeId);
    m_tree->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column) m_tree->hideColumn(column);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FolderPicker::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FolderPicker::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instruction);
    layout->addWidget(m_edit);
    layout->addSpacing(kEditGap - layout->spacing());
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(360, 420);

    connect(m_edit, &QLineEdit::textChanged, this, &FolderPicker::OnEditChange);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FolderPicker::OnSelectionChanged);

    m_ok->setEnabled(false);
    SelectInitialPath(initialPath);
    m_edit->setFocus();
}

void FolderPicker::SelectInitialPath(const QString& initialPath) {
    const QString path =
        WithoutTrailingSeparators(initialPath.isEmpty() ? QDir::currentPath() : initialPath);
    // A folder that does not exist selects nothing, as the browse box leaves its selection.
    if (!FolderExists(ToAnsi(path))) return;
    const QModelIndex index = m_model->index(path);
    if (!index.isValid()) return;
    m_tree->setCurrentIndex(index);
    for (QModelIndex level = index.parent(); level.isValid(); level = level.parent())
        m_tree->expand(level);
    // The model reads and sorts folders in the background, and rows that arrive above the
    // selection push it out of view: until the user takes the tree or its scroll bar, each
    // change of the rows brings the selection back into view.
    auto* follow = new QObject(this);
    auto bringBack = [this] {
        m_tree->scrollTo(m_tree->currentIndex(), QAbstractItemView::PositionAtCenter);
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, follow, bringBack, Qt::QueuedConnection);
    connect(m_model, &QAbstractItemModel::layoutChanged, follow, bringBack, Qt::QueuedConnection);
    connect(m_tree, &QAbstractItemView::pressed, follow, &QObject::deleteLater);
    connect(m_tree->verticalScrollBar(), &QAbstractSlider::actionTriggered, follow,
            &QObject::deleteLater);
    m_tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void FolderPicker::OnSelectionChanged() {
    QString path = m_model->filePath(m_tree->currentIndex());
    // An item without an absolute file-system path (none here, but a model may offer
    // virtual entries) leaves OK to what is typed.
    if (!path.startsWith(QLatin1Char('/'))) path.clear();
    m_ok->setEnabled(!path.isEmpty());
    m_status->setText(path);
    m_edit->setText(path);
}

void FolderPicker::OnEditChange() {
    m_path = m_edit->text();
    m_ok->setEnabled(!m_path.isEmpty());
}

void FolderPicker::accept() {
    m_path = m_edit->text();
    if (EnsureFolderExists(this, m_path) != FOLDER_OK) {
        m_edit->setFocus();
        return;
    }
    m_confirmed = true;
    QDialog::accept();
}

void FolderPicker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Scrolling means nothing before the tree has its size.
    QTimer::singleShot(0, this, [this] {
        m_tree->scrollTo(m_tree->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
}

int FolderPicker::DoModal() {
    m_confirmed = false;
    KeepOnScreen(this);
    exec();
    return m_confirmed ? kConfirmed : -1;
}
