#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/InterfaceLanguage.h"
#include "controls/DialogUnits.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

bool RunningAsRoot() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
    SetApplicationIdentity();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // --help and --version are answered without a window, so they work without a display.
    if (const StartAction action = ReadStartAction(arguments); action != StartAction::Run) {
        QCoreApplication core(argc, argv);
        InstallTranslations();
        std::fputs(StartActionText(action).toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Before the web engine reads its environment.
    if (const QString why = TurnOffWebSandboxForRoot(RunningAsRoot()); !why.isEmpty())
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());

    // The embedded browser pages share their GL contexts with the windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    {
        QApplication qapp(argc, argv);
        QApplication::setFont(DialogFont());
        // The embedded browser takes its language (menus, error pages) from the default
        // locale, which the interface's language decides; so do the program's texts.
        QLocale::setDefault(InterfaceLocale());
        InstallTranslations();
        // The main window may be hidden to the tray while a message box comes and goes;
        // only the main window's closing ends the program.
        QApplication::setQuitOnLastWindowClosed(false);
        Application app;
        app.InitInstance();
        // The main window has closed and saved the settings. Workers still running (a
        // fetch, a download, a version check, a clean-up) are not waited for; ending here,
        // before the application object and its album page are destroyed, keeps a worker
        // from running into a page or a record that is being torn down.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}
