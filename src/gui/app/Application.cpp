#include "app/Application.h"

#include <QCoreApplication>

#include "album/AlbumPage.h"
#include "album/RunContext.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "platform/AppDir.h"
#include "site/SiteHosts.h"
#include "update/SoftInfo.h"

QWidget* theAlbumPage = nullptr;
unsigned theAlbumPageTemplate = 0;
AppSettings theSettings;

RunContext& TheRunContext() {
    // Never destroyed: workers the window started may still run while the process ends.
    static RunContext* context = [] {
        auto* made = new RunContext;
        made->UseFiles(DecideProgramFiles());
        return made;
    }();
    return *context;
}

Application::Application() : m_albumPage(CreateAlbumPage()) {}

Application::~Application() {
    if (theAlbumPage == m_albumPage.get()) theAlbumPage = nullptr;
}

std::unique_ptr<QWidget> Application::CreateAlbumPage() { return std::make_unique<AlbumPage>(); }

bool Application::InitInstance() {
    m_appDir = AppDir();
    TheRunContext().softInfo.SetBuiltInAddresses(TheRunContext().hosts.Current().publisher);
    theAlbumPage = m_albumPage.get();
    theAlbumPageTemplate = AlbumPage::kTemplateId;
    MainWindow window;  // checks the command line and loads the settings
    // A host given on the command line is for this run and wins over the settings file.
    ApplySiteFromCommandLine(QCoreApplication::arguments());
    // The publisher's host may come from the settings file, which is read only now.
    TheRunContext().softInfo.SetBuiltInAddresses(TheRunContext().hosts.Current().publisher);
    window.DoModal();
    return false;
}
