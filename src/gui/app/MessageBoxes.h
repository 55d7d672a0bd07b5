#pragma once

#include <QMessageBox>
#include <QString>

class QFont;
class QWidget;

// The program's standard message box: its caption is the executable's name without
// extension, and a box given no icon gets a warning icon with OK and a question icon
// with Yes/No. Like every box of the program it is at least TitleBarWidth of its caption
// wide, as far as its screen allows.
int AppMessageBox(QWidget* parent, const QString& text,
                  QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                  QMessageBox::Icon icon = QMessageBox::NoIcon);

QString AppCaption();

// Widens `box` to TitleBarWidth of its caption, as far as the box may grow on its screen,
// keeps it on the screen, shows it and returns its answer: every box of the program is
// shown this way.
int ExecWithWholeTitle(QMessageBox& box);

// How wide a window must be for the title bar to show `title` whole beside the window's
// icon and buttons; `font` is the window's own, from which the title bar's is guessed.
int TitleBarWidth(const QString& title, const QFont& font);

// The program's name as its windows, tray and balloons show it.
QString ProgramTitle();

// Asks whether to install a new version: Yes or No, with the publisher's news. True for
// Yes.
bool AskToUpdate(QWidget* parent, const QString& question, const QString& news);

// The text of that box: the question, a blank line, then the news with its line breaks.
QString UpdateQuestionText(const QString& question, const QString& news);
