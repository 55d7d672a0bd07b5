#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "album/RunContext.h"
#include "persistence/AppSettings.h"

// The album page of the process and its template number, published at start-up and read
// by the main window for its tab and its menu commands. The page offers the slots
// OnStartDownload() and OnExportAddresses() and its "开始下载" button as control 1004.
extern QWidget* theAlbumPage;
extern unsigned theAlbumPageTemplate;

// The one application object: it makes the window program's run context and settings
// record, owns the album page for the whole process and runs the main window, handing
// the context and the settings to every window that needs them. Skinning is left out: the
// program runs unskinned.
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the main window until it closes. false: the program ends then.
    bool InitInstance();

    const std::string& AppDirectory() const { return m_appDir; }
    QWidget* AlbumPageWidget() const { return m_albumPage.get(); }

    // The page the album tab shows.
    static std::unique_ptr<QWidget> CreateAlbumPage(RunContext& context, AppSettings& settings);

private:
    // Both are made once with new and deliberately never deleted: the process ends without
    // waiting for the workers the window started (a fetch, a download, a version check),
    // which use them to their last step.
    RunContext& m_context;
    AppSettings& m_settings;
    std::string m_appDir;
    std::unique_ptr<QWidget> m_albumPage;
};
