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

// The window program's one run context: the pause and stop of its runs and the rest of
// what the core's runs share, made with the program and living as long as it.
RunContext& TheRunContext();

// The window program's settings record, read when the main window opens.
extern AppSettings theSettings;

// The one application object: it owns the album page for the whole process and runs the
// main window. Skinning is left out: the program runs unskinned.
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
    static std::unique_ptr<QWidget> CreateAlbumPage();

private:
    std::string m_appDir;
    std::unique_ptr<QWidget> m_albumPage;
};
