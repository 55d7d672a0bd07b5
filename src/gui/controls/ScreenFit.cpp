#include "controls/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

const QString kWatcherName = QStringLiteral("ScreenFitWatcher");

QMargins FrameOf(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

// Before its first framing a window's frame is unknown; the program's windows all get the
// same decorations, so a framed one stands in for it.
QMargins ExpectedFrame(const QWidget* window) {
    const QMargins own = FrameOf(window);
    if (!own.isNull()) return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || !other->isWindow()) continue;
        const QMargins frame = FrameOf(other);
        if (!frame.isNull()) return frame;
    }
    return {};
}

// Fits a window when it is first shown and once more when its frame is first known; the
// user's own moves and sizes afterwards are left alone.
class FrameWatcher : public QObject {
public:
    explicit FrameWatcher(QWidget* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window || m_framed) return false;
        switch (event->type()) {
            case QEvent::Show:
                if (!m_shown) {
                    m_shown = true;
                    Fit();
                    // A window that no window manager frames (none runs) is left to the
                    // user from then on.
                    QTimer::singleShot(kFrameWaitMs, this, [this] { m_framed = true; });
                }
                break;
            // Whichever of them comes first after the window manager framed the window.
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Paint:
            case QEvent::WindowActivate:
                if (m_shown && m_window->isVisible()) Fit();
                break;
            default:
                break;
        }
        return false;
    }

private:
    static constexpr int kFrameWaitMs = 3000;

    void Fit() {
        if (m_fitting) return;
        m_fitting = true;
        if (!m_window->isMaximized() && !m_window->isFullScreen()) FitOnScreen(m_window);
        m_framed = !FrameOf(m_window).isNull();
        m_fitting = false;
    }

    QWidget* m_window;
    bool m_shown = false;
    bool m_framed = false;
    bool m_fitting = false;
};

}  // namespace

QRect FittedGeometry(const QRect& available, const QMargins& frame, const QSize& size,
                     const QSize& minimum) {
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    const QSize client = size.boundedTo(room).expandedTo(minimum.isValid() ? minimum : QSize(0, 0));
    const int outerWidth = client.width() + frame.left() + frame.right();
    const int outerHeight = client.height() + frame.top() + frame.bottom();
    // A window that cannot shrink enough keeps its top left corner on the screen.
    const int x = std::max(available.x(), available.x() + (available.width() - outerWidth) / 2);
    const int y = std::max(available.y(), available.y() + (available.height() - outerHeight) / 2);
    return QRect(QPoint(x + frame.left(), y + frame.top()), client);
}

void FitOnScreen(QWidget* window) {
    if (!window) return;
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QMargins frame = ExpectedFrame(window);
    const QRect fitted =
        FittedGeometry(screen->availableGeometry(), frame, window->size(), window->minimumSize());
    if (fitted.size() != window->size()) window->resize(fitted.size());
    // A window's position is that of its frame.
    window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

void KeepOnScreen(QWidget* window) {
    if (!window || window->findChild<QObject*>(kWatcherName, Qt::FindDirectChildrenOnly)) return;
    (new FrameWatcher(window))->setObjectName(kWatcherName);
}
