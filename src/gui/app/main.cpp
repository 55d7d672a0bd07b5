#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/InterfaceLanguage.h"
#include "controls/DialogUnits.h"

int main(int argc, char* argv[]) {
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
