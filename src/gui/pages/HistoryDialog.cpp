#include "pages/HistoryDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <string>

#include "app/AnsiText.h"
#include "controls/ControlId.h"
#include "controls/DialogKeys.h"
#include "controls/DialogUnits.h"
#include "controls/ScreenFit.h"
#include "persistence/AppSettings.h"

HistoryDialog::HistoryDialog(AppSettings& settings, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()),
      m_settings(settings),
      m_edit(new QPlainTextEdit(this)) {
    // Template 103: 412 x 204 dialog units, a fixed frame with a close box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(tr("图片下载历史记录"));
    setFont(DialogFont());
    const DialogUnits du(font());
    setFixedSize(du.Size(412, 204));

    SetControlId(m_edit, kEditId);
    m_edit->setGeometry(du.Rect(7, 7, 398, 190));
    m_edit->setReadOnly(true);
    m_edit->setUndoRedoEnabled(false);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read-only text still takes the caret and the keyboard, for selecting and copying.
    m_edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QString HistoryDialog::HistoryText(bool listed, const std::vector<HistoryRow>& rows) {
    if (!listed || rows.empty())
        return tr(
            "没有检索到下载历史记录，您可以勾选配置选项：“以前下载过的图片不再下载”，"
            "让软件记录您的下载历史记录。\r\n");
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
    QString text = HistoryText(listed, rows);
    // The control breaks lines at "\n"; a "\r" left in would show as a box.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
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
    if (IsEnterOrEscape(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
