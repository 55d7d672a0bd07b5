#include "pages/WebView.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>

namespace {

// A page that keeps quiet: no alert, confirm or prompt box, no file chooser, no script
// messages on the terminal. Certificate errors and credential requests already end
// without a dialog when nobody handles their signals.
class SilentPage : public QWebEnginePage {
public:
    explicit SilentPage(QObject* parent) : QWebEnginePage(parent) {}

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        return {};
    }
};

}  // namespace

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {
    setPage(new SilentPage(this));
    connect(page(), &QWebEnginePage::newWindowRequested, this, &WebView::OnNewWindow);
    connect(this, &QWebEngineView::loadFinished, this,
            [this](bool) { emit DocumentComplete(DocumentAddress()); });
}

void WebView::Navigate(const QString& address) {
    // Typed addresses often lack their scheme ("www.example.com"); the engine would
    // refuse them where a browser's address bar completes them.
    load(QUrl::fromUserInput(address));
}

QString WebView::DocumentAddress() const { return url().toString(); }

void WebView::SetNewWindowHandler(std::function<void(const QUrl&)> handler) {
    m_newWindowHandler = std::move(handler);
}

void WebView::OnNewWindow(QWebEngineNewWindowRequest& request) {
    // Not adopting the request into another page is what keeps a second window from
    // opening.
    const QUrl address = request.requestedUrl();
    emit NewWindowRequested(address);
    if (m_newWindowHandler)
        m_newWindowHandler(address);
    else
        load(address);
}
