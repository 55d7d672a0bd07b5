#pragma once

#include <QWidget>

#include "controls/ResizeLayout.h"

class HostsStore;
class WebView;
class QLineEdit;
class QPushButton;

// The tab "我的Veyka": a small web browser on the album site, made of an address box, a
// "→转到" button and the embedded browser. It opens the site's portal when it is set up;
// pages that ask for a new window are shown in it as well.
class BrowserPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 28176;
    static constexpr int kGoButtonId = 28177;
    static constexpr int kAddressId = 28178;
    static constexpr int kBrowserId = 28179;

    // Builds the page from its template and runs its set-up, which starts the navigation
    // to the portal of `hosts`.
    explicit BrowserPage(const HostsStore& hosts, QWidget* parent = nullptr);

    // Opens what the address box holds, unchecked.
    void Navigate();

    WebView* Browser() const { return m_browser; }
    QLineEdit* AddressBox() const { return m_address; }
    QPushButton* GoButton() const { return m_go; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog(const HostsStore& hosts);
    void OnDocumentComplete(const QString& address);

    ResizeLayout m_layout;
    WebView* m_browser;
    QLineEdit* m_address;
    QPushButton* m_go;
};
