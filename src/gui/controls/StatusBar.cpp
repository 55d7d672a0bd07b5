#include "controls/StatusBar.h"

#include <QResizeEvent>
#include <QSizeGrip>

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    m_grip = new QSizeGrip(this);
    SetParts({-1});
}

void StatusBar::SetParts(const std::vector<int>& rightEdges) {
    std::vector<QString> texts;
    for (QLabel* pane : m_panes) {
        texts.push_back(pane->text());
        delete pane;
    }
    m_panes.clear();
    m_edges = rightEdges;
    for (size_t i = 0; i < m_edges.size(); ++i) {
        auto* pane = new QLabel(this);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setTextFormat(Qt::PlainText);
        pane->setIndent(2);
        if (i < texts.size()) pane->setText(texts[i]);
        pane->show();
        m_panes.push_back(pane);
    }
    m_grip->raise();
    PlacePanes();
}

QRect StatusBar::PaneRect(int pane) const {
    if (pane < 0 || pane >= PartCount()) return {};
    return m_panes[static_cast<size_t>(pane)]->geometry();
}

void StatusBar::SetText(const QString& text, int pane) {
    if (pane < 0 || pane >= PartCount()) return;
    QLabel* label = m_panes[static_cast<size_t>(pane)];
    label->setText(text);
    // A text cut off by its pane can still be read from the tooltip.
    label->setToolTip(text);
}

QString StatusBar::Text(int pane) const {
    if (pane < 0 || pane >= PartCount()) return {};
    return m_panes[static_cast<size_t>(pane)]->text();
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlacePanes();
}

void StatusBar::PlacePanes() {
    const int h = height();
    const int grip = h;
    int left = 0;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        int right = m_edges[i] < 0 ? width() - grip : m_edges[i];
        m_panes[i]->setGeometry(left, 0, std::max(0, right - left), h);
        left = right;
    }
    m_grip->setGeometry(width() - grip, 0, grip, h);
}
