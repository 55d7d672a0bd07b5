/*
 * Shows a row of sunken text panes with a size grip at the right end. A pane keeps its full text
 * beside a label that shows it cut to one line; new parts, a resize or a new pane widget lead to
 * PlacePanes, which sets the geometry and cuts the texts afresh. Pane numbers out of range are
 * ignored or give empty results.
 */
#include "controls/StatusBar.h"

#include <QRegularExpression>
#include <QResizeEvent>
#include <QSizeGrip>

#include "controls/ControlText.h"

QString OneLine(const QString& text) {
    // CR LF stands first in the pattern, so a pair becomes one space, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QString line = text;
    return line.replace(lineBreak, QStringLiteral(" "));
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    m_grip = new QSizeGrip(this);
    SetParts({-1});
}

void StatusBar::SetParts(const std::vector<int>& rightEdges) {
    std::vector<Pane> old = std::move(m_panes);
    m_panes.clear();
    m_edges = rightEdges;
    for (size_t i = 0; i < m_edges.size(); ++i) {
        Pane pane;
        pane.label = new QLabel(this);
        pane.label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane.label->setTextFormat(Qt::PlainText);
        pane.label->setIndent(2);
        if (i < old.size()) {
            pane.text = old[i].text;
            pane.widget = old[i].widget;
        }
        pane.label->show();
        m_panes.push_back(pane);
    }
    // A widget whose pane is gone is hidden, not deleted: it stays a child of the bar.
    for (size_t i = 0; i < old.size(); ++i) {
        if (i >= m_panes.size() && old[i].widget) old[i].widget->hide();
        delete old[i].label;
    }
    // The new labels were created on top of their older siblings and would cover the pane widgets
    // and the grip.
    for (Pane& pane : m_panes) {
        if (pane.widget) pane.widget->raise();
    }
    m_grip->raise();
    PlacePanes();
}

QRect StatusBar::PaneRect(int pane) const {
    if (pane < 0 || pane >= PartCount()) return {};
    return m_panes[static_cast<size_t>(pane)].label->geometry();
}

void StatusBar::SetText(const QString& text, int pane) {
    if (pane < 0 || pane >= PartCount()) return;
    Pane& p = m_panes[static_cast<size_t>(pane)];
    // The uncut text is kept so that a wider pane can show more of it later.
    p.text = text;
    p.label->setToolTip(PlainToolTip(text));
    ShowText(p);
}

QString StatusBar::Text(int pane) const {
    if (pane < 0 || pane >= PartCount()) return {};
    return m_panes[static_cast<size_t>(pane)].text;
}

QString StatusBar::ShownText(int pane) const {
    if (pane < 0 || pane >= PartCount()) return {};
    return m_panes[static_cast<size_t>(pane)].label->text();
}

QString StatusBar::ToolTip(int pane) const {
    if (pane < 0 || pane >= PartCount()) return {};
    return m_panes[static_cast<size_t>(pane)].label->toolTip();
}

void StatusBar::SetPaneWidget(int pane, QWidget* widget) {
    if (pane < 0 || pane >= PartCount() || !widget) return;
    Pane& p = m_panes[static_cast<size_t>(pane)];
    p.widget = widget;
    widget->setParent(this);
    widget->raise();
    // Moving a widget to a new parent hides it, so it must be shown again.
    widget->show();
    PlacePanes();
}

void StatusBar::ShowText(Pane& pane) {
    // A two-line text in a pane one line high would show as two halves of lines; one line
    // cut at the pane's end stays readable, and the tooltip holds the rest.
    QLabel* label = pane.label;
    const int room = label->contentsRect().width() - 2 * label->indent();
    label->setText(
        label->fontMetrics().elidedText(OneLine(pane.text), Qt::ElideRight, std::max(0, room)));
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
        Pane& pane = m_panes[i];
        // A negative edge stops short of the grip: in a bar 400 wide and 20 high, edges 100 and -1
        // give panes from 0 to 100 and from 100 to 380.
        int right = m_edges[i] < 0 ? width() - grip : m_edges[i];
        pane.label->setGeometry(left, 0, std::max(0, right - left), h);
        if (pane.widget)
            pane.widget->setGeometry(pane.label->contentsRect().translated(pane.label->pos()));
        ShowText(pane);
        left = right;
    }
    m_grip->setGeometry(width() - grip, 0, grip, h);
}
