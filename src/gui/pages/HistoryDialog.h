#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class AppSettings;
struct HistoryRow;
class QPlainTextEdit;
class QPushButton;

// A read-only window with the whole download history as text, one picture per line. It
// reads the history once, when it is set up, through the settings record's store, so it
// reads beside a download run that holds the store open without ending the run's use.
// It can be resized and scrolled both ways, since a history is as long and as wide as its
// rows; Escape, its close button and its close box close it, Return does not.
class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 103;
    static constexpr int kEditId = 1020;

    // Without a parent the active window owns the dialog. The history is read through
    // `settings`.
    explicit HistoryDialog(AppSettings& settings, QWidget* parent = nullptr);

    // Runs the set-up, then the modal loop.
    int DoModal();
    // Reads the history and fills the text; DoModal runs it when nobody did.
    bool OnInitDialog();

    // The text the window shows for a listing: a hint when it failed or found nothing
    // (advising to tick the option that keeps a history only while `recording` is off),
    // otherwise the header and one "%s\t%s\t%s\t%s\r\n" line per row.
    static QString HistoryText(bool listed, const std::vector<HistoryRow>& rows, bool recording);

    // The shown text with its "\r\n" line ends.
    QString Text() const;
    QPlainTextEdit* Edit() const { return m_edit; }
    QPushButton* CloseButton() const { return m_close; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppSettings& m_settings;
    QPlainTextEdit* m_edit;
    QPushButton* m_close;
    bool m_initialised = false;
};
