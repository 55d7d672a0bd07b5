#include "app/CArdeloApp.h"

#include "app/CMainDlg.h"
#include "pages/PlaceholderPage.h"
#include "site/SiteHosts.h"
#include "update/SoftInfo.h"

QWidget* theAlbumPage = nullptr;
unsigned theAlbumPageTemplate = 0;

CArdeloApp::CArdeloApp() : m_albumPage(CreateAlbumPage()) {}

CArdeloApp::~CArdeloApp() {
    if (theAlbumPage == m_albumPage.get()) theAlbumPage = nullptr;
}

std::unique_ptr<QWidget> CArdeloApp::CreateAlbumPage() {
    return std::make_unique<PlaceholderPage>(QStringLiteral("查看下载相册"));
}

bool CArdeloApp::InitInstance() {
    CBaseAlbumApp::InitInstance();
    theAlbumPage = m_albumPage.get();
    theAlbumPageTemplate = 104;
    CMainDlg dlg;  // checks the command line and loads the settings
    // The publisher's host may come from the settings file, which is read only now.
    theSoftInfo.SetBuiltInAddresses(CurrentHosts().publisher);
    dlg.DoModal();
    return false;
}
