/*
 * Checks the text label that acts as a link: its colours, its underline while the pointer is over
 * it, its size after fitting, its click signal and its background. Each test gets a new page at
 * the screen's origin with the pointer moved away. Most then make a link through MakeLink(), which
 * prepares the label, attaches it and shows the page. Hover tests move the real cursor, because
 * the label looks for the pointer itself when it checks whether it has left.
 */
#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QWidget>
#include <QtTest>
#include <memory>
#include <optional>

#include "controls/LinkLabel.h"

class LinkLabelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void DefaultsAfterAttach();
    void HoverByMode_data();
    void HoverByMode();
    void HoverColourMinusOneIsHighlight();
    void FitToTextKeepsAlignment_data();
    void FitToTextKeepsAlignment();
    void ClickReachesParent();
    void BackgroundIsTheParents();

private:
    // No alignment: the label as a plain static text leaves it.
    LinkLabel* MakeLink(std::optional<Qt::Alignment> align = Qt::AlignLeft | Qt::AlignTop);
    void PointerOnto(LinkLabel* link);
    void PointerAway();

    // Owns the labels too: each is made as a child of this page or of a box on it, so cleanup()
    // deletes them by deleting the page.
    std::unique_ptr<QWidget> m_page;
};

void LinkLabelTest::init() {
    m_page = std::make_unique<QWidget>();
    m_page->resize(400, 200);
    m_page->move(0, 0);
    PointerAway();
}

void LinkLabelTest::cleanup() { m_page.reset(); }

LinkLabel* LinkLabelTest::MakeLink(std::optional<Qt::Alignment> align) {
    auto* link = new LinkLabel(QStringLiteral("查看下载历史"), m_page.get());
    // Alignment and rectangle are set before Attach(), because fitting to the text starts from
    // both: the alignment says which edge or centre of the 200 by 40 rectangle stays in place.
    if (align) link->setAlignment(*align);
    link->setGeometry(100, 50, 200, 40);
    link->Attach();
    m_page->show();
    return link;
}

void LinkLabelTest::PointerOnto(LinkLabel* link) {
    const QPoint inside = link->rect().center();
    // The cursor is moved so that later checks of its position find it over the link. The move
    // event is also sent by hand, so the label learns of it at once, whether or not the platform
    // reports the new position.
    QCursor::setPos(link->mapToGlobal(inside));
    QMouseEvent move(QEvent::MouseMove, inside, link->mapToGlobal(inside), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(link, &move);
}

// Outside the page, which begins at (0, 0).
void LinkLabelTest::PointerAway() { QCursor::setPos(-500, -500); }

void LinkLabelTest::DefaultsAfterAttach() {
    LinkLabel* link = MakeLink();
    QCOMPARE(link->Underline(), -1);
    QVERIFY(!link->font().underline());
    QCOMPARE(link->TextColour(), QColor(0, 0, 238));
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 238));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    link->SetVisited(true);
    QCOMPARE(link->TextColour(), QColor(85, 26, 139));
}

void LinkLabelTest::HoverByMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("underlinedBefore");
    QTest::addColumn<bool>("underlinedWhileHovering");
    QTest::addColumn<bool>("underlinedAfter");
    QTest::newRow("only while hovering") << -1 << false << true << false;
    QTest::newRow("always") << 1 << true << true << true;
    QTest::newRow("never") << 0 << false << false << false;
}

void LinkLabelTest::HoverByMode() {
    QFETCH(int, mode);
    QFETCH(bool, underlinedBefore);
    QFETCH(bool, underlinedWhileHovering);
    QFETCH(bool, underlinedAfter);

    LinkLabel* link = MakeLink();
    link->SetUnderline(mode);
    link->SetColours(QColor(0, 0, 204), QColor(85, 26, 139), QColor(255, 0, 0));
    QCOMPARE(link->font().underline(), underlinedBefore);

    PointerOnto(link);
    QVERIFY(link->IsHovering());
    QCOMPARE(link->font().underline(), underlinedWhileHovering);
    // The hover colour is expected in all three modes; the mode governs the underline alone.
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // The leave check runs on a timer, without any event from the label.
    PointerAway();
    QTRY_VERIFY(!link->IsHovering());
    QCOMPARE(link->font().underline(), underlinedAfter);
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 204));
}

void LinkLabelTest::HoverColourMinusOneIsHighlight() {
    LinkLabel* link = MakeLink();
    // Without a third colour the hover colour falls back to the palette's highlight.
    link->SetColours(QColor(0, 0, 204), QColor(85, 26, 139));
    QCOMPARE(link->HoverColour(), QApplication::palette().color(QPalette::Highlight));
}

void LinkLabelTest::FitToTextKeepsAlignment_data() {
    // Kept as an int so that -1 can stand for a label on which setAlignment() is not called.
    QTest::addColumn<int>("align");
    QTest::addColumn<QString>("kept");
    QTest::newRow("left, top") << int(Qt::AlignLeft | Qt::AlignTop) << "left top";
    // A static text is drawn from its top left unless it asks to be centred.
    QTest::newRow("alignment not set") << -1 << "left top";
    QTest::newRow("centred") << int(Qt::AlignHCenter | Qt::AlignVCenter) << "centre";
    QTest::newRow("right") << int(Qt::AlignRight | Qt::AlignTop) << "right top";
}

void LinkLabelTest::FitToTextKeepsAlignment() {
    QFETCH(int, align);
    QFETCH(QString, kept);
    const QRect before(100, 50, 200, 40);
    LinkLabel* link =
        MakeLink(align < 0 ? std::nullopt : std::optional<Qt::Alignment>(Qt::Alignment(align)));
    const QRect after = link->geometry();
    // The expected width is measured with an underlined font, although the label is not underlined
    // at rest, and the frame is added on both sides.
    QFont underlined = link->font();
    underlined.setUnderline(true);
    const QSize text = QFontMetrics(underlined).size(0, link->text());
    QCOMPARE(after.width(), text.width() + 2 * link->frameWidth());
    // Makes sure that the label did shrink. At an unchanged width the edge checks below would hold
    // for every alignment.
    QVERIFY(after.width() < before.width());
    if (kept == "left top") {
        QCOMPARE(after.topLeft(), before.topLeft());
    } else if (kept == "centre") {
        // Whole pixels allow a difference of one: a width of 200 shrunk to 85 leaves 115, which
        // does not halve.
        QVERIFY(qAbs(after.center().x() - before.center().x()) <= 1);
        QVERIFY(qAbs(after.center().y() - before.center().y()) <= 1);
    } else {
        QCOMPARE(after.right(), before.right());
        QCOMPARE(after.top(), before.top());
    }
}

void LinkLabelTest::ClickReachesParent() {
    LinkLabel* link = MakeLink();
    // The signal is watched on the link itself: a press and a release of the left button must give
    // one Clicked.
    QSignalSpy clicked(link, &LinkLabel::Clicked);
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    QCOMPARE(clicked.count(), 1);
}

void LinkLabelTest::BackgroundIsTheParents() {
    // A link inside a group box, as on the options page: the box's face shows around the
    // text, with no patch of another colour.
    auto* group = new QGroupBox(QStringLiteral("高级选项设置"), m_page.get());
    group->setGeometry(10, 10, 380, 180);
    auto* link = new LinkLabel(QStringLiteral("查看下载历史"), group);
    link->setGeometry(40, 60, 200, 40);
    link->Attach();
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    const QImage shot = group->grab().toImage();
    // The picture is of the group alone, and the link is the group's child, so this rectangle fits
    // the picture without conversion.
    const QRect r = link->geometry();
    // Just inside the link's top right corner (past the text) and just outside it.
    const QColor inside = shot.pixelColor(r.right() - 1, r.top() + 1);
    const QColor outside = shot.pixelColor(r.right() + 3, r.top() + 1);
    QCOMPARE(inside, outside);
}

QTEST_MAIN(LinkLabelTest)
#include "link_label_test.moc"
