#include "album/RunProgressPane.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "album/AlbumPageBase.h"
#include "album/RunControl.h"
#include "album/RunEndReport.h"
#include "app/AnsiText.h"
#include "controls/TransferTexts.h"

namespace {
constexpr int kBarWidth = 110;
constexpr int kBarHeight = 6;
constexpr int kGap = 6;
}  // namespace

RunProgressPane::RunProgressPane(const RunControl& control, QWidget* parent)
    : QWidget(parent), m_control(control) {
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    Clear();
}

void RunProgressPane::Follow(AlbumPageBase* page) {
    if (m_page) disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    if (!page) return;
    connect(page, &AlbumPageBase::RunStarted, this, [this](bool download) {
        if (download)
            ShowProgress({});
        else
            Clear();
    });
    connect(page, &AlbumPageBase::RunProgressed, this, &RunProgressPane::Refresh);
    // Another account's catalogue: the last run's summary is about something else.
    connect(page, &AlbumPageBase::FetchStarted, this, &RunProgressPane::Clear);
    connect(page, &AlbumPageBase::WorkerFinished, this, [this] {
        if (!m_page || !m_running) return;
        const RunTally::Counts counts = m_page->Tally().Snapshot();
        // A run that found nothing to download has nothing to sum up.
        if (counts.albums > 0)
            ShowSummary(counts);
        else
            Clear();
    });
}

void RunProgressPane::ShowProgress(const RunTally::Counts& counts) {
    // Against what the run will have handled at its end, so that the bar never goes back
    // when the next album is listed.
    const int total = std::max(1, counts.Total());
    // QProgressBar repaints at once on a new value, a flush of the window of its own; held
    // back, the bar is drawn with the text beside it in one. Where the window is composed
    // through OpenGL (a browser tab was opened), every flush is a rendering of the window.
    m_bar->setUpdatesEnabled(false);
    m_bar->setRange(0, total);
    m_bar->setValue(counts.Done());
    m_bar->setUpdatesEnabled(true);
    QString text = QStringLiteral("%1/%2").arg(counts.Done()).arg(counts.Total());
    // A held run receives nothing, whatever the last pictures came at.
    if (m_control.Paused())
        text += tr("  已暂停");
    else if (counts.Done() > 0)
        text += QStringLiteral("  ") + TransferTexts::Rate(counts.bytesPerSecond / 1000.0);
    m_text->setText(text);
    m_running = true;
    m_bar->show();
    Place();
}

void RunProgressPane::Refresh() {
    if (m_page && m_running) ShowProgress(m_page->Tally().Snapshot());
}

void RunProgressPane::ShowSummary(const RunTally::Counts& counts) {
    m_running = false;
    m_bar->hide();
    m_text->setText(RunEndReport::Tally(counts));
    Place();
}

void RunProgressPane::Clear() {
    m_running = false;
    m_bar->hide();
    m_text->clear();
    Place();
}

QString RunProgressPane::Text() const { return m_text->text(); }

void RunProgressPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Place();
}

void RunProgressPane::Place() {
    const int h = height();
    int x = 2;
    if (m_running) {
        m_bar->setGeometry(x, (h - kBarHeight) / 2, kBarWidth, kBarHeight);
        x += kBarWidth + kGap;
    }
    m_text->setGeometry(x, 0, std::max(0, width() - x), h);
}
