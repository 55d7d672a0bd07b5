#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "album/RunContext.h"
#include "persistence/AppSettings.h"

class AlbumPageBase;

// The name of the program's desktop entry without ".desktop": the install step puts the
// entry under this name, and the window gives it to the desktop, which on Wayland matches
// the window with its menu entry (and icon) by it.
QString DesktopFileName();

// The names the program shows the desktop and its options: application name, version and
// desktop file name. Needs no application object.
void SetApplicationIdentity();

// The web engine will not start as root with its sandbox on, and a fresh machine is often
// used as root. For `root`, unless QTWEBENGINE_DISABLE_SANDBOX is already set (whatever its
// value: the user decided), sets it to 1 and returns the one line that tells why on
// standard error; otherwise changes nothing and returns an empty text. It must run before
// the web engine starts.
QString TurnOffWebSandboxForRoot(bool root);

// The one application object: it owns the window program's run context, its settings
// record and the album page, and runs the main window, handing the context, the settings
// and the page to every window that needs them. Every worker is joined before the object
// goes, so nothing outlives what it uses. Skinning is left out: the program runs
// unskinned.
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the main window until it closes. false: the program ends then.
    bool InitInstance();

    const std::string& AppDirectory() const { return m_appDir; }
    AlbumPageBase* AlbumPageWidget() const { return m_albumPage.get(); }

    // The page the album tab shows.
    static std::unique_ptr<AlbumPageBase> CreateAlbumPage(RunContext& context,
                                                          AppSettings& settings);

private:
    // In this order: the page, which joins its worker when it goes, goes before the
    // context and the settings that the worker uses.
    RunContext m_context;
    AppSettings m_settings;
    std::string m_appDir;
    std::unique_ptr<AlbumPageBase> m_albumPage;
};
