#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <optional>

// A static text that looks like a hyperlink: link colours, an underline, a hand cursor,
// a hover colour while the pointer is over it, and a size fitted to its text. It has no
// action of its own: a click reaches the parent through Clicked().
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr int kLeaveTimerId = 100;
    static constexpr int kLeaveCheckMs = 100;

    explicit LinkLabel(QWidget* parent = nullptr);
    LinkLabel(const QString& text, QWidget* parent = nullptr);
    ~LinkLabel() override;

    // Prepares the label once its text, font, alignment and geometry are set (the page
    // places it from its template first): fonts, fit to text, hand cursor, underline.
    void Attach();

    // An invalid hover colour stands for the system's highlight colour, read now.
    void SetColours(const QColor& link, const QColor& visited, const QColor& hover = QColor());
    // -1 underline only while hovering, 1 always, 0 never.
    void SetUnderline(int mode);

    void SetFitToText(bool fit) { m_fitToText = fit; }
    void SetVisited(bool visited);
    void SetHandCursor(const std::optional<QCursor>& cursor) { m_handCursor = cursor; }

    int Underline() const { return m_underline; }
    bool IsHovering() const { return m_hovering; }
    bool IsVisited() const { return m_visited; }
    // The colour the text is drawn in now.
    QColor TextColour() const;
    QColor LinkColour() const { return m_linkColour; }
    QColor VisitedColour() const { return m_visitedColour; }
    QColor HoverColour() const { return m_hoverColour; }

signals:
    void Clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void StartHover();
    void UpdateColour();

    QColor m_linkColour{0, 0, 238};
    QColor m_visitedColour{85, 26, 139};
    QColor m_hoverColour{255, 0, 0};
    bool m_hovering = false;
    bool m_visited = false;
    int m_underline = -1;
    bool m_fitToText = true;
    QFont m_underlinedFont;
    QFont m_normalFont;
    std::optional<QCursor> m_handCursor;
    int m_timer = 0;
};
