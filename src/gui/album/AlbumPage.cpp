#include "album/AlbumPage.h"

#include <QString>

#include "app/AnsiText.h"
#include "app/Application.h"
#include "persistence/AppSettings.h"
#include "platform/Services.h"
#include "site/SiteClient.h"
#include "site/SiteHosts.h"

AlbumPage::AlbumPage(QWidget* parent) : AlbumPageBase(parent) {}

bool AlbumPage::OnInitDialog() {
    if (!AlbumPageBase::OnInitDialog()) return false;
    SetDefaultAccount();
    // Each text replaces the one before; the page is set up before the main window has
    // its status bar, so at start-up they reach no window.
    TheRunContext().services.SetStatusText(ToAnsi(tr("友情提示：如何下载Veyka空间相册图片?")), 2);
    TheRunContext().services.SetStatusText(
        ToAnsi(tr("  1.输入对方Veyka账号，点击[查看相册]按钮便可预览到相册列表；")), 2);
    TheRunContext().services.SetStatusText(
        ToAnsi(tr("  2.选择要下载的相册，点击[开始下载]按钮便可下载图片到本地。")), 2);
    const QString sample = QStringLiteral("http://") + FromAnsi(TheRunContext().hosts.AlbumSite()) +
                           QStringLiteral("/") + QString::fromLatin1(kDefaultAccount);
    TheRunContext().services.SetStatusText(
        ToAnsi(tr("获取Veyka账号：点击TA的个人首页，查看浏览器中的地址如%"
                  "1，则tolen0812就是TA的Veyka账号。")
                   .arg(sample)),
        2);
    return true;
}

void AlbumPage::SetDefaultAccount() {
    m_account = kDefaultAccount;
    UpdateData(false);
}

void AlbumPage::FetchCatalog() {
    const std::string account = m_account;
    ::FetchCatalog(
        TheRunContext().hosts, m_account, theAlbumCatalog, DownloadEngine::JobsFor(theSettings),
        [account](size_t albums) {
            TheRunContext().services.SetStatusText(
                ToAnsi(
                    tr("%1 共有 %2 个相册，正在获取预览图……").arg(FromAnsi(account)).arg(albums)),
                2);
        });
}

void AlbumPage::OnFetchStart() { UpdateData(true); }

void AlbumPage::OnFetchDone() {
    if (theAlbumCatalog.empty())
        TheRunContext().services.SetStatusText(ToAnsi(EmptyCatalogText()), 2);
}
