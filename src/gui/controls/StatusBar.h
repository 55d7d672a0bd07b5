#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <vector>

class QSizeGrip;

// A status bar of panes with fixed right edges, as the main window divides it: every
// pane ends at its given x, a right edge of -1 reaches to the end of the bar.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void SetParts(const std::vector<int>& rightEdges);
    int PartCount() const { return static_cast<int>(m_panes.size()); }
    // Pane geometry in the bar's coordinates.
    QRect PaneRect(int pane) const;

    void SetText(const QString& text, int pane);
    QString Text(int pane) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlacePanes();

    std::vector<int> m_edges;
    std::vector<QLabel*> m_panes;
    QSizeGrip* m_grip = nullptr;
};
