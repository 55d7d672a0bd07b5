#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

// Answers the modal windows that open while it lives: message boxes with the next
// queued button (OK when none is queued), recording what they showed, and other modal
// dialogs with the next queued action. An action runs from a posted call, not from the
// polling timer, so that a box it opens is answered while the action waits in it.
template <class Dialog = QDialog>
class ModalDriver {
public:
    struct Seen {
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    ModalDriver() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    std::deque<QMessageBox::StandardButton> answers;
    std::deque<std::function<void(Dialog*)>> actions;
    std::vector<Seen> boxes;

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back({box->text(), box->icon(), box->standardButtons()});
            QMessageBox::StandardButton answer = QMessageBox::Ok;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            if (QAbstractButton* button = box->button(answer))
                button->click();
            else
                box->reject();
            return;
        }
        auto* dialog = qobject_cast<Dialog*>(modal);
        if (!dialog || m_busy || actions.empty()) return;
        auto action = std::move(actions.front());
        actions.pop_front();
        m_busy = true;
        QPointer<Dialog> target(dialog);
        QMetaObject::invokeMethod(
            qApp,
            [this, action, target] {
                if (target) action(target);
                m_busy = false;
            },
            Qt::QueuedConnection);
    }

    QTimer m_timer;
    bool m_busy = false;
};
