#pragma once

#include <QCoreApplication>
#include <QString>
#include <string>

#include "update/SelfUpdate.h"

struct HistoryProblem;

// The words of what the core reports to the main window by code: notices, the update
// flow's news and question, a history that could not be used.
class NoticeTexts {
    Q_DECLARE_TR_FUNCTIONS(NoticeTexts)
public:
    // Codes 5 and 6 show the text they carry; empty for a code the window ignores.
    static QString Notice(int code, const std::string& text);
    static QString News(UpdateNews news, const QString& version);
    static QString UpdateQuestion(const QString& version);
    static QString History(const HistoryProblem& problem);
    // Status pane 2 while the version check at start runs.
    static QString CheckingForUpdate();
    // Status pane 2 when the download of a new version ended without one: stopped by the
    // user, or failed (the download dialog has shown why).
    static QString UpdateDownloadEnded(bool cancelled);
};
