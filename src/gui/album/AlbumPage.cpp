#include "album/AlbumPage.h"

#include <QString>

#include "album/RunContext.h"
#include "app/AnsiText.h"
#include "persistence/AppSettings.h"
#include "platform/Services.h"
#include "site/SiteHosts.h"

AlbumPage::AlbumPage(RunContext& context, AppSettings& settings, QWidget* parent)
    : AlbumPageBase(context, settings, parent) {}

bool AlbumPage::OnInitDialog() {
    if (!AlbumPageBase::OnInitDialog()) return false;
    SetDefaultAccount();
    // Each text replaces the one before; the page is set up before the main window has
    // its status bar, so at start-up they reach no window.
    Status(tr("友情提示：如何下载Veyka空间相册图片?"));
    Status(tr("  1.输入对方Veyka账号，点击[查看相册]按钮便可预览到相册列表；"));
    Status(tr("  2.选择要下载的相册，点击[开始下载]按钮便可下载图片到本地。"));
    const QString sample = QStringLiteral("http://") + FromAnsi(m_context.hosts.AlbumSite()) +
                           QStringLiteral("/") + QString::fromLatin1(kDefaultAccount);
    Status(tr("获取Veyka账号：点击TA的个人首页，查看浏览器中的地址如%"
              "1，则tolen0812就是TA的Veyka账号。")
               .arg(sample));
    return true;
}

void AlbumPage::SetDefaultAccount() {
    m_account = kDefaultAccount;
    UpdateData(false);
}
