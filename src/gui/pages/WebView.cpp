#include "pages/WebView.h"

#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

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

WebView::WebView(QWidget* parent) : QWidget(parent), m_page(new SilentPage(this)) {
    connect(m_page, &QWebEnginePage::newWindowRequested, this, &WebView::OnNewWindow);
    connect(m_page, &QWebEnginePage::loadFinished, this,
            [this](bool) { emit DocumentComplete(DocumentAddress()); });
    connect(m_page, &QWebEnginePage::urlChanged, this,
            [this](const QUrl& url) { emit AddressChanged(url.toString()); });
}

WebView::~WebView() {
    // The view goes before the page it shows.
    delete m_view;
}

void WebView::Navigate(const QString& address) {
    // Typed addresses often lack their scheme ("www.example.com"); the engine would
    // refuse them where a browser's address bar completes them.
    m_page->load(QUrl::fromUserInput(address));
}

QString WebView::DocumentAddress() const { return m_page->url().toString(); }

void WebView::SetNewWindowHandler(std::function<void(const QUrl&)> handler) {
    m_newWindowHandler = std::move(handler);
}

void WebView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_view) return;
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->show();
    // The first frame already has the browser's size.
    layout->activate();
}

void WebView::OnNewWindow(QWebEngineNewWindowRequest& request) {
    // Not adopting the request into another page is what keeps a second window from
    // opening.
    const QUrl address = request.requestedUrl();
    emit NewWindowRequested(address);
    if (m_newWindowHandler)
        m_newWindowHandler(address);
    else
        m_page->load(address);
}
