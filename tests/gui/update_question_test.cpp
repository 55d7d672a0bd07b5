/*
 * Opens the application's real message boxes and checks that they show their text literally and
 * are wide enough for their title. Such a box blocks its caller until it is answered, so each test
 * first starts a timer that will find the box, record what it shows and click a button. The record
 * is therefore read only after the call that opened the box has returned.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "app/MessageBoxes.h"

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// What a message box showed, read while it was open.
struct Shown {
    QString title;
    QString text;
    // The defaults here and in opensLinks are values the tests reject, so a label that was never
    // found cannot pass as plain text without links.
    Qt::TextFormat format = Qt::AutoText;
    QString labelText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    bool opensLinks = true;
    int width = 0;
    QFont font;
};

// Answers the next message box with `answer` and keeps what it showed.
void AnswerNextBox(Shown& shown, QMessageBox::StandardButton answer) {
    // Has to be called before the box is opened. The timer has no parent and ends itself once it
    // has answered a box.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The record is captured by reference, so it must live until the box has been answered.
    QObject::connect(timer, &QTimer::timeout, [timer, &shown, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Tries again every 10 ms until a box is up and visible; before that its width need not be
        // final.
        if (!box || !box->isVisible()) return;
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.format = box->textFormat();
        // This is the name Qt gives the label inside a message box; the label is inspected because
        // it is what really draws the text.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            shown.labelText = label->text();
            shown.labelFormat = label->textFormat();
            shown.opensLinks = label->textInteractionFlags() &
                               (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        }
        shown.width = box->width();
        shown.font = box->font();
        // The click ends the box's event loop. The timer is deleted later and not here, because
        // its own signal is still being handled.
        box->button(answer)->click();
        timer->deleteLater();
    });
    timer->start();
}

}  // namespace

class UpdateQuestionTest : public QObject {
    Q_OBJECT
private slots:
    void NewsIsShownAsPlainText_data();
    void NewsIsShownAsPlainText();
    void AppMessageBoxShowsPlainText();
    void BoxesShowTheirWholeTitle_data();
    void BoxesShowTheirWholeTitle();
};

void UpdateQuestionTest::NewsIsShownAsPlainText_data() {
    QTest::addColumn<QString>("news");
    QTest::addColumn<QString>("text");
    const QString question =
        Q("发现新版本：2.13，点击“是”自动进行更新，点击“否”到官网手动下载最新版");
    QTest::newRow("link") << Q("修正：<a href=\"file:///etc/passwd\">详情</a>")
                          << question + Q("\n\n修正：<a href=\"file:///etc/passwd\">详情</a>");
    // The news follows the question after an empty line. Its CR LF becomes LF, and its tags stay
    // as written; without news nothing is appended.
    QTest::newRow("lines") << Q("1. 更快\r\n2. <b>更稳</b>\n3. 更好")
                           << question + Q("\n\n1. 更快\n2. <b>更稳</b>\n3. 更好");
    QTest::newRow("no news") << QString() << question;
}

void UpdateQuestionTest::NewsIsShownAsPlainText() {
    QFETCH(QString, news);
    QFETCH(QString, text);
    const QString question =
        Q("发现新版本：2.13，点击“是”自动进行更新，点击“否”到官网手动下载最新版");
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    Shown shown;
    AnswerNextBox(shown, QMessageBox::No);
    QVERIFY(!AskToUpdate(&owner, question, news));
    // The question is whole in the text, whatever the frame does with a long caption.
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.format, Qt::PlainText);
    QCOMPARE(shown.labelFormat, Qt::PlainText);
    QCOMPARE(shown.labelText, text);
    QVERIFY(!shown.opensLinks);

    // The same question again with the other button, since a function that just returned false
    // would have passed so far.
    AnswerNextBox(shown, QMessageBox::Yes);
    QVERIFY(AskToUpdate(&owner, question, news));
}

void UpdateQuestionTest::AppMessageBoxShowsPlainText() {
    Shown shown;
    AnswerNextBox(shown, QMessageBox::Ok);
    // Rendered as rich text, the tags would disappear and "&amp;" would shrink to "&"; both have
    // to arrive unchanged.
    const QString text = Q("相册下载完毕，图片保存在：\n/save/<i>a</i>&amp;/");
    AppMessageBox(nullptr, text, QMessageBox::Ok, QMessageBox::Information);
    QCOMPARE(shown.format, Qt::PlainText);
    QCOMPARE(shown.labelText, text);
}

void UpdateQuestionTest::BoxesShowTheirWholeTitle_data() {
    QTest::addColumn<bool>("question");
    QTest::addColumn<QString>("text");
    QTest::newRow("standard box, short text") << false << Q("?");
    QTest::newRow("standard box, Chinese text") << false << Q("请输入一个整数。");
    // The text is left empty because the update question brings its own.
    QTest::newRow("update question") << true << QString();
}

// A box sized to a short text used to leave its caption to the title bar's ellipsis: it is
// now at least as wide as the caption in a bold font, with room for the window's icon and
// buttons beside it.
void UpdateQuestionTest::BoxesShowTheirWholeTitle() {
    QFETCH(bool, question);
    QFETCH(QString, text);
    Shown shown;
    // The answer must be a button the box has: button() returns null for one that is missing, and
    // the click would have no target.
    AnswerNextBox(shown, question ? QMessageBox::No : QMessageBox::Ok);
    if (question)
        AskToUpdate(nullptr,
                    Q("发现新版本：2.13，点击“是”自动进行更新，点击“否”到官网手动下载最新版"),
                    QString());
    else
        AppMessageBox(nullptr, text, QMessageBox::Ok, QMessageBox::Information);
    // An empty title would have no width, and the check below would then ask for no more than the
    // fixed 150 pixels.
    QVERIFY(!shown.title.isEmpty());
    QFont bold = shown.font;
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(shown.title) + 150;
    QVERIFY2(shown.width >= needed,
             qPrintable(QStringLiteral("%1 < %2").arg(shown.width).arg(needed)));
}

QTEST_MAIN(UpdateQuestionTest)
#include "update_question_test.moc"
