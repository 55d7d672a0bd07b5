#pragma once

#include <QString>
#include <QWidget>

// Stands in a tab of the main window for a page whose own window is still being built;
// it shows the page's title and nothing else.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
};
