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

namespace {

RunContext& MakeProgramContext() {
    auto* made = new RunContext;
    made->UseFiles(DecideProgramFiles());
    return *made;
}

}  // namespace

Application::Application()
    : m_context(MakeProgramContext()),
      m_settings(*new AppSettings),
      m_albumPage(CreateAlbumPage(m_context, m_settings)) {}

Application::~Application() {
    if (theAlbumPage == m_albumPage.get()) theAlbumPage = nullptr;
}

std::unique_ptr<QWidget> Application::CreateAlbumPage(RunContext& context, AppSettings& settings) {
    return std::make_unique<AlbumPage>(context, settings);
}

bool Application::InitInstance() {
    m_appDir = AppDir();
    m_context.softInfo.SetBuiltInAddresses(m_context.hosts.Current().publisher);
    theAlbumPage = m_albumPage.get();
    theAlbumPageTemplate = AlbumPage::kTemplateId;
    MainWindow window(m_context, m_settings);  // checks the command line and loads the settings
    // A host given on the command line is for this run and wins over the settings file.
    ApplySiteFromCommandLine(QCoreApplication::arguments(), m_context.hosts);
    // The publisher's host may come from the settings file, which is read only now.
    m_context.softInfo.SetBuiltInAddresses(m_context.hosts.Current().publisher);
    window.DoModal();
    return false;
}
