#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "album/RunContext.h"
#include "persistence/AppSettings.h"

class AlbumPageBase;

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
