#pragma once

#include <string>

// The common start-up of the program: the parts that do not depend on which window the
// program shows. Skinning is left out: the program runs unskinned.
class CBaseAlbumApp {
public:
    CBaseAlbumApp() = default;
    virtual ~CBaseAlbumApp() = default;
    CBaseAlbumApp(const CBaseAlbumApp&) = delete;
    CBaseAlbumApp& operator=(const CBaseAlbumApp&) = delete;

    // false: the program ends once its main window has closed.
    virtual bool InitInstance();

    const std::string& AppDirectory() const { return m_appDir; }

protected:
    std::string m_appDir;
};
