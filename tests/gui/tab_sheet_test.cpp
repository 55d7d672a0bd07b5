/*
 * Drives a tab sheet through its own calls, the mouse and the keyboard, and checks that the
 * selected tab, the reported index and the visible page agree. Each test starts with a fresh
 * window and an empty sheet; most then add pages through a helper that also shows the window. The
 * test object owns the pages and the window owns the sheet, so the order of destruction matters.
 */
#include <QTabBar>
#include <QWidget>
#include <QtTest>
#include <memory>
#include <vector>

#include "controls/TabSheet.h"

class TabSheetTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void SeventeenthPageIsRefused();
    void ShowOpensTheGivenPage();
    void SetCurSelAnswers_data();
    void SetCurSelAnswers();
    void ClickOnTabSwitchesPage();
    void KeyboardSelectionShowsItsPage();
    void PagesFillTheAreaBelowTheTabs();
    void PagesOutliveTheSheet();

private:
    void MakeSheet(int pages);
    QWidget* ShownPage() const;

    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through Qt's parent link; init() gives it a new value before each test.
    TabSheet* m_sheet = nullptr;
    std::vector<std::unique_ptr<QWidget>> m_pages;
};

void TabSheetTest::init() {
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 480);
    m_sheet = new TabSheet(m_window.get());
    m_sheet->setGeometry(10, 10, 600, 400);
}

void TabSheetTest::cleanup() {
    // The window goes first and takes the sheet with it, so that no sheet is left holding pages
    // that are already destroyed.
    m_window.reset();
    m_pages.clear();
}

void TabSheetTest::MakeSheet(int pages) {
    for (int i = 0; i < pages; ++i) {
        m_pages.push_back(std::make_unique<QWidget>());
        QVERIFY(m_sheet->AddPage(QStringLiteral("页%1").arg(i), m_pages.back().get(),
                                 static_cast<unsigned>(100 + i)));
    }
    // A page counts as visible only when its window is shown too, so ShownPage() would find
    // nothing without the next two steps.
    m_sheet->Show(0);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QWidget* TabSheetTest::ShownPage() const {
    // Null comes back both for no visible page and for two, so a comparison with an expected page
    // fails in either case.
    QWidget* shown = nullptr;
    for (const auto& page : m_pages) {
        if (page->isVisible()) {
            if (shown) return nullptr;  // two pages shown at once is a fault
            shown = page.get();
        }
    }
    return shown;
}

void TabSheetTest::SeventeenthPageIsRefused() {
    for (int i = 0; i < TabSheet::kMaxPages; ++i) {
        m_pages.push_back(std::make_unique<QWidget>());
        // Equal titles and equal template ids are accepted; the limit depends on the number of
        // pages alone.
        QVERIFY(m_sheet->AddPage(QStringLiteral("t"), m_pages.back().get(), 1));
    }
    QWidget extra;
    QVERIFY(!m_sheet->AddPage(QStringLiteral("17"), &extra, 1));
    QCOMPARE(m_sheet->PageCount(), 16);
    m_sheet->Show(0);
    QCOMPARE(m_sheet->TabBar()->count(), 16);
    // A refused page keeps no parent and stays with its caller.
    QVERIFY(extra.parent() == nullptr);
}

void TabSheetTest::ShowOpensTheGivenPage() {
    MakeSheet(3);
    QCOMPARE(m_sheet->GetCurSel(), 0);
    QCOMPARE(ShownPage(), m_pages[0].get());
    QCOMPARE(m_sheet->TabBar()->tabText(2), QStringLiteral("页2"));
    QCOMPARE(m_sheet->TemplateId(1), 101u);
    // As the main window does: Show(0), then SetCurSel(1).
    QCOMPARE(m_sheet->SetCurSel(1), 0);
    QCOMPARE(ShownPage(), m_pages[1].get());
    QCOMPARE(m_sheet->TabBar()->currentIndex(), 1);
}

void TabSheetTest::SetCurSelAnswers_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("shownAfter");
    QTest::newRow("the current index") << 1 << 1 << 1;
    QTest::newRow("another page") << 2 << 1 << 2;
    // With three pages the valid indexes are 0 to 2; -1 and 3 are answered with -1 and leave page
    // 1 shown.
    QTest::newRow("minus one") << -1 << -1 << 1;
    QTest::newRow("the page count") << 3 << -1 << 1;
}

void TabSheetTest::SetCurSelAnswers() {
    QFETCH(int, index);
    QFETCH(int, answer);
    QFETCH(int, shownAfter);
    MakeSheet(3);
    m_sheet->SetCurSel(1);
    // The spy starts after page 1 is selected, so that this first switch is not counted.
    QSignalSpy shown(m_sheet, &TabSheet::PageShown);
    QCOMPARE(m_sheet->SetCurSel(index), answer);
    QCOMPARE(m_sheet->GetCurSel(), shownAfter);
    QCOMPARE(ShownPage(), m_pages[static_cast<size_t>(shownAfter)].get());
    QCOMPARE(m_sheet->TabBar()->currentIndex(), shownAfter);
    // Selecting the page already shown shows nothing new.
    QCOMPARE(shown.count(), shownAfter == 1 ? 0 : 1);
}

void TabSheetTest::ClickOnTabSwitchesPage() {
    MakeSheet(3);
    QTabBar* tabs = m_sheet->TabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QCOMPARE(m_sheet->GetCurSel(), 2);
    QCOMPARE(ShownPage(), m_pages[2].get());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QCOMPARE(ShownPage(), m_pages[0].get());
}

void TabSheetTest::KeyboardSelectionShowsItsPage() {
    MakeSheet(3);
    QTabBar* tabs = m_sheet->TabBar();
    tabs->setFocus();
    // The key changes the selection in the tab bar itself, without a call to SetCurSel(), and the
    // sheet has to follow.
    QTest::keyClick(tabs, Qt::Key_Right);
    QCOMPARE(tabs->currentIndex(), 1);
    // The shown page always matches the selected tab.
    QCOMPARE(m_sheet->GetCurSel(), 1);
    QCOMPARE(ShownPage(), m_pages[1].get());
}

void TabSheetTest::PagesFillTheAreaBelowTheTabs() {
    MakeSheet(3);
    m_sheet->setGeometry(10, 10, 500, 300);
    // tabRect() is relative to the tab bar; adding the bar's position gives coordinates in the
    // sheet, which the pages use.
    const QRect tab0 = m_sheet->TabBar()->tabRect(0).translated(m_sheet->TabBar()->pos());
    const int x = tab0.x();
    const int y = tab0.y() + tab0.height() + 1;
    // Two pixels stay free at the right and at the bottom. With x = 2 and y = 28, for example, the
    // page would be 496 by 270.
    const QRect expected(x, y, 500 - x - 2, 300 - y - 2);
    for (const auto& page : m_pages) QCOMPARE(page->geometry(), expected);
    QCOMPARE(m_sheet->PageRect(), expected);
}

void TabSheetTest::PagesOutliveTheSheet() {
    MakeSheet(2);
    // A QPointer turns null when its object is destroyed, so it shows whether the page survived
    // without touching freed memory.
    QPointer<QWidget> page = m_pages[0].get();
    delete m_sheet;
    m_sheet = nullptr;
    QVERIFY(page);
    QVERIFY(page->parent() == nullptr);
}

QTEST_MAIN(TabSheetTest)
#include "tab_sheet_test.moc"
