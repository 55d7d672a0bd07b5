/*
 * Drives a real BrowserPage against an HTTP server that runs on a thread of this process, so no
 * outside site is needed. initTestCase starts the server and stores its address as the portal in
 * the hosts, from which each test builds a page of its own. Loading is asynchronous, so the tests
 * wait for a title or signal, with a time limit, before they compare. The program has its own main
 * because some Qt settings must be in place around the creation of the application object.
 */
#include <httplib.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QtTest>
#include <memory>
#include <thread>

#include "album/RunContext.h"
#include "controls/ControlId.h"
#include "controls/DialogUnits.h"
#include "pages/BrowserPage.h"
#include "pages/WebView.h"
#include "site/SiteHosts.h"

namespace {

// Upper limit for one wait, in milliseconds. The QTRY macros return as soon as their condition
// holds, so a large value costs time only when a test fails.
constexpr int kLoadMs = 20000;

// A small site on loopback: a portal with a frame and links that ask for new windows.
class LocalSite {
public:
    LocalSite() {
        // The handler keeps only the pointer. That works for string literals, which live as long
        // as the program; the buffer of a temporary string would be gone by the time a request
        // arrives.
        auto html = [](const char* body) {
            return [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, "text/html; charset=utf-8");
            };
        };
        m_server.Get("/", html("<html><head><title>portal</title></head><body>"
                               "<a id='blank' href='/second.html' target='_blank'>new</a>"
                               "<iframe src='/frame.html'></iframe></body></html>"));
        m_server.Get("/frame.html", html("<html><body>frame</body></html>"));
        m_server.Get("/second.html",
                     html("<html><head><title>second</title></head><body>2</body></html>"));
        // The title changes only after alert and confirm have returned, so the title "after" shows
        // that neither held up the script.
        m_server.Get("/alert.html", html("<html><body><script>alert('x'); confirm('y');"
                                         "document.title='after';</script></body></html>"));
        // The system picks a free port, so runs side by side do not collide. Binding before the
        // thread starts means that m_port is known to Url once the constructor is done.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // The thread works on this object, which must stay at its address until the destructor has
        // joined.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop before the accept loop runs would be lost and the join would hang.
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalSite() {
        // The order matters: stop makes listen_after_bind return, and until then the join would
        // wait. Destroying a std::thread that is still joinable would terminate the program.
        m_server.stop();
        m_thread.join();
    }
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

}  // namespace

class BrowserPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void OpensThePortalAndShowsTheTopLevelAddress();
    void NewWindowStaysInThePage();
    void AddressBoxNavigates_data();
    void AddressBoxNavigates();
    void EscapeDoesNothing();
    void NoDialogsOfItsOwn();
    void ControlsFollowTheSize();

private:
    std::unique_ptr<BrowserPage> Open();

    std::unique_ptr<LocalSite> m_site;
    RunContext m_context;
};

void BrowserPageTest::initTestCase() {
    m_site = std::make_unique<LocalSite>();
    // Starts from the current hosts so that only the portal address changes.
    SiteHosts hosts = m_context.hosts.Current();
    hosts.portalUrl = m_site->Url(QStringLiteral("/")).toStdString();
    m_context.hosts.Set(hosts);
}

void BrowserPageTest::cleanupTestCase() { m_site.reset(); }

std::unique_ptr<BrowserPage> BrowserPageTest::Open() {
    auto page = std::make_unique<BrowserPage>(m_context.hosts);
    page->show();
    page->activateWindow();
    // The keyboard tests need an active window. Null means that the window did not become active
    // in time, so callers must check the result before using it.
    if (!QTest::qWaitForWindowActive(page.get())) return nullptr;
    return page;
}

void BrowserPageTest::OpensThePortalAndShowsTheTopLevelAddress() {
    auto page = std::make_unique<BrowserPage>(m_context.hosts);
    // The page is built without Open, which would run the event loop while waiting; here the spy
    // is connected before that loop can deliver an early DocumentComplete.
    QSignalSpy complete(page->Browser(), &WebView::DocumentComplete);
    QCOMPARE(page->AddressBox()->text(), m_site->Url(QStringLiteral("/")));
    QCOMPARE(page->GoButton()->text(), QStringLiteral("→转到"));
    // focusWidget names the child that would receive the focus, so this can be checked although
    // the page is not shown.
    QCOMPARE(page->focusWidget(), page->AddressBox());
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), kLoadMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->Browser()->Page()->title(), QStringLiteral("portal"), kLoadMs);
    // The frame has loaded as well, yet the box shows the top-level document.
    QCOMPARE(page->AddressBox()->text(), m_site->Url(QStringLiteral("/")));
    QCOMPARE(page->Browser()->DocumentAddress(), m_site->Url(QStringLiteral("/")));
}

void BrowserPageTest::NewWindowStaysInThePage() {
    auto page = Open();
    QVERIFY(page);
    WebView* browser = page->Browser();
    QTRY_COMPARE_WITH_TIMEOUT(browser->Page()->title(), QStringLiteral("portal"), kLoadMs);
    // Counted before the click; an unchanged count at the end shows that the link opened no window
    // of its own.
    const int windows = QApplication::topLevelWidgets().size();
    QSignalSpy asked(browser, &WebView::NewWindowRequested);
    // runJavaScript returns before the script has run, so its effect is awaited through the title.
    browser->Page()->runJavaScript(QStringLiteral("document.getElementById('blank').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(browser->Page()->title(), QStringLiteral("second"), kLoadMs);
    QCOMPARE(asked.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(page->AddressBox()->text(),
                              m_site->Url(QStringLiteral("/second.html")), kLoadMs);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

void BrowserPageTest::AddressBoxNavigates_data() {
    QTest::addColumn<bool>("returnKey");
    QTest::newRow("Return in the address box") << true;
    QTest::newRow("the go button") << false;
}

void BrowserPageTest::AddressBoxNavigates() {
    QFETCH(bool, returnKey);
    auto page = Open();
    QVERIFY(page);
    WebView* browser = page->Browser();
    QTRY_COMPARE_WITH_TIMEOUT(browser->Page()->title(), QStringLiteral("portal"), kLoadMs);
    // setText alone must not be relied on to navigate; the key or the button below sets off the
    // load.
    page->AddressBox()->setText(m_site->Url(QStringLiteral("/second.html")));
    if (returnKey)
        QTest::keyClick(page->AddressBox(), Qt::Key_Return);
    else
        page->GoButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(browser->Page()->title(), QStringLiteral("second"), kLoadMs);
    QCOMPARE(browser->Page()->url(), QUrl(m_site->Url(QStringLiteral("/second.html"))));
}

// Inside a dialog, as the page lives in the main window: neither Escape anywhere nor
// Return in the address box may reach the dialog.
void BrowserPageTest::EscapeDoesNothing() {
    QDialog host;
    // The dialog is the parent and deletes the page, so no smart pointer holds it here.
    auto* page = new BrowserPage(m_context.hosts, &host);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(page);
    host.show();
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    QTest::keyClick(page->AddressBox(), Qt::Key_Escape);
    QTest::keyClick(page->GoButton(), Qt::Key_Escape);
    QTest::keyClick(page->AddressBox(), Qt::Key_Return);
    QVERIFY(host.isVisible());
    // A rejected dialog also has the result 0, so it is the visibility check that catches Escape.
    // An accepted one would have the result 1.
    QCOMPARE(host.result(), 0);
}

// Script boxes would stop the script until someone closed them; a silent page goes on.
void BrowserPageTest::NoDialogsOfItsOwn() {
    auto page = Open();
    QVERIFY(page);
    page->AddressBox()->setText(m_site->Url(QStringLiteral("/alert.html")));
    page->Navigate();
    QTRY_COMPARE_WITH_TIMEOUT(page->Browser()->Page()->title(), QStringLiteral("after"), kLoadMs);
    QVERIFY(!QApplication::activeModalWidget());
}

void BrowserPageTest::ControlsFollowTheSize() {
    auto page = Open();
    QVERIFY(page);
    QWidget* go = GetDlgItem(page.get(), BrowserPage::kGoButtonId);
    QWidget* address = GetDlgItem(page.get(), BrowserPage::kAddressId);
    QWidget* browser = GetDlgItem(page.get(), BrowserPage::kBrowserId);
    QVERIFY(go && address && browser);
    // The expected positions below are worked out from this starting layout, so it has to be
    // recorded before the resize.
    const QRect go0 = go->geometry(), address0 = address->geometry(),
                browser0 = browser->geometry();
    const QSize size0 = page->size();
    const int dw = 300, dh = 120;
    page->resize(size0.width() + dw, size0.height() + dh);
    // The button keeps its size and its distance from the right edge, and ignores the added
    // height. The wait leaves time for the resize to be handled.
    QTRY_COMPARE(go->geometry(), go0.translated(dw, 0));
    // Ratio of new to old width: a page 600 wide would give 900 / 600 = 1.5, moving a left edge
    // from 40 to 60.
    const double rx = double(size0.width() + dw) / size0.width();
    const double ry = double(size0.height() + dh) / size0.height();
    // The left edge of the address box scales with the width, while its right edge moves by the
    // added pixels like the button. The cast drops the fraction, so the layout must round the same
    // way.
    QCOMPARE(address->geometry().left(), static_cast<int>(address0.left() * rx));
    QCOMPARE(address->geometry().right(), address0.right() + dw);
    QCOMPARE(address->geometry().top(), address0.top());
    QCOMPARE(address->geometry().height(), address0.height());
    QCOMPARE(browser->geometry().topLeft(), browser0.topLeft());
    // The browser grows in proportion from a fixed corner, not by the added pixels: at a ratio of
    // 1.5, a width of 580 becomes 870, not 880.
    QCOMPARE(browser->geometry().width(), static_cast<int>(browser0.width() * rx));
    QCOMPARE(browser->geometry().height(), static_cast<int>(browser0.height() * ry));
}

int main(int argc, char* argv[]) {
    // Qt reads this attribute when the application object is created, so it must be set first. Qt
    // WebEngine relies on shared OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Set before a test builds a page, so that the pages start out with the dialog font.
    QApplication::setFont(DialogFont());
    // The tests open and close one window after another; closing the last one must not ask the
    // application to quit while later tests still have to run.
    QApplication::setQuitOnLastWindowClosed(false);
    BrowserPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "browser_page_test.moc"
