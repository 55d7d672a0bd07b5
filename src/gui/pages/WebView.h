#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <functional>

class QWebEngineNewWindowRequest;

// The embedded web browser of the pages: a thin wrapper over QWebEngineView that speaks
// in addresses. It raises no dialogs of its own (script boxes, file choosers and console
// output are swallowed), and a page's request for a new window never opens one: by
// default the address is shown in this same view, or handed to the new-window handler.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);

    // Opens an address as the user typed it; what the engine cannot open it shows as an
    // error page of its own.
    void Navigate(const QString& address);
    // The address of the top-level document, empty before the first navigation.
    QString DocumentAddress() const;

    // Replaces what a new-window request does; an empty handler restores showing the
    // address in this view.
    void SetNewWindowHandler(std::function<void(const QUrl&)> handler);

signals:
    // The top-level document has loaded (successfully or with an error page).
    void DocumentComplete(const QString& address);
    // A page asked for a new window; emitted before the handler runs.
    void NewWindowRequested(const QUrl& address);

private:
    void OnNewWindow(QWebEngineNewWindowRequest& request);

    std::function<void(const QUrl&)> m_newWindowHandler;
};
