/*
 * Runs a callable on the thread that owns the application object.
 */
#include "app/UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void RunOnGuiThread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // A blocking queued call to the caller's own thread would deadlock.
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // Capturing by reference holds because this call returns only after the lambda has run.
    QMetaObject::invokeMethod(
        app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}
