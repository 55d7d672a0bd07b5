/*
 * Checks how ResizeLayout moves the direct children of a widget when that widget changes size. The
 * order is fixed: Init records the children and the starting size, the flags are set, the parent
 * is resized, and Apply places the children. The flags are bits for one axis: 1 keeps the size, 2
 * keeps the near edge, 4 lets the far edge follow the parent's, and with none the near edge and
 * the size scale.
 */
#include <QWidget>
#include <QtTest>
#include <memory>

#include "controls/ControlId.h"
#include "controls/ResizeLayout.h"

class ResizeLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void MovesEdgesByFlags_data();
    void MovesEdgesByFlags();
    void SetAllThenSetItemLeavesOthersInPlace();
    void UnknownChildAndMissingParent();
    void DestroyedChildIsSkipped();
    void OnlyDirectChildrenAreRecorded();
};

void ResizeLayoutTest::MovesEdgesByFlags_data() {
    QTest::addColumn<int>("width0");
    QTest::addColumn<int>("width1");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("newLeft");
    QTest::addColumn<int>("newRight");

    // The parent widened from 800 to 1000 pixels.
    QTest::newRow("proportional") << 800 << 1000 << 0 << 100 << 300 << 125 << 375;
    // The far edge moves by the full growth, 300 + 200 = 500, while the near edge scales by 1.25
    // to 125.
    QTest::newRow("follow far") << 800 << 1000 << 4 << 100 << 300 << 125 << 500;
    QTest::newRow("keep near and size") << 800 << 1000 << 3 << 100 << 300 << 100 << 300;
    // The near edge is not scaled here but derived from the far one: 500 - 200 = 300.
    QTest::newRow("keep size, follow far") << 800 << 1000 << 5 << 100 << 300 << 300 << 500;
    // The width scales, not the far edge: 100 + 200 * 1.25 = 350, where scaling the edge would
    // give 375.
    QTest::newRow("keep near, proportional width") << 800 << 1000 << 2 << 100 << 300 << 100 << 350;
    QTest::newRow("keep near, follow far") << 800 << 1000 << 6 << 100 << 300 << 100 << 500;
    QTest::newRow("keep size alone") << 800 << 1000 << 1 << 100 << 300 << 125 << 325;
    // Shrunk by one pixel: 99.875 and 199.75 are truncated toward zero.
    QTest::newRow("shrunk, proportional") << 800 << 799 << 0 << 100 << 300 << 99 << 298;
    QTest::newRow("shrunk, follow far") << 800 << 799 << 4 << 100 << 300 << 99 << 299;
    QTest::newRow("shrunk, keep size, follow far") << 800 << 799 << 5 << 100 << 300 << 99 << 299;
}

void ResizeLayoutTest::MovesEdgesByFlags() {
    QFETCH(int, width0);
    QFETCH(int, width1);
    QFETCH(int, flags);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, newLeft);
    QFETCH(int, newRight);

    // The same flags on both axes: the parent's height changes like its width.
    QWidget parent;
    parent.resize(width0, width0);
    auto* child = new QWidget(&parent);
    child->setGeometry(left, left, right - left, right - left);

    ResizeLayout layout;
    layout.Init(&parent);
    QVERIFY(
        layout.SetItemWindow(child, static_cast<uint32_t>(flags), static_cast<uint32_t>(flags)));
    parent.resize(width1, width1);
    layout.Apply();

    // Left and right in the table are plain coordinates, so width is their difference;
    // QRect::right() would be one less.
    QCOMPARE(child->geometry(), QRect(newLeft, newLeft, newRight - newLeft, newRight - newLeft));
}

void ResizeLayoutTest::SetAllThenSetItemLeavesOthersInPlace() {
    QWidget parent;
    parent.resize(800, 600);
    auto* fixed = new QWidget(&parent);
    fixed->setGeometry(10, 10, 100, 20);
    auto* following = new QWidget(&parent);
    following->setGeometry(10, 40, 200, 300);
    SetControlId(following, 1017);

    ResizeLayout layout;
    layout.Init(&parent);
    layout.SetAll(3, 3);
    QVERIFY(layout.SetItem(1017, 6, 6));
    parent.resize(1000, 700);
    layout.Apply();

    QCOMPARE(fixed->geometry(), QRect(10, 10, 100, 20));
    // Both sizes take up the whole growth: 200 + 200 wide and 300 + 100 high.
    QCOMPARE(following->geometry(), QRect(10, 40, 400, 400));
}

void ResizeLayoutTest::UnknownChildAndMissingParent() {
    QWidget parent;
    parent.resize(800, 600);
    new QWidget(&parent);
    QWidget stranger;

    ResizeLayout layout;
    layout.Init(&parent);
    QVERIFY(!layout.SetItemWindow(&stranger, 1, 1));
    QVERIFY(!layout.SetItem(4242, 1, 1));

    ResizeLayout empty;
    empty.Init(nullptr);
    QCOMPARE(empty.Count(), 0);
    empty.Apply();  // nothing to move, must not crash

    // A size change before Init is ignored.
    ResizeLayout notYet;
    notYet.Apply();
}

void ResizeLayoutTest::DestroyedChildIsSkipped() {
    QWidget parent;
    parent.resize(800, 600);
    auto* gone = new QWidget(&parent);
    auto* kept = new QWidget(&parent);
    kept->setGeometry(100, 100, 200, 100);

    ResizeLayout layout;
    layout.Init(&parent);
    // Deleted after Init, so the layout has already recorded it when Apply runs.
    delete gone;
    parent.resize(1000, 600);
    layout.Apply();
    // No flags were set, so the child scales: 100 to 125 and 200 to 250. The height did not
    // change.
    QCOMPARE(kept->geometry(), QRect(125, 100, 250, 100));
}

void ResizeLayoutTest::OnlyDirectChildrenAreRecorded() {
    QWidget parent;
    parent.resize(800, 600);
    auto* child = new QWidget(&parent);
    new QWidget(child);  // a grandchild
    auto* hidden = new QWidget(&parent);
    hidden->hide();
    // Declared after the parent and so destroyed before it; the other way round it would be
    // deleted twice.
    auto window = std::make_unique<QWidget>(&parent, Qt::Window);  // a top-level, not a child

    ResizeLayout layout;
    layout.Init(&parent);
    // The visible and the hidden child count.
    QCOMPARE(layout.Count(), 2);
}

QTEST_MAIN(ResizeLayoutTest)
#include "resize_layout_test.moc"
