#include "pages/BrowserPage.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app/AnsiText.h"
#include "controls/ControlId.h"
#include "controls/DialogUnits.h"
#include "pages/WebView.h"
#include "site/SiteHosts.h"

BrowserPage::BrowserPage(const HostsStore& hosts, QWidget* parent)
    : QWidget(parent),
      m_browser(nullptr),
      m_address(new QLineEdit(this)),
      m_go(new QPushButton(tr("→转到"), this)) {
    // Template 28176: 427 x 195 dialog units.
    setFont(DialogFont());
    const DialogUnits du(font());
    resize(du.Size(427, 195));

    SetControlId(m_go, kGoButtonId);
    m_go->setGeometry(du.Rect(348, 2, 31, 14));
    m_go->setAutoDefault(false);
    SetControlId(m_address, kAddressId);
    m_address->setGeometry(du.Rect(1, 2, 345, 13));
    m_browser = new WebView(this);
    SetControlId(m_browser, kBrowserId);
    m_browser->setGeometry(du.Rect(2, 18, 425, 176));

    connect(m_go, &QPushButton::clicked, this, &BrowserPage::Navigate);
    connect(m_browser, &WebView::DocumentComplete, this, &BrowserPage::OnDocumentComplete);
    // The engine does not always report the end of a load that follows a new-window
    // request, but it always reports the top-level document's new address.
    connect(m_browser, &WebView::AddressChanged, this, &BrowserPage::OnDocumentComplete);
    m_address->installEventFilter(this);
    // Focus given to the page lands in the address box.
    setFocusProxy(m_address);

    OnInitDialog(hosts);
}

void BrowserPage::OnInitDialog(const HostsStore& hosts) {
    m_layout.Init(this);
    m_layout.SetItem(kGoButtonId, ResizeLayout::KEEP_SIZE | ResizeLayout::FOLLOW_FAR,
                     ResizeLayout::KEEP_SIZE | ResizeLayout::KEEP_NEAR);
    m_layout.SetItem(kAddressId, ResizeLayout::FOLLOW_FAR,
                     ResizeLayout::KEEP_SIZE | ResizeLayout::KEEP_NEAR);
    m_layout.SetItem(kBrowserId, ResizeLayout::KEEP_NEAR, ResizeLayout::KEEP_NEAR);

    m_address->setText(FromAnsi(hosts.Current().portalUrl));
    m_address->setFocus();
    Navigate();
}

void BrowserPage::Navigate() { m_browser->Navigate(m_address->text()); }

void BrowserPage::OnDocumentComplete(const QString& address) {
    // Frames complete on their own, but the box always shows the top-level document.
    if (!address.isEmpty()) m_address->setText(address);
}

bool BrowserPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_address && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Navigate();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserPage::keyPressEvent(QKeyEvent* event) {
    // A child page must not close on Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BrowserPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_layout.Apply();
}
