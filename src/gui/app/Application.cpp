#include "app/Application.h"

#include <QCoreApplication>

#include "album/AlbumPage.h"
#include "album/RunContext.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "platform/AppDir.h"
#include "site/SiteHosts.h"
#include "update/SoftInfo.h"

Application::Application() {
    m_context.UseFiles(DecideProgramFiles());
    m_albumPage = CreateAlbumPage(m_context, m_settings);
}

Application::~Application() = default;

std::unique_ptr<AlbumPageBase> Application::CreateAlbumPage(RunContext& context,
                                                            AppSettings& settings) {
    return std::make_unique<AlbumPage>(context, settings);
}

bool Application::InitInstance() {
    m_appDir = AppDir();
    m_context.softInfo.SetBuiltInAddresses(m_context.hosts.Current().publisher);

    MainWindow window(m_context, m_settings, m_albumPage.get());
    // A host given on the command line is for this run and wins over the settings file.
    ApplySiteFromCommandLine(QCoreApplication::arguments(), m_context.hosts);
    // The publisher's host may come from the settings file, which is read only now.
    m_context.softInfo.SetBuiltInAddresses(m_context.hosts.Current().publisher);
    window.DoModal();
    return false;
}
