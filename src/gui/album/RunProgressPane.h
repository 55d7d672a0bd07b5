#pragma once

#include <QPointer>
#include <QWidget>

#include "RunTally.h"

class AlbumPageBase;
class RunControl;
class QLabel;
class QProgressBar;

// The main window's status pane 1 during and after a download run: a thin bar of the
// pictures done out of those the run means to handle, "k/n" and the rate (or "已暂停")
// beside it, and at the end of the run a one-line summary that stays until the next run
// or fetch starts.
class RunProgressPane : public QWidget {
    Q_OBJECT
public:
    // `control` tells a held run from a running one.
    explicit RunProgressPane(const RunControl& control, QWidget* parent = nullptr);

    // Follows the runs of `page` from now on.
    void Follow(AlbumPageBase* page);

    void ShowProgress(const RunTally::Counts& counts);
    void ShowSummary(const RunTally::Counts& counts);
    // Shows the followed run's counts anew, for a pause or a continue in between.
    void Refresh();
    void Clear();

    QProgressBar* Bar() const { return m_bar; }
    bool ShowsRun() const { return m_running; }
    QString Text() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Place();

    const RunControl& m_control;
    QProgressBar* m_bar = nullptr;
    QLabel* m_text = nullptr;
    QPointer<AlbumPageBase> m_page;
    bool m_running = false;  // a download run is shown
};
