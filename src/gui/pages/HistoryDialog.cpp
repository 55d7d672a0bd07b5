#include "pages/HistoryDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <string>

#include "app/AnsiText.h"
#include "controls/ControlId.h"
#include "controls/DialogKeys.h"
#include "controls/DialogUnits.h"
#include "controls/ScreenFit.h"
#include "pages/OptionsPage.h"
#include "persistence/AppSettings.h"

HistoryDialog::HistoryDialog(AppSettings& settings, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()),
      m_settings(settings),
      m_edit(new QPlainTextEdit(this)),
      m_close(new QPushButton(tr("关闭"), this)) {
    // Template 103 gives the first size, 412 x 204 dialog units.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("图片下载历史记录"));
    setFont(DialogFont());
    setSizeGripEnabled(true);
    const DialogUnits du(font());

    SetControlId(m_edit, kEditId);
    m_edit->setReadOnly(true);
    m_edit->setUndoRedoEnabled(false);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Read-only text still takes the caret and the keyboard, for selecting and copying.
    m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // Return belongs to the text (it must not close the window from under a selection);
    // the button is pressed with the mouse, Space or Escape.
    m_close->setAutoDefault(false);
    m_close->setDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.X(7), du.Y(7), du.X(7), du.Y(7));
    layout->setSpacing(du.Y(4));
    layout->addWidget(m_edit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    resize(du.Size(412, 204));
    setMinimumSize(du.Size(120, 60));
}

QString HistoryDialog::HistoryText(bool listed, const std::vector<HistoryRow>& rows,
                                   bool recording) {
    if (!listed || rows.empty()) {
        // The history is kept only while the option is on; with it on, an empty history
        // just means nothing was downloaded since.
        if (recording) return tr("没有检索到下载历史记录。\r\n");
        return tr("没有检索到下载历史记录，您可以勾选配置选项：“%1”，"
                  "让软件记录您的下载历史记录。\r\n")
            .arg(OptionsPage::SkipDownloadedName());
    }
    // The rows are in the system code page; they are joined first and converted once.
    std::string lines;
    for (const HistoryRow& row : rows) {
        lines += row.id;
        lines += '\t';
        lines += row.url;
        lines += '\t';
        lines += row.file;
        lines += '\t';
        lines += row.tm;
        lines += "\r\n";
    }
    return tr("编号\t图片下载链接\t保存文件名\t时间\r\n\r\n") + FromAnsi(lines);
}

bool HistoryDialog::OnInitDialog() {
    if (m_initialised) return true;
    m_initialised = true;
    std::vector<HistoryRow> rows;
    const bool listed = m_settings.ListHistory(rows);
    // The check box on the options page shows any value but 0 as ticked.
    QString text = HistoryText(listed, rows, m_settings.dupfilter != 0);
    // The control breaks lines at "\n"; a "\r" left in would show as a box.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Rows keep their lines, to be read across with the scroll bar; the hint is prose and
    // wraps at the window's edge, whatever its width.
    const bool hint = !listed || rows.empty();
    m_edit->setLineWrapMode(hint ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_edit->setPlainText(text);
    // The view follows the end, as if the rows had been appended one by one.
    m_edit->moveCursor(QTextCursor::End);
    m_edit->ensureCursorVisible();
    m_edit->setFocus();
    return true;
}

QString HistoryDialog::Text() const {
    QString text = m_edit->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

int HistoryDialog::DoModal() {
    OnInitDialog();
    KeepOnScreen(this);
    return exec();
}

void HistoryDialog::keyPressEvent(QKeyEvent* event) {
    // Escape goes on to the dialog, which closes; Return and Enter do nothing.
    if (IsEnterOrEscape(event) && event->key() != Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
