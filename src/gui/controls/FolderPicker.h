#pragma once

#include <QDialog>
#include <QString>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

// The folder chooser of the save folder: a tree of the file system's folders with an edit
// box above it, in which the user may also type a folder that does not exist yet. OK
// checks the typed or selected folder and offers to create a missing one; the box stays
// open until a folder passes or the user cancels.
class FolderPicker : public QDialog {
    Q_OBJECT
public:
    static constexpr int kConfirmed = 1;
    static constexpr int kTreeId = 14145;
    static constexpr int kStatusId = 14147;
    static constexpr int kEditId = 14148;
    // The edit box holds what a path buffer of 260 characters held, terminator included.
    static constexpr int kMaxPathChars = 259;

    // An empty caption keeps the box's own title; an empty initial path stands for the
    // current directory. Without a parent the active window owns the box.
    FolderPicker(const QString& caption, const QString& title, const QString& initialPath,
                 QWidget* parent = nullptr);

    // kConfirmed when a folder was confirmed, otherwise -1 (also on Cancel).
    int DoModal();
    // The confirmed folder as typed or selected, without an added separator.
    QString GetPathName() const { return m_path; }

    QLineEdit* Edit() const { return m_edit; }
    QTreeView* Tree() const { return m_tree; }
    QPushButton* OkButton() const { return m_ok; }

public slots:
    void accept() override;  // OnOK

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SelectInitialPath(const QString& initialPath);
    void OnSelectionChanged();
    void OnEditChange();

    QString m_path;
    bool m_confirmed = false;
    QFileSystemModel* m_model;
    QTreeView* m_tree;
    QLabel* m_status;
    QLineEdit* m_edit;
    QPushButton* m_ok;
};

// Checks `path` with the folder rules and creates it when it is missing and the user
// agrees, asking and warning in the program's message boxes over `parent`. The answers of
// the core's EnsureFolderExists: 0 ready, 1 invalid, 2 not created, -1 declined.
int EnsureFolderExists(QWidget* parent, const QString& path);
