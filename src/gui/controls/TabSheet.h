#pragma once

#include <QPointer>
#include <QString>
#include <QTabBar>
#include <QWidget>
#include <array>

// A tab bar turned into a container of up to 16 pages, one per tab: it shows the page of
// the selected tab and sizes every page to the display area below the tabs. The pages
// are not owned: the sheet gives them back to no parent when it is destroyed.
class TabSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPages = 16;

    explicit TabSheet(QWidget* parent = nullptr);
    ~TabSheet() override;

    // false when the sheet already holds 16 pages (or no page is given).
    bool AddPage(const QString& title, QWidget* page, unsigned templateId);
    // Puts the pages and their tabs into the sheet and shows page `index`; called once,
    // after all pages were added.
    void Show(int index);
    // The previously current index, or -1 for an index outside the pages.
    int SetCurSel(int index);

    int GetCurSel() const { return m_current; }
    int PageCount() const { return m_count; }
    QWidget* Page(int index) const;
    unsigned TemplateId(int index) const;
    QTabBar* TabBar() const { return m_tabs; }
    // Where the pages are placed: below tab 0 with 1 pixel above, 2 to the right and below.
    QRect PageRect() const;

signals:
    void PageShown(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTabSelected(int index);
    void SwitchTo(int index);
    void PlacePages();

    std::array<QString, kMaxPages> m_titles;
    std::array<unsigned, kMaxPages> m_templateIds{};
    std::array<QPointer<QWidget>, kMaxPages> m_pages;
    int m_count = 0;
    int m_current = 0;
    QTabBar* m_tabs;
};
