#include "controls/LinkLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPalette>
#include <QTimerEvent>

namespace {
// A static text without alignment styles is drawn from its top left; a label's own default
// would centre it vertically, and fitting would then move the label off its place.
constexpr Qt::Alignment kStaticTextAlignment = Qt::AlignLeft | Qt::AlignTop;
}  // namespace

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) { setAlignment(kStaticTextAlignment); }

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAlignment(kStaticTextAlignment);
}

LinkLabel::~LinkLabel() {
    if (m_timer) killTimer(m_timer);
}

void LinkLabel::Attach() {
    setTextFormat(Qt::PlainText);
    setMouseTracking(true);
    // A static text shows the background it stands on (a dialog's face, a group box): a
    // filled box in a colour of its own would stand out as a patch.
    setAutoFillBackground(false);

    m_normalFont = font();
    m_normalFont.setUnderline(false);
    m_underlinedFont = m_normalFont;
    m_underlinedFont.setUnderline(true);

    if (m_fitToText) {
        const QSize text = QFontMetrics(m_underlinedFont).size(0, this->text());
        const int border = 2 * frameWidth();
        const int textW = text.width() + border;
        const int textH = text.height() + border;
        QRect r = geometry();
        const Qt::Alignment align = alignment();
        if (align & Qt::AlignVCenter) {
            const int shrink = (r.height() - textH) / 2;
            r.setTop(r.top() + shrink);
            r.setBottom(r.bottom() - shrink);
        } else {
            r.setHeight(textH);
        }
        if (align & Qt::AlignHCenter) {
            const int shrink = (r.width() - textW) / 2;
            r.setLeft(r.left() + shrink);
            r.setRight(r.right() - shrink);
        } else if (align & Qt::AlignRight) {
            r.setLeft(r.right() + 1 - textW);
        } else {
            r.setWidth(textW);
        }
        setGeometry(r);
    }

    // The system's pointing hand; a label given no cursor keeps the arrow.
    if (!m_handCursor) m_handCursor = QCursor(Qt::PointingHandCursor);
    setCursor(*m_handCursor);

    // The stored mode is compared first, so force the font of mode -1 now.
    m_underline = 0;
    SetUnderline(-1);
    UpdateColour();
}

void LinkLabel::SetColours(const QColor& link, const QColor& visited, const QColor& hover) {
    m_linkColour = link;
    m_visitedColour = visited;
    m_hoverColour = hover.isValid() ? hover : QApplication::palette().color(QPalette::Highlight);
    UpdateColour();
}

void LinkLabel::SetUnderline(int mode) {
    if (mode != m_underline) {
        setFont(mode == 1 ? m_underlinedFont : m_normalFont);
        update();
    }
    m_underline = mode;
}

void LinkLabel::SetVisited(bool visited) {
    m_visited = visited;
    UpdateColour();
}

QColor LinkLabel::TextColour() const {
    if (m_hovering) return m_hoverColour;
    return m_visited ? m_visitedColour : m_linkColour;
}

void LinkLabel::UpdateColour() {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, TextColour());
    setPalette(pal);
    update();
}

void LinkLabel::StartHover() {
    if (m_hovering) return;
    m_hovering = true;
    if (m_underline == -1) setFont(m_underlinedFont);
    UpdateColour();
    if (!m_timer) m_timer = startTimer(kLeaveCheckMs);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    StartHover();
    QLabel::enterEvent(event);
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
    StartHover();
    QLabel::mouseMoveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

void LinkLabel::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer) {
        QLabel::timerEvent(event);
        return;
    }
    // The pointer may leave without any event reaching the label (a fast move onto
    // another window), so its position is checked on a timer.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        m_hovering = false;
        killTimer(m_timer);
        m_timer = 0;
        if (m_underline != 1) setFont(m_normalFont);
        UpdateColour();
    }
}
