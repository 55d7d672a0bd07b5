#include "controls/TabSheet.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

namespace {
// The tab strip sits a little inside the sheet, as a tab control draws its tabs.
constexpr int kStripInset = 2;
}  // namespace

TabSheet::TabSheet(QWidget* parent) : QWidget(parent), m_tabs(new QTabBar(this)) {
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->move(kStripInset, kStripInset);
    // Every change of the selected tab shows its page, whether it came from a click, the
    // keyboard or the wheel, so that the selected tab and the shown page never disagree.
    connect(m_tabs, &QTabBar::currentChanged, this, &TabSheet::OnTabSelected);
}

TabSheet::~TabSheet() {
    // The pages belong to their owners (the album page to the application object), so
    // they must outlive the sheet's children.
    for (int i = 0; i < m_count; ++i) {
        if (m_pages[i] && m_pages[i]->parent() == this) {
            m_pages[i]->hide();
            m_pages[i]->setParent(nullptr);
        }
    }
}

bool TabSheet::AddPage(const QString& title, QWidget* page, unsigned templateId) {
    if (m_count >= kMaxPages || !page) return false;
    m_titles[m_count] = title;
    m_templateIds[m_count] = templateId;
    m_pages[m_count] = page;
    ++m_count;
    return true;
}

QWidget* TabSheet::Page(int index) const {
    if (index < 0 || index >= m_count) return nullptr;
    return m_pages[index];
}

unsigned TabSheet::TemplateId(int index) const {
    if (index < 0 || index >= m_count) return 0;
    return m_templateIds[index];
}

void TabSheet::Show(int index) {
    {
        QSignalBlocker block(m_tabs);
        for (int i = 0; i < m_count; ++i) {
            if (m_pages[i]) m_pages[i]->setParent(this);
            m_tabs->insertTab(i, m_titles[i]);
        }
        m_tabs->resize(m_tabs->sizeHint());
        for (int i = 0; i < m_count; ++i)
            if (m_pages[i]) m_pages[i]->hide();
        if (index >= 0 && index < m_count) {
            m_current = index;
            m_tabs->setCurrentIndex(index);
        }
    }
    PlacePages();
}

int TabSheet::SetCurSel(int index) {
    if (index < 0 || index >= m_count) return -1;
    const int previous = m_current;
    if (index != previous) {
        SwitchTo(index);
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    return previous;
}

void TabSheet::OnTabSelected(int index) {
    if (index >= 0 && index < m_count && index != m_current) SwitchTo(index);
}

void TabSheet::SwitchTo(int index) {
    if (m_pages[m_current]) m_pages[m_current]->hide();
    m_current = index;
    if (QWidget* page = m_pages[m_current]) {
        page->setGeometry(PageRect());
        page->raise();
        page->show();
    }
    emit PageShown(index);
}

QRect TabSheet::PageRect() const {
    if (m_tabs->count() == 0) return {};
    const QRect tab = m_tabs->tabRect(0).translated(m_tabs->pos());
    const int x = tab.x();
    const int y = tab.y() + tab.height() + 1;
    return {x, y, width() - x - 2, height() - y - 2};
}

void TabSheet::PlacePages() {
    const QRect rect = PageRect();
    // The current page is not hidden in between: hiding it would take the keyboard focus
    // away from the control the user works in at every size change.
    for (int i = 0; i < m_count; ++i) {
        if (!m_pages[i]) continue;
        m_pages[i]->setGeometry(rect);
        m_pages[i]->raise();
        if (i != m_current) m_pages[i]->hide();
    }
    if (m_current < m_count && m_pages[m_current]) {
        m_pages[m_current]->setGeometry(rect);
        m_pages[m_current]->show();
    }
}

void TabSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_tabs->resize(std::min(m_tabs->sizeHint().width(), width() - 2 * kStripInset),
                   m_tabs->sizeHint().height());
    if (m_tabs->count() > 0) PlacePages();
}

void TabSheet::paintEvent(QPaintEvent*) {
    // The frame of the display area under the tabs.
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    const int top = m_tabs->geometry().bottom();
    option.rect = QRect(0, top, width(), height() - top);
    option.shape = QTabBar::RoundedNorth;
    option.tabBarSize = m_tabs->size();
    option.tabBarRect = m_tabs->geometry();
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}
