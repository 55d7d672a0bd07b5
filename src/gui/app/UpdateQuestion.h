#pragma once

#include <QString>

class QWidget;

// Asks whether to install a new version: Yes or No, with the publisher's news. True for
// Yes.
bool AskToUpdate(QWidget* parent, const QString& question, const QString& news);

// The text of that box: the question, a blank line, then the news with its line breaks.
QString UpdateQuestionText(const QString& question, const QString& news);
