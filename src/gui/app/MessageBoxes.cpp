#include "app/MessageBoxes.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "app/AnsiText.h"
#include "controls/ScreenFit.h"
#include "platform/AppDir.h"

// The box sizes itself to its text when shown; a spacer across its grid is the one thing
// that sizing keeps.
int ExecWithWholeTitle(QMessageBox& box) {
    int width = TitleBarWidth(box.windowTitle(), box.font());
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // A box never grows past what Qt allows it on the screen, or its text would be
        // cut instead: the whole screen up to 1024 pixels, else 480 less, at most 1000.
        const int available = screen->availableGeometry().width();
        width = std::min(width, available <= 1024 ? available : std::min(available - 480, 1000));
    }
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
    KeepOnScreen(&box);
    return box.exec();
}

QString AppCaption() { return FromAnsi(AppName()); }

int TitleBarWidth(const QString& title, const QFont& font) {
    // The window manager draws the caption in a font of its own, often bold and larger
    // than the dialog's, between the window's icon and its buttons. Qt widens a box for
    // its caption by 50 pixels only, and the frame then shortens the caption with an
    // ellipsis; this allows a bold caption a fifth larger, the icon and three buttons as
    // wide as the bar is high, and the bar's padding.
    QFont titleFont = font;
    titleFont.setBold(true);
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    else if (titleFont.pixelSize() > 0)
        titleFont.setPixelSize(titleFont.pixelSize() * 6 / 5);
    const QFontMetrics metrics(titleFont);
    const int bar = metrics.height() * 2;
    return metrics.horizontalAdvance(title) + 4 * bar + 2 * metrics.height();
}

QString ProgramTitle() { return QCoreApplication::translate("Program", "Veyka相册批量下载器"); }

int AppMessageBox(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                  QMessageBox::Icon icon) {
    if (icon == QMessageBox::NoIcon)
        icon = (buttons & QMessageBox::Yes) ? QMessageBox::Question : QMessageBox::Warning;
    QMessageBox box(icon, AppCaption(), text, buttons, parent);
    // Texts carry names and paths from outside; none of them may become markup or a link.
    box.setTextFormat(Qt::PlainText);
    return ExecWithWholeTitle(box);
}

QString UpdateQuestionText(const QString& question, const QString& news) {
    QString lines = news;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The question is the caption too, but a caption that long is cut by the frame of a
    // box sized to its text; in the text it is always whole.
    return lines.isEmpty() ? question : question + QStringLiteral("\n\n") + lines;
}

bool AskToUpdate(QWidget* parent, const QString& question, const QString& news) {
    QMessageBox box(QMessageBox::Information, question, UpdateQuestionText(question, news),
                    QMessageBox::Yes | QMessageBox::No, parent);
    // The news comes from the publisher's server: shown as it is, never as markup whose
    // links Qt would open by itself.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return ExecWithWholeTitle(box) == QMessageBox::Yes;
}
