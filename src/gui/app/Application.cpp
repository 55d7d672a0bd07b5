/*
 * Names the program to Qt and the desktop, and ties the run context, settings and album page to
 * the main window. The constructor prepares the context and the page; InitInstance then builds the
 * window, applies the command line and blocks in DoModal until the window closes. The steps
 * between construction and DoModal depend on their order, because later sources of the host
 * override earlier ones.
 */
#include "app/Application.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "album/AlbumPage.h"
#include "album/RunContext.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "platform/AppDir.h"
#include "site/SiteHosts.h"
#include "update/SoftInfo.h"

QString DesktopFileName() { return QStringLiteral(VEYKA_APP_ID); }

void SetApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("VeykaAlbum"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEYKA_APP_VERSION));
    QGuiApplication::setDesktopFileName(DesktopFileName());
}

QString TurnOffWebSandboxForRoot(bool root) {
    static const char kVariable[] = "QTWEBENGINE_DISABLE_SANDBOX";
    if (!root || qEnvironmentVariableIsSet(kVariable)) return {};
    qputenv(kVariable, "1");
    return QStringLiteral(
        "VeykaAlbum: running as root, where the web engine cannot start with its sandbox: "
        "the sandbox is turned off for this run (QTWEBENGINE_DISABLE_SANDBOX=1)");
}

Application::Application() {
    // The files are settled before the page is created, as the page is handed this same context.
    m_context.UseFiles(DecideProgramFiles());
    m_albumPage = CreateAlbumPage(m_context, m_settings);
}

// Defined here, where AlbumPageBase is a complete type, as deleting it through the unique_ptr
// requires; the header only declares it.
Application::~Application() = default;

std::unique_ptr<AlbumPageBase> Application::CreateAlbumPage(RunContext& context,
                                                            AppSettings& settings) {
    return std::make_unique<AlbumPage>(context, settings);
}

bool Application::InitInstance() {
    m_appDir = AppDir();
    // Gives the window's constructor a publisher address to start with; it is set again below,
    // once the host is final.
    m_context.softInfo.SetBuiltInAddresses(m_context.hosts.Current().publisher);

    MainWindow window(m_context, m_settings, m_albumPage.get());
    // A host given on the command line is for this run and wins over the settings file.
    ApplySiteFromCommandLine(QCoreApplication::arguments(), m_context.hosts);
    // The publisher's host may come from the settings file, which is read only now.
    m_context.softInfo.SetBuiltInAddresses(m_context.hosts.Current().publisher);
    window.DoModal();
    return false;
}
