<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AlbumListModel</name>
    <message>
        <source>序号</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>相册名称</source>
        <translation>相册名称</translation>
    </message>
    <message>
        <source>图片数量</source>
        <translation>图片数量</translation>
    </message>
    <message>
        <source>更新日期</source>
        <translation>更新日期</translation>
    </message>
    <message>
        <source>访问权限</source>
        <translation>访问权限</translation>
    </message>
    <message>
        <source>描述信息</source>
        <translation>描述信息</translation>
    </message>
    <message numerus="yes">
        <source>
共%n张</source>
        <translation>
            <numerusform>
共%n张</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AlbumPage</name>
    <message>
        <source>友情提示：如何下载Veyka空间相册图片?</source>
        <translation>友情提示：如何下载Veyka空间相册图片?</translation>
    </message>
    <message>
        <source>  1.输入对方Veyka账号，点击[查看相册]按钮便可预览到相册列表；</source>
        <translation>  1.输入对方Veyka账号，点击[查看相册]按钮便可预览到相册列表；</translation>
    </message>
    <message>
        <source>  2.选择要下载的相册，点击[开始下载]按钮便可下载图片到本地。</source>
        <translation>  2.选择要下载的相册，点击[开始下载]按钮便可下载图片到本地。</translation>
    </message>
    <message>
        <source>获取Veyka账号：点击TA的个人首页，查看浏览器中的地址如%1，则tolen0812就是TA的Veyka账号。</source>
        <translation>获取Veyka账号：点击TA的个人首页，查看浏览器中的地址如%1，则tolen0812就是TA的Veyka账号。</translation>
    </message>
    <message numerus="yes">
        <source>%1 共有 %n 个相册，正在获取预览图……</source>
        <translation>
            <numerusform>%1 共有 %n 个相册，正在获取预览图……</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AlbumPageBase</name>
    <message>
        <source>正在显示第 %1/%2 个相册……</source>
        <translation>正在显示第 %1/%2 个相册……</translation>
    </message>
    <message>
        <source>如果未能获取到相册信息，请检查输入的账号是否有误<byte value="xd"/>
或者通过查看帮助网页获取正确的使用方法</source>
        <translation>如果未能获取到相册信息，请检查输入的账号是否有误<byte value="xd"/>
或者通过查看帮助网页获取正确的使用方法</translation>
    </message>
    <message>
        <source>相册名称</source>
        <translation>相册名称</translation>
    </message>
    <message>
        <source>正在获取相册信息，请稍等……</source>
        <translation>正在获取相册信息，请稍等……</translation>
    </message>
    <message>
        <source>正在显示相册，请稍等……</source>
        <translation>正在显示相册，请稍等……</translation>
    </message>
    <message>
        <source>相册显示完毕，请选择您要想下载的相册进行下载</source>
        <translation>相册显示完毕，请选择您要想下载的相册进行下载</translation>
    </message>
    <message>
        <source>全部标记为下载</source>
        <translation>全部标记为下载</translation>
    </message>
    <message>
        <source>全部反选</source>
        <translation>全部反选</translation>
    </message>
    <message>
        <source>选中部分标记为下载</source>
        <translation>选中部分标记为下载</translation>
    </message>
    <message>
        <source>选中部分反选</source>
        <translation>选中部分反选</translation>
    </message>
    <message>
        <source>Veyka账号(&amp;N)：</source>
        <translation>Veyka账号(&amp;N)：</translation>
    </message>
    <message>
        <source>获取相册(&amp;F)</source>
        <translation>获取相册(&amp;F)</translation>
    </message>
    <message>
        <source>开始下载(&amp;D)</source>
        <translation>开始下载(&amp;D)</translation>
    </message>
    <message>
        <source>全选(&amp;A)</source>
        <translation>全选(&amp;A)</translation>
    </message>
    <message>
        <source>无法连接到相册网站 %1：%2</source>
        <translation>无法连接到相册网站 %1：%2</translation>
    </message>
    <message numerus="yes">
        <source>共检测到 %n 个相册，勾选需要的相册开始下载</source>
        <translation>
            <numerusform>共检测到 %n 个相册，勾选需要的相册开始下载</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BrowserPage</name>
    <message>
        <source>→转到</source>
        <translation>→转到</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>把相册网站、更新检查和官网等所有外部服务指向同一个主机，只用于本次运行。</source>
        <translation>把相册网站、更新检查和官网等所有外部服务指向同一个主机，只用于本次运行。</translation>
    </message>
    <message>
        <source>Veyka相册批量下载器：批量下载Veyka用户的相册。</source>
        <translation>Veyka相册批量下载器：批量下载Veyka用户的相册。</translation>
    </message>
    <message>
        <source>delete PATH：更新后的新版本启动时删除旧版本的程序文件。</source>
        <translation>delete PATH：更新后的新版本启动时删除旧版本的程序文件。</translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>Enter Network Password</source>
        <translation>输入网络密码</translation>
    </message>
    <message>
        <source>The proxy server needs a user name and password.</source>
        <translation>代理服务器需要用户名和密码。</translation>
    </message>
    <message>
        <source>The server needs a user name and password.</source>
        <translation>服务器需要用户名和密码。</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>用户名：</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>File Download</source>
        <translation>文件下载</translation>
    </message>
    <message>
        <source>Estimated time left:</source>
        <translation>估计剩余时间：</translation>
    </message>
    <message>
        <source>Transfer rate:</source>
        <translation>传输速度：</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>FolderPicker</name>
    <message>
        <source>文件夹：

%1

不存在。是否创建该文件夹？</source>
        <translation>文件夹：

%1

不存在。是否创建该文件夹？</translation>
    </message>
    <message>
        <source>The folder:

%1

is invalid. Please reenter.</source>
        <translation>文件夹：

%1

无效，请重新输入。</translation>
    </message>
    <message>
        <source>The folder:

%1

can not be created. Please double check.</source>
        <translation>文件夹：

%1

无法创建，请检查。</translation>
    </message>
    <message>
        <source>浏览文件夹</source>
        <translation>浏览文件夹</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>HistoryDialog</name>
    <message>
        <source>图片下载历史记录</source>
        <translation>图片下载历史记录</translation>
    </message>
    <message>
        <source>编号	图片下载链接	保存文件名	时间<byte value="xd"/>
<byte value="xd"/>
</source>
        <translation>编号	图片下载链接	保存文件名	时间<byte value="xd"/>
<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>没有检索到下载历史记录。<byte value="xd"/>
</source>
        <translation>没有检索到下载历史记录。<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>没有检索到下载历史记录，您可以勾选配置选项：“%1”，让软件记录您的下载历史记录。<byte value="xd"/>
</source>
        <translation>没有检索到下载历史记录，您可以勾选配置选项：“%1”，让软件记录您的下载历史记录。<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>暂停下载</source>
        <translation>暂停下载</translation>
    </message>
    <message>
        <source>继续下载</source>
        <translation>继续下载</translation>
    </message>
    <message>
        <source>停止下载</source>
        <translation>停止下载</translation>
    </message>
    <message>
        <source>我的Veyka</source>
        <translation>我的Veyka</translation>
    </message>
    <message>
        <source>查看下载相册</source>
        <translation>查看下载相册</translation>
    </message>
    <message>
        <source>选项设置</source>
        <translation>选项设置</translation>
    </message>
    <message>
        <source>没有相册可以下载，请先获取出相册并勾选!</source>
        <translation>没有相册可以下载，请先获取出相册并勾选!</translation>
    </message>
    <message>
        <source>已最小化到托盘区域，双击后打开界面!</source>
        <translation>已最小化到托盘区域，双击后打开界面!</translation>
    </message>
    <message>
        <source>正在下载图片，确定要停止下载并退出吗？</source>
        <translation>正在下载图片，确定要停止下载并退出吗？</translation>
    </message>
    <message>
        <source>操作(&amp;O)</source>
        <translation>操作(&amp;O)</translation>
    </message>
    <message>
        <source>开始下载(&amp;S)</source>
        <translation>开始下载(&amp;S)</translation>
    </message>
    <message>
        <source>导出下载地址用迅雷下载(&amp;E)</source>
        <translation>导出下载地址用迅雷下载(&amp;E)</translation>
    </message>
    <message>
        <source>暂停下载(&amp;P)</source>
        <translation>暂停下载(&amp;P)</translation>
    </message>
    <message>
        <source>继续下载(&amp;R)</source>
        <translation>继续下载(&amp;R)</translation>
    </message>
    <message>
        <source>停止下载(&amp;T)</source>
        <translation>停止下载(&amp;T)</translation>
    </message>
    <message>
        <source>打开图片保存目录(&amp;F)</source>
        <translation>打开图片保存目录(&amp;F)</translation>
    </message>
    <message>
        <source>最小化到托盘(&amp;M)</source>
        <translation>最小化到托盘(&amp;M)</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>更新升级(&amp;U)</source>
        <translation>更新升级(&amp;U)</translation>
    </message>
    <message>
        <source>参与推广获取佣金(&amp;G)</source>
        <translation>参与推广获取佣金(&amp;G)</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>使用帮助(&amp;H)</source>
        <translation>使用帮助(&amp;H)</translation>
    </message>
    <message>
        <source>官方论坛（建议反馈）(&amp;B)</source>
        <translation>官方论坛（建议反馈）(&amp;B)</translation>
    </message>
    <message>
        <source>显示主界面(&amp;S)</source>
        <translation>显示主界面(&amp;S)</translation>
    </message>
    <message>
        <source>已下载 %1/%2 张（%3%）</source>
        <translation>已下载 %1/%2 张（%3%）</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>已暂停</translation>
    </message>
    <message>
        <source>v%1 已是最新版本</source>
        <translation>v%1 已是最新版本</translation>
    </message>
    <message>
        <source>未读取设置文件 %1（%2），当前使用默认设置</source>
        <translation>未读取设置文件 %1（%2），当前使用默认设置</translation>
    </message>
</context>
<context>
    <name>NoticeTexts</name>
    <message>
        <source>当前版本是最新版!</source>
        <translation>当前版本是最新版!</translation>
    </message>
    <message>
        <source>无法获取最新版本信息，可能是以下原因导致：
1.网络连接断开；
2.杀软误报，请把本软件添加为信任；
3.防火墙阻止了本软件，请允许本软件访问网络；
</source>
        <translation>无法获取最新版本信息，可能是以下原因导致：
1.网络连接断开；
2.杀软误报，请把本软件添加为信任；
3.防火墙阻止了本软件，请允许本软件访问网络；
</translation>
    </message>
    <message>
        <source>图片保存目录不存在，请在“选项设置”中重新设置</source>
        <translation>图片保存目录不存在，请在“选项设置”中重新设置</translation>
    </message>
    <message>
        <source>请先勾选要下载的相册，然后再进行下载!</source>
        <translation>请先勾选要下载的相册，然后再进行下载!</translation>
    </message>
    <message>
        <source>发现新版本：%1，已打开官网，请手动下载最新版</source>
        <translation>发现新版本：%1，已打开官网，请手动下载最新版</translation>
    </message>
    <message>
        <source>发现新版本：%1，暂不更新</source>
        <translation>发现新版本：%1，暂不更新</translation>
    </message>
    <message>
        <source>更新未完成：无法获取新版本的数字签名，已删除下载的文件。</source>
        <translation>更新未完成：无法获取新版本的数字签名，已删除下载的文件。</translation>
    </message>
    <message>
        <source>更新未完成：新版本的数字签名校验未通过，已删除下载的文件。</source>
        <translation>更新未完成：新版本的数字签名校验未通过，已删除下载的文件。</translation>
    </message>
    <message>
        <source>发现新版本：%1，点击“是”自动进行更新，点击“否”到官网手动下载最新版</source>
        <translation>发现新版本：%1，点击“是”自动进行更新，点击“否”到官网手动下载最新版</translation>
    </message>
    <message>
        <source>下载历史文件已损坏（%1），已移到 %2，并新建了下载历史</source>
        <translation>下载历史文件已损坏（%1），已移到 %2，并新建了下载历史</translation>
    </message>
    <message>
        <source>下载历史未能保存：%1：%2</source>
        <translation>下载历史未能保存：%1：%2</translation>
    </message>
    <message>
        <source>正在检查是否有最新版本……</source>
        <translation>正在检查是否有最新版本……</translation>
    </message>
    <message>
        <source>已取消更新，仍在使用当前版本</source>
        <translation>已取消更新，仍在使用当前版本</translation>
    </message>
    <message>
        <source>新版本下载失败，仍在使用当前版本</source>
        <translation>新版本下载失败，仍在使用当前版本</translation>
    </message>
</context>
<context>
    <name>OptionsPage</name>
    <message>
        <source>选项设置成功，部分选项将在软件下次启动时生效!</source>
        <translation>选项设置成功，部分选项将在软件下次启动时生效!</translation>
    </message>
    <message>
        <source>请输入一个整数。</source>
        <translation>请输入一个整数。</translation>
    </message>
    <message>
        <source>您确定清除下载历史记录吗？</source>
        <translation>您确定清除下载历史记录吗？</translation>
    </message>
    <message>
        <source>延迟大于0秒时逐张下载</source>
        <translation>延迟大于0秒时逐张下载</translation>
    </message>
    <message>
        <source>普通选项设置</source>
        <translation>普通选项设置</translation>
    </message>
    <message>
        <source>高级选项设置</source>
        <translation>高级选项设置</translation>
    </message>
    <message>
        <source>相册预览模式：</source>
        <translation>相册预览模式：</translation>
    </message>
    <message>
        <source>每成功下载一张图片，延迟</source>
        <translation>每成功下载一张图片，延迟</translation>
    </message>
    <message>
        <source>秒后下载下一张。</source>
        <translation>秒后下载下一张。</translation>
    </message>
    <message>
        <source>自动给下载的图片进行编号</source>
        <translation>自动给下载的图片进行编号</translation>
    </message>
    <message>
        <source>查看下载历史</source>
        <translation>查看下载历史</translation>
    </message>
    <message>
        <source>清空下载历史</source>
        <translation>清空下载历史</translation>
    </message>
    <message>
        <source>图片保存目录：</source>
        <translation>图片保存目录：</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>保存配置</translation>
    </message>
    <message>
        <source>下载模式：</source>
        <translation>下载模式：</translation>
    </message>
    <message>
        <source>下载超时时间：</source>
        <translation>下载超时时间：</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>同时下载：</source>
        <translation>同时下载：</translation>
    </message>
    <message>
        <source>张</source>
        <translation>张</translation>
    </message>
    <message>
        <source>缩略图模式</source>
        <translation>缩略图模式</translation>
    </message>
    <message>
        <source>详细列表模式</source>
        <translation>详细列表模式</translation>
    </message>
    <message>
        <source>缓存下载模式(二次下载很迅速)</source>
        <translation>缓存下载模式(二次下载很迅速)</translation>
    </message>
    <message>
        <source>平稳下载模式(可以设置超时时间)</source>
        <translation>平稳下载模式(可以设置超时时间)</translation>
    </message>
    <message>
        <source>请选择你要保存图片的目录</source>
        <translation>请选择你要保存图片的目录</translation>
    </message>
    <message>
        <source>以前下载过的图片不再下载</source>
        <translation>以前下载过的图片不再下载</translation>
    </message>
    <message>
        <source>%1（一般用户不建议开启）</source>
        <translation>%1（一般用户不建议开启）</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>Veyka相册批量下载器</source>
        <translation>Veyka相册批量下载器</translation>
    </message>
</context>
<context>
    <name>RunEndReport</name>
    <message numerus="yes">
        <source>保存 %n 张</source>
        <translation>
            <numerusform>保存 %n 张</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>跳过 %n 张</source>
        <translation>
            <numerusform>跳过 %n 张</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>失败 %n 张</source>
        <translation>
            <numerusform>失败 %n 张</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>未下载 %n 张</source>
        <translation>
            <numerusform>未下载 %n 张</numerusform>
        </translation>
    </message>
    <message>
        <source>，</source>
        <translation>，</translation>
    </message>
    <message>
        <source>服务器返回 %1</source>
        <translation>服务器返回 %1</translation>
    </message>
    <message>
        <source>原因不明</source>
        <translation>原因不明</translation>
    </message>
    <message>
        <source>相册的图片列表有一页无法读取</source>
        <translation>相册的图片列表有一页无法读取</translation>
    </message>
    <message numerus="yes">
        <source>最常见的原因：%1（%n 张）</source>
        <translation>
            <numerusform>最常见的原因：%1（%n 张）</numerusform>
        </translation>
    </message>
    <message>
        <source>图片保存在：
%1</source>
        <translation>图片保存在：
%1</translation>
    </message>
    <message>
        <source>[%1] 第 %2 页：%3</source>
        <translation>[%1] 第 %2 页：%3</translation>
    </message>
    <message numerus="yes">
        <source>无法读取，%n 张图片不在列表中</source>
        <translation>
            <numerusform>无法读取，%n 张图片不在列表中</numerusform>
        </translation>
    </message>
    <message>
        <source>[%1] %2：%3</source>
        <translation>[%1] %2：%3</translation>
    </message>
    <message>
        <source>相册下载已停止。</source>
        <translation>相册下载已停止。</translation>
    </message>
    <message>
        <source>所选的相册中没有图片。</source>
        <translation>所选的相册中没有图片。</translation>
    </message>
    <message numerus="yes">
        <source>没有保存任何图片：%n 张图片全部下载失败。</source>
        <translation>
            <numerusform>没有保存任何图片：%n 张图片全部下载失败。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>这些相册的 %n 张图片之前都已下载过，没有需要下载的图片。</source>
        <translation>
            <numerusform>这些相册的 %n 张图片之前都已下载过，没有需要下载的图片。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>相册下载完毕，但有 %n 张图片下载失败。</source>
        <translation>
            <numerusform>相册下载完毕，但有 %n 张图片下载失败。</numerusform>
        </translation>
    </message>
    <message>
        <source>相册下载完毕，图片保存在：
%1</source>
        <translation>相册下载完毕，图片保存在：
%1</translation>
    </message>
    <message>
        <source>重试失败的图片</source>
        <translation>重试失败的图片</translation>
    </message>
    <message>
        <source>相册下载已停止：%1</source>
        <translation>相册下载已停止：%1</translation>
    </message>
    <message>
        <source>相册下载完毕：%1</source>
        <translation>相册下载完毕：%1</translation>
    </message>
    <message numerus="yes">
        <source>……另有 %n 项</source>
        <translation>
            <numerusform>……另有 %n 项</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RunProgressPane</name>
    <message>
        <source>  已暂停</source>
        <translation>  已暂停</translation>
    </message>
</context>
<context>
    <name>TransferTexts</name>
    <message>
        <source>Connected to %1</source>
        <translation>已连接到 %1</translation>
    </message>
    <message>
        <source>Resolving name: %1</source>
        <translation>正在解析名称：%1</translation>
    </message>
    <message>
        <source>Resolved name to %1</source>
        <translation>名称已解析为 %1</translation>
    </message>
    <message>
        <source>Connecting to %1</source>
        <translation>正在连接 %1</translation>
    </message>
    <message>
        <source>Redirecting to %1</source>
        <translation>正在重定向到 %1</translation>
    </message>
    <message>
        <source>Getting file information</source>
        <translation>正在获取文件信息</translation>
    </message>
    <message>
        <source>An error occurred while attempting to download the file, Error:%1</source>
        <translation>尝试下载文件时出错，错误：%1</translation>
    </message>
    <message>
        <source>An error occurred connecting to the server, Error:%1</source>
        <translation>连接服务器时出错，错误：%1</translation>
    </message>
    <message>
        <source>Failed to receive a valid response from the server</source>
        <translation>未能从服务器收到有效的应答</translation>
    </message>
    <message>
        <source>Failed to receive a valid HTTP response from the server</source>
        <translation>未能从服务器收到有效的 HTTP 应答</translation>
    </message>
    <message>
        <source>An error occurred while downloading the file, Error:%1</source>
        <translation>下载文件时出错，错误：%1</translation>
    </message>
    <message>
        <source>Retrieving the file</source>
        <translation>正在获取文件</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 sec</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>%1 min %2 sec</source>
        <translation>%1 分 %2 秒</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 分</translation>
    </message>
    <message>
        <source>%1 KB/Sec</source>
        <translation>%1 KB/秒</translation>
    </message>
    <message>
        <source>%1% of %2 Completed</source>
        <translation>%2 已完成 %1%</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message>
        <source>%1 (%2 copied)</source>
        <translation>%1（已复制 %2）</translation>
    </message>
    <message>
        <source>%1 from %2</source>
        <translation>%1 来自 %2</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; already exists.
Do you want to replace it?</source>
        <translation>文件“%1”已存在。
是否替换？</translation>
    </message>
    <message>
        <source>An error occured while opening the file to be downloaded, Error:%1</source>
        <translation>打开要下载的文件时出错，错误：%1</translation>
    </message>
    <message>
        <source>Aborting transfer</source>
        <translation>正在中止传输</translation>
    </message>
    <message numerus="yes">
        <source>%n Bytes</source>
        <translation>
            <numerusform>%n 字节</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Bytes/Sec</source>
        <translation>
            <numerusform>%n 字节/秒</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WindowRunWords</name>
    <message>
        <source>正在下载[%1]：(%2/%3) %4 ……</source>
        <translation>正在下载[%1]：(%2/%3) %4 ……</translation>
    </message>
    <message>
        <source>该图片之前已经下载过此处不再下载，您也可以设置配置选项不过滤重复下载的图片</source>
        <translation>该图片之前已经下载过此处不再下载，您也可以设置配置选项不过滤重复下载的图片</translation>
    </message>
    <message>
        <source>该图片下载超时，正在尝试为您下载小图片</source>
        <translation>该图片下载超时，正在尝试为您下载小图片</translation>
    </message>
    <message>
        <source>读取图片失败了，请先看看其他照片吧</source>
        <translation>读取图片失败了，请先看看其他照片吧</translation>
    </message>
    <message>
        <source>下载地址导出完毕，详见文件：%1</source>
        <translation>下载地址导出完毕，详见文件：%1</translation>
    </message>
    <message>
        <source>下载历史正被其他程序占用，正在等待写入……</source>
        <translation>下载历史正被其他程序占用，正在等待写入……</translation>
    </message>
    <message>
        <source>该图片下载失败（%1），正在尝试为您下载小图片</source>
        <translation>该图片下载失败（%1），正在尝试为您下载小图片</translation>
    </message>
</context>
</TS>
