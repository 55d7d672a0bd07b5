/*
 * Checks how the status bar shows a text in a pane and how it places a widget in one. The bar
 * answers with three forms of a text: the one it was given, a single line cut to the pane's width,
 * and a tooltip that keeps the line breaks. The tests set the pane edges and the bar's size, then
 * compare these forms, or the widget's geometry, with the pane's rectangle.
 */
#include <QTextDocumentFragment>
#include <QtTest>

#include "controls/StatusBar.h"

namespace {
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

class StatusBarTest : public QObject {
    Q_OBJECT
private slots:
    void MultiLineTextShowsOnOneLine_data();
    void MultiLineTextShowsOnOneLine();
    void MarkupInATextStaysText();
    void PaneWidgetFollowsItsPane();
};

void StatusBarTest::MultiLineTextShowsOnOneLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("tip");
    // The CR LF pair becomes one space in the line, not two, and a single LF in the tip.
    QTest::newRow("CR LF") << Q("如果未能获取到相册信息，请检查输入的账号是否有误\r\n或者通过查看帮"
                                "助网页获取正确的使用方法")
                           << Q("如果未能获取到相册信息，请检查输入的账号是否有误 或者通过查看帮助"
                                "网页获取正确的使用方法")
                           << Q("如果未能获取到相册信息，请检查输入的账号是否有误\n或者通过查看帮助"
                                "网页获取正确的使用方法");
    QTest::newRow("LF") << Q("相册下载完毕，图片保存在：\n/home/u/图片/three/")
                        << Q("相册下载完毕，图片保存在： /home/u/图片/three/")
                        << Q("相册下载完毕，图片保存在：\n/home/u/图片/three/");
    QTest::newRow("one line") << Q("正在获取相册信息，请稍等……") << Q("正在获取相册信息，请稍等……")
                              << Q("正在获取相册信息，请稍等……");
}

void StatusBarTest::MultiLineTextShowsOnOneLine() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(QString, tip);
    StatusBar bar;
    bar.resize(800, 20);
    // The numbers are the right edges of the panes, and -1 stands for the end of the bar: at a
    // width of 500 the last pane has about 80 pixels.
    bar.SetParts({120, 420, -1});
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    bar.SetText(text, 2);
    QCOMPARE(bar.Text(2), text);
    QCOMPARE(bar.ToolTip(2), tip);
    // A pane wide enough shows the whole text on one line.
    bar.resize(2000, 20);
    QCOMPARE(bar.ShownText(2), line);

    // A narrow pane cuts the line at its end; the start stays readable.
    bar.resize(500, 20);
    const QString shown = bar.ShownText(2);
    QVERIFY(!shown.contains(QLatin1Char('\n')) && !shown.contains(QLatin1Char('\r')));
    const QFontMetrics metrics = bar.fontMetrics();
    QVERIFY2(metrics.horizontalAdvance(shown) <= bar.PaneRect(2).width(), qPrintable(shown));
    // Font widths differ between machines, so the ellipsis is expected just when the full line is
    // too wide for the pane.
    if (metrics.horizontalAdvance(line) > bar.PaneRect(2).width()) {
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(line.startsWith(shown.left(shown.size() - 1)));
    }
    QCOMPARE(bar.Text(2), text);
}

void StatusBarTest::MarkupInATextStaysText() {
    StatusBar bar;
    bar.SetParts({120, 420, -1});
    bar.resize(800, 20);
    const QString text =
        Q("正在下载[<b>相册</b><a href=\"file:///etc/passwd\">x</a>]：(1/3) p1 ……");
    bar.SetText(text, 2);
    // The tooltip, which Qt would render as markup, shows the text as written.
    QCOMPARE(QTextDocumentFragment::fromHtml(bar.ToolTip(2)).toPlainText(), text);
    QVERIFY(!bar.ToolTip(2).contains(QStringLiteral("<a href")));
}

void StatusBarTest::PaneWidgetFollowsItsPane() {
    StatusBar bar;
    bar.SetParts({120, 420, -1});
    bar.resize(800, 20);
    auto* widget = new QWidget;
    bar.SetPaneWidget(1, widget);
    QCOMPARE(widget->parentWidget(), &bar);
    QVERIFY(bar.PaneRect(1).contains(widget->geometry()));
    // Pane 1 spans 120 to 420, so 300 pixels less margins; the later edges 100 and 300 leave it
    // 200.
    QVERIFY(widget->width() > 250);
    bar.SetParts({100, 300, -1});
    QVERIFY(bar.PaneRect(1).contains(widget->geometry()));
    QVERIFY(widget->width() > 150 && widget->width() < 200);
}

QTEST_MAIN(StatusBarTest)
#include "status_bar_test.moc"
