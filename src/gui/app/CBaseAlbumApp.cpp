/*
 * Start-up stores the program's directory and gives theSoftInfo the current publisher host as its
 * built-in address.
 */
#include "app/CBaseAlbumApp.h"

#include "platform/AppDir.h"
#include "site/SiteHosts.h"
#include "update/SoftInfo.h"

bool CBaseAlbumApp::InitInstance() {
    m_appDir = AppDir();
    theSoftInfo.SetBuiltInAddresses(CurrentHosts().publisher);
    return false;
}
