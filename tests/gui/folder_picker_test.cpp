/*
 * Tests the folder picker: how its edit box, its tree and its OK button follow each other, and
 * what OK does with folders that are missing, invalid or impossible to create. The first three
 * tests work on a picker that is never shown. The others run it modally, so the answers and
 * actions must be queued in a PickerDriver before DoModal blocks; the driver then carries them out
 * and records each message box for the checks afterwards.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "controls/ControlId.h"
#include "controls/DialogUnits.h"
#include "controls/FolderPicker.h"
#include "gui/ModalDriver.h"

// Answers the boxes, and drives the picker with queued actions.
using PickerDriver = ModalDriver<FolderPicker>;

// Types `path`, presses OK, notes whether the box stayed open with the focus back in the
// edit box, then cancels.
std::function<void(FolderPicker*)> TypeOkAndCancel(const QString& path, bool& stayed) {
    // The path is copied because the action runs after this function has returned; `stayed` is a
    // reference and must outlive the modal run.
    return [path, &stayed](FolderPicker* dialog) {
        dialog->Edit()->setText(path);
        dialog->OkButton()->click();
        // An accepted OK would have hidden the dialog, so being visible with the focus in the edit
        // box means the path was refused and can be retyped.
        stayed = dialog->isVisible() && dialog->focusWidget() == dialog->Edit();
        // Ends the modal run, which a refused path leaves open; DoModal then returns -1.
        dialog->reject();
    };
}

class FolderPickerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void OkNeedsText();
    void InitialFolderIsSelected();
    void SelectingAFolderFillsTheEdit();
    void MissingLevelsCreatedAfterYes();
    void DeclinedCreationKeepsTheBoxOpen();
    void InvalidPathsKeepTheBoxOpen_data();
    void InvalidPathsKeepTheBoxOpen();
    void CancelReturnsMinusOne();

private:
    // Only builds the path; tests that need the folder create it themselves.
    QString Folder(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void FolderPickerTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void FolderPickerTest::cleanup() { m_dir.reset(); }

void FolderPickerTest::OkNeedsText() {
    // A folder that does not exist selects nothing and leaves the edit empty.
    FolderPicker picker(QStringLiteral("Veyka相册批量下载器"), QStringLiteral("请选择"),
                        Folder(QStringLiteral("missing/")));
    QCOMPARE(picker.windowTitle(), QStringLiteral("Veyka相册批量下载器"));
    QCOMPARE(ControlId(picker.Edit()), FolderPicker::kEditId);
    QCOMPARE(ControlId(picker.Tree()), FolderPicker::kTreeId);
    QVERIFY(picker.Edit()->text().isEmpty());
    QVERIFY(!picker.OkButton()->isEnabled());
    QTest::keyClicks(picker.Edit(), QStringLiteral("/x"));
    QVERIFY(picker.OkButton()->isEnabled());
    picker.Edit()->clear();
    QVERIFY(!picker.OkButton()->isEnabled());
    QCOMPARE(picker.Edit()->maxLength(), FolderPicker::kMaxPathChars);
}

void FolderPickerTest::InitialFolderIsSelected() {
    const QString folder = Folder(QStringLiteral("图片"));
    QVERIFY(QDir().mkpath(folder));
    // The slash at the end is dropped: given "图片/", the edit box shows the path without it.
    FolderPicker picker({}, QStringLiteral("请选择"), folder + "/");
    QCOMPARE(picker.Edit()->text(), folder);
    QVERIFY(picker.OkButton()->isEnabled());
    // The tree is asked as well, since a correct edit text alone would not prove that the folder
    // is selected there.
    auto* model = qobject_cast<QFileSystemModel*>(picker.Tree()->model());
    QVERIFY(model);
    QCOMPARE(model->filePath(picker.Tree()->currentIndex()), folder);
}

void FolderPickerTest::SelectingAFolderFillsTheEdit() {
    const QString a = Folder(QStringLiteral("a")), b = Folder(QStringLiteral("b"));
    QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
    FolderPicker picker({}, {}, a);
    auto* model = qobject_cast<QFileSystemModel*>(picker.Tree()->model());
    // The selection reaches the edit box directly through the tree's change of current item, so no
    // event loop has to run here.
    picker.Tree()->setCurrentIndex(model->index(b));
    QCOMPARE(picker.Edit()->text(), b);
    QVERIFY(picker.OkButton()->isEnabled());
}

void FolderPickerTest::MissingLevelsCreatedAfterYes() {
    // Two levels are missing, yet one Yes has to create both.
    const QString path = Folder(QStringLiteral("相册/2024"));
    FolderPicker picker({}, {}, m_dir->path());
    PickerDriver driver;
    driver.answers.push_back(QMessageBox::Yes);
    driver.actions.push_back([&](FolderPicker* dialog) {
        dialog->Edit()->setText(path);
        // The click returns only after the question has been answered, and the Yes lets the picker
        // close by itself, so no reject follows.
        dialog->OkButton()->click();
    });
    QCOMPARE(picker.DoModal(), FolderPicker::kConfirmed);
    QCOMPARE(picker.GetPathName(), path);
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(driver.boxes.size(), size_t(1));
    QCOMPARE(driver.boxes[0].text,
             QStringLiteral("文件夹：\n\n%1\n\n不存在。是否创建该文件夹？").arg(path));
    QCOMPARE(driver.boxes[0].icon, QMessageBox::Question);
    QCOMPARE(driver.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
}

void FolderPickerTest::DeclinedCreationKeepsTheBoxOpen() {
    const QString path = Folder(QStringLiteral("x/y"));
    FolderPicker picker({}, {}, m_dir->path());
    PickerDriver driver;
    driver.answers.push_back(QMessageBox::No);
    bool stayed = false;
    driver.actions.push_back(TypeOkAndCancel(path, stayed));
    QCOMPARE(picker.DoModal(), -1);
    QVERIFY(stayed);
    QCOMPARE(driver.boxes.size(), size_t(1));
    // Looks at the upper level "x": after No, not even the first of the two folders may exist.
    QVERIFY(!QFileInfo::exists(Folder(QStringLiteral("x"))));
}

void FolderPickerTest::InvalidPathsKeepTheBoxOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("ending");
    const QString invalid = QStringLiteral("is invalid. Please reenter.");
    const QString notCreated = QStringLiteral("can not be created. Please double check.");
    QTest::newRow("trailing separator") << "pics/" << true << invalid;
    QTest::newRow("vertical bar") << "a|b" << true << invalid;
    QTest::newRow("blank at the start") << " pics" << true << invalid;
    QTest::newRow("full stop at the end") << "pics." << true << invalid;
    QTest::newRow("relative") << "pics" << false << invalid;
    // "file" is a regular file made by the test, so "file/sub" is well formed but cannot become a
    // folder; hence the other ending.
    QTest::newRow("a file in the way") << "file/sub" << true << notCreated;
}

void FolderPickerTest::InvalidPathsKeepTheBoxOpen() {
    QFETCH(QString, name);
    QFETCH(bool, absolute);
    QFETCH(QString, ending);
    QFile file(Folder(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Joined as plain text, so a blank, a full stop or a separator at the end reaches the picker
    // exactly as typed.
    const QString path = absolute ? m_dir->path() + "/" + name : name;
    FolderPicker picker({}, {}, m_dir->path());
    PickerDriver driver;
    // For the row where creation itself fails: the picker gets there only after the question is
    // answered with Yes.
    driver.answers.push_back(QMessageBox::Yes);
    bool stayed = false;
    driver.actions.push_back(TypeOkAndCancel(path, stayed));
    QCOMPARE(picker.DoModal(), -1);
    QVERIFY(stayed);
    QVERIFY(!driver.boxes.empty());
    // The last box is the one to compare, because a question may come before the warning.
    const auto& warning = driver.boxes.back();
    QCOMPARE(warning.text, QStringLiteral("The folder:\n\n%1\n\n%2").arg(path, ending));
    QCOMPARE(warning.icon, QMessageBox::Warning);
}

void FolderPickerTest::CancelReturnsMinusOne() {
    FolderPicker picker({}, {}, m_dir->path());
    PickerDriver driver;
    driver.actions.push_back([](FolderPicker* dialog) {
        // Text that OK might have accepted is typed first, to show that cancelling ignores it and
        // asks nothing.
        dialog->Edit()->setText(QStringLiteral("/somewhere"));
        dialog->reject();
    });
    QCOMPARE(picker.DoModal(), -1);
    QVERIFY(driver.boxes.empty());
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Set before any picker exists, so each one is built with the font that its dialog units are
    // measured in.
    QApplication::setFont(DialogFont());
    FolderPickerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "folder_picker_test.moc"
