#pragma once

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <vector>

#include "RunTally.h"

class QWidget;

// What the window says when a download run ends: the box's text, the shorter line for the
// status bar and the tray, and the failed pictures for the box's details. Every case says
// what really happened: a stop is no failure, a run that saved nothing says so with its
// commonest reason, a run of pictures all known before says that.
struct RunEndReport {
    Q_DECLARE_TR_FUNCTIONS(RunEndReport)
public:
    QString text;
    QString line;  // one line, for status pane 2 and the tray balloon
    QMessageBox::Icon icon = QMessageBox::Information;
    // The failed pictures, one a line: album, title and reason; empty when none failed.
    QString details;
    // Some failed pictures are known by their address and can be asked for again.
    bool retry = false;

    static RunEndReport Make(const RunTally::Counts& counts,
                             const std::vector<RunTally::Failure>& failures, const QString& dir);

    // "保存 S 张，跳过 K 张，失败 F 张", and for a stopped run the pictures not downloaded
    // (failures only when there were some).
    static QString Tally(const RunTally::Counts& counts);
    // A transfer's reason in the user's words: "HTTP 404" becomes "服务器返回 404"; other
    // reasons (the network library's own) are shown as they came.
    static QString Reason(const std::string& reason);
    // The reason most of the failed pictures share, with their number, or empty.
    static QString CommonestReason(const std::vector<RunTally::Failure>& failures);
};

// Shows the report in a box with the details and, when the report offers it, a
// "重试失败的图片" button; true when the user chose to retry.
bool ShowRunEndBox(QWidget* parent, const RunEndReport& report);
