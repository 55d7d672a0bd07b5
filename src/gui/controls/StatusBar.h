#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QSizeGrip;

// A status bar of panes with fixed right edges, as the main window divides it: every
// pane ends at its given x, a right edge of -1 reaches to the end of the bar. A pane shows
// its text on one line, cut with an ellipsis at the pane's end, and the whole text as its
// tooltip; a pane may instead carry a widget of its own.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void SetParts(const std::vector<int>& rightEdges);
    int PartCount() const { return static_cast<int>(m_panes.size()); }
    // Pane geometry in the bar's coordinates.
    QRect PaneRect(int pane) const;

    void SetText(const QString& text, int pane);
    // The text as it was set, line breaks included.
    QString Text(int pane) const;
    // What the pane draws: the text on one line, elided to the pane's width.
    QString ShownText(int pane) const;
    QString ToolTip(int pane) const;

    // Places `widget` inside the pane's frame, over its text, and keeps it there; the bar
    // takes the widget as its child.
    void SetPaneWidget(int pane, QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Pane {
        QLabel* label = nullptr;
        QString text;
        QPointer<QWidget> widget;
    };

    void PlacePanes();
    void ShowText(Pane& pane);

    std::vector<int> m_edges;
    std::vector<Pane> m_panes;
    QSizeGrip* m_grip = nullptr;
};

// A text from outside as a pane shows it: every line break (CR LF, LF or CR) becomes one
// blank.
QString OneLine(const QString& text);
