#include "app/CArdeloApp.h"

#include <QCoreApplication>

#include "album/CAlbumDlg.h"
#include "app/CMainDlg.h"
#include "app/CommandLine.h"
#include "site/SiteHosts.h"
#include "update/SoftInfo.h"

QWidget* theAlbumPage = nullptr;
unsigned theAlbumPageTemplate = 0;

CArdeloApp::CArdeloApp() : m_albumPage(CreateAlbumPage()) {}

CArdeloApp::~CArdeloApp() {
    if (theAlbumPage == m_albumPage.get()) theAlbumPage = nullptr;
}

std::unique_ptr<QWidget> CArdeloApp::CreateAlbumPage() { return std::make_unique<CAlbumDlg>(); }

bool CArdeloApp::InitInstance() {
    CBaseAlbumApp::InitInstance();
    theAlbumPage = m_albumPage.get();
    theAlbumPageTemplate = 104;
    CMainDlg dlg;  // checks the command line and loads the settings
    // A host given on the command line is for this run and wins over the settings file.
    ApplySiteFromCommandLine(QCoreApplication::arguments());
    // The publisher's host may come from the settings file, which is read only now.
    theSoftInfo.SetBuiltInAddresses(CurrentHosts().publisher);
    dlg.DoModal();
    return false;
}
