#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

// Closes every message box that opens while it lives, with its OK button, and keeps
// what the box showed. The boxes run their own event loops, so the catcher polls from a
// timer of the UI thread.
class BoxCatcher {
public:
    struct Seen {
        QString text;
        QString title;
        QMessageBox::Icon icon;
    };

    BoxCatcher() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            seen.push_back({box->text(), box->windowTitle(), box->icon()});
            if (beforeClose) beforeClose();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        });
        m_timer.start();
    }

    std::vector<Seen> seen;
    // Runs while the box is still open, before it is closed.
    std::function<void()> beforeClose;

private:
    QTimer m_timer;
};
