#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QWebEngineNewWindowRequest;
class QWebEnginePage;
class QWebEngineView;

// The embedded web browser of the pages: a thin wrapper over the web engine that speaks in
// addresses. It raises no dialogs of its own (script boxes, file choosers and console
// output are swallowed), and a page's request for a new window never opens one: by default
// the address is shown in this same browser, or handed to the new-window handler.
//
// The page loads from the start, but the view that draws it is made only when the browser
// is first shown. A web view makes Qt compose its whole window through OpenGL, which on a
// machine without a GPU costs a software rendering of the window at every repaint; a
// window whose browser pages are never opened keeps the plain raster repaints.
class WebView : public QWidget {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    // Opens an address as the user typed it; what the engine cannot open it shows as an
    // error page of its own.
    void Navigate(const QString& address);
    // The address of the top-level document, empty before the first navigation.
    QString DocumentAddress() const;

    // Replaces what a new-window request does; an empty handler restores showing the
    // address in this browser.
    void SetNewWindowHandler(std::function<void(const QUrl&)> handler);

    QWebEnginePage* Page() const { return m_page; }
    // Null until the browser has been shown once.
    QWebEngineView* View() const { return m_view; }

signals:
    // The top-level document has loaded (successfully or with an error page).
    void DocumentComplete(const QString& address);
    // The top-level document's address changed.
    void AddressChanged(const QString& address);
    // A page asked for a new window; emitted before the handler runs.
    void NewWindowRequested(const QUrl& address);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnNewWindow(QWebEngineNewWindowRequest& request);

    QWebEnginePage* m_page;
    QWebEngineView* m_view = nullptr;
    std::function<void(const QUrl&)> m_newWindowHandler;
};
