<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AlbumListModel</name>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>相册名称</source>
        <translation>Album name</translation>
    </message>
    <message>
        <source>图片数量</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>更新日期</source>
        <translation>Updated</translation>
    </message>
    <message>
        <source>访问权限</source>
        <translation>Access</translation>
    </message>
    <message>
        <source>描述信息</source>
        <translation>Description</translation>
    </message>
    <message numerus="yes">
        <source>
共%n张</source>
        <translation>
            <numerusform>
%n picture</numerusform>
            <numerusform>
%n pictures</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AlbumPage</name>
    <message>
        <source>友情提示：如何下载Veyka空间相册图片?</source>
        <translation>Tip: how do I download the pictures of Veyka albums?</translation>
    </message>
    <message>
        <source>  1.输入对方Veyka账号，点击[查看相册]按钮便可预览到相册列表；</source>
        <translation>  1. Enter the Veyka account and click [View albums] to see the list of its albums;</translation>
    </message>
    <message>
        <source>  2.选择要下载的相册，点击[开始下载]按钮便可下载图片到本地。</source>
        <translation>  2. Choose the albums to download and click [Start download] to save their pictures here.</translation>
    </message>
    <message>
        <source>获取Veyka账号：点击TA的个人首页，查看浏览器中的地址如%1，则tolen0812就是TA的Veyka账号。</source>
        <translation>Finding a Veyka account: open the person&apos;s home page; if the browser shows the address %1, then tolen0812 is the Veyka account.</translation>
    </message>
    <message numerus="yes">
        <source>%1 共有 %n 个相册，正在获取预览图……</source>
        <translation>
            <numerusform>%1 has %n album; fetching its preview...</numerusform>
            <numerusform>%1 has %n albums; fetching their previews...</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AlbumPageBase</name>
    <message>
        <source>正在显示第 %1/%2 个相册……</source>
        <translation>Showing album %1/%2…</translation>
    </message>
    <message>
        <source>如果未能获取到相册信息，请检查输入的账号是否有误<byte value="xd"/>
或者通过查看帮助网页获取正确的使用方法</source>
        <translation>No album information could be fetched: check that the account is right,<byte value="xd"/>
or see the help page for how to use the program</translation>
    </message>
    <message>
        <source>相册名称</source>
        <translation>Album name</translation>
    </message>
    <message>
        <source>正在获取相册信息，请稍等……</source>
        <translation>Fetching the albums, please wait…</translation>
    </message>
    <message>
        <source>正在显示相册，请稍等……</source>
        <translation>Showing the albums, please wait…</translation>
    </message>
    <message>
        <source>相册显示完毕，请选择您要想下载的相册进行下载</source>
        <translation>All albums are shown: tick the albums you want to download</translation>
    </message>
    <message>
        <source>全部标记为下载</source>
        <translation>Tick all</translation>
    </message>
    <message>
        <source>全部反选</source>
        <translation>Invert all</translation>
    </message>
    <message>
        <source>选中部分标记为下载</source>
        <translation>Tick selected</translation>
    </message>
    <message>
        <source>选中部分反选</source>
        <translation>Invert selected</translation>
    </message>
    <message>
        <source>Veyka账号(&amp;N)：</source>
        <translation>Veyka ac&amp;count:</translation>
    </message>
    <message>
        <source>获取相册(&amp;F)</source>
        <translation>&amp;Get albums</translation>
    </message>
    <message>
        <source>开始下载(&amp;D)</source>
        <translation>&amp;Download</translation>
    </message>
    <message>
        <source>全选(&amp;A)</source>
        <translation>A&amp;ll</translation>
    </message>
    <message>
        <source>无法连接到相册网站 %1：%2</source>
        <translation>Could not reach the album site %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>共检测到 %n 个相册，勾选需要的相册开始下载</source>
        <translation>
            <numerusform>%n album found: tick it and start the download</numerusform>
            <numerusform>%n albums found: tick the ones you want and start the download</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BrowserPage</name>
    <message>
        <source>→转到</source>
        <translation>→Go</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>把相册网站、更新检查和官网等所有外部服务指向同一个主机，只用于本次运行。</source>
        <translation>Point every outside service (album site, update check, publisher pages) at one host, for this run only.</translation>
    </message>
    <message>
        <source>Veyka相册批量下载器：批量下载Veyka用户的相册。</source>
        <translation>Veyka Album Downloader: downloads the photo albums of a Veyka account in bulk.</translation>
    </message>
    <message>
        <source>delete PATH：更新后的新版本启动时删除旧版本的程序文件。</source>
        <translation>delete PATH: deletes the old program file; the updated program is started with it.</translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>Enter Network Password</source>
        <translation>Enter Network Password</translation>
    </message>
    <message>
        <source>The proxy server needs a user name and password.</source>
        <translation>The proxy server needs a user name and password.</translation>
    </message>
    <message>
        <source>The server needs a user name and password.</source>
        <translation>The server needs a user name and password.</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>File Download</source>
        <translation>File Download</translation>
    </message>
    <message>
        <source>Estimated time left:</source>
        <translation>Estimated time left:</translation>
    </message>
    <message>
        <source>Transfer rate:</source>
        <translation>Transfer rate:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FolderPicker</name>
    <message>
        <source>文件夹：

%1

不存在。是否创建该文件夹？</source>
        <translation>The folder:

%1

does not exist. Do you want to create it?</translation>
    </message>
    <message>
        <source>The folder:

%1

is invalid. Please reenter.</source>
        <translation>The folder:

%1

is invalid. Please reenter.</translation>
    </message>
    <message>
        <source>The folder:

%1

can not be created. Please double check.</source>
        <translation>The folder:

%1

can not be created. Please double check.</translation>
    </message>
    <message>
        <source>浏览文件夹</source>
        <translation>Browse for Folder</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>HistoryDialog</name>
    <message>
        <source>图片下载历史记录</source>
        <translation>Picture download history</translation>
    </message>
    <message>
        <source>编号	图片下载链接	保存文件名	时间<byte value="xd"/>
<byte value="xd"/>
</source>
        <translation>No.	Picture address	Saved as	Time<byte value="xd"/>
<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>没有检索到下载历史记录。<byte value="xd"/>
</source>
        <translation>No download history was found.<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>没有检索到下载历史记录，您可以勾选配置选项：“%1”，让软件记录您的下载历史记录。<byte value="xd"/>
</source>
        <translation>No download history was found. Tick the option &quot;%1&quot; to have the program keep a history of your downloads.<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>暂停下载</source>
        <translation>Pause download</translation>
    </message>
    <message>
        <source>继续下载</source>
        <translation>Resume download</translation>
    </message>
    <message>
        <source>停止下载</source>
        <translation>Stop download</translation>
    </message>
    <message>
        <source>我的Veyka</source>
        <translation>My Veyka</translation>
    </message>
    <message>
        <source>查看下载相册</source>
        <translation>Download albums</translation>
    </message>
    <message>
        <source>选项设置</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>没有相册可以下载，请先获取出相册并勾选!</source>
        <translation>There is no album to download: get the albums and tick them first!</translation>
    </message>
    <message>
        <source>已最小化到托盘区域，双击后打开界面!</source>
        <translation>Minimized to the tray: double-click the icon to open the window!</translation>
    </message>
    <message>
        <source>正在下载图片，确定要停止下载并退出吗？</source>
        <translation>Pictures are being downloaded. Stop the download and quit?</translation>
    </message>
    <message>
        <source>操作(&amp;O)</source>
        <translation>Acti&amp;ons</translation>
    </message>
    <message>
        <source>开始下载(&amp;S)</source>
        <translation>&amp;Start download</translation>
    </message>
    <message>
        <source>导出下载地址用迅雷下载(&amp;E)</source>
        <translation>&amp;Export the addresses for a download manager</translation>
    </message>
    <message>
        <source>暂停下载(&amp;P)</source>
        <translation>&amp;Pause download</translation>
    </message>
    <message>
        <source>继续下载(&amp;R)</source>
        <translation>&amp;Resume download</translation>
    </message>
    <message>
        <source>停止下载(&amp;T)</source>
        <translation>S&amp;top download</translation>
    </message>
    <message>
        <source>打开图片保存目录(&amp;F)</source>
        <translation>Open the save &amp;folder</translation>
    </message>
    <message>
        <source>最小化到托盘(&amp;M)</source>
        <translation>&amp;Minimize to tray</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>更新升级(&amp;U)</source>
        <translation>&amp;Update</translation>
    </message>
    <message>
        <source>参与推广获取佣金(&amp;G)</source>
        <translation>&amp;Promote and earn</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>使用帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>官方论坛（建议反馈）(&amp;B)</source>
        <translation>&amp;Forum (feedback)</translation>
    </message>
    <message>
        <source>显示主界面(&amp;S)</source>
        <translation>&amp;Show the window</translation>
    </message>
    <message>
        <source>已下载 %1/%2 张（%3%）</source>
        <translation>%1/%2 pictures downloaded (%3%)</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>v%1 已是最新版本</source>
        <translation>v%1 is up to date</translation>
    </message>
    <message>
        <source>未读取设置文件 %1（%2），当前使用默认设置</source>
        <translation>The settings file %1 was not read (%2); the defaults are in use</translation>
    </message>
</context>
<context>
    <name>NoticeTexts</name>
    <message>
        <source>当前版本是最新版!</source>
        <translation>This is the latest version!</translation>
    </message>
    <message>
        <source>无法获取最新版本信息，可能是以下原因导致：
1.网络连接断开；
2.杀软误报，请把本软件添加为信任；
3.防火墙阻止了本软件，请允许本软件访问网络；
</source>
        <translation>The latest version information could not be fetched. Possible causes:
1. The network is disconnected;
2. Antivirus software blocks the program: add it to the trusted programs;
3. A firewall blocks the program: allow it to access the network;
</translation>
    </message>
    <message>
        <source>图片保存目录不存在，请在“选项设置”中重新设置</source>
        <translation>The save folder does not exist; set it again under &quot;Options&quot;</translation>
    </message>
    <message>
        <source>请先勾选要下载的相册，然后再进行下载!</source>
        <translation>Tick the albums to download first, then start the download!</translation>
    </message>
    <message>
        <source>发现新版本：%1，已打开官网，请手动下载最新版</source>
        <translation>New version %1 found: the website is open, please download the new version there</translation>
    </message>
    <message>
        <source>发现新版本：%1，暂不更新</source>
        <translation>New version %1 found: not updated for now</translation>
    </message>
    <message>
        <source>更新未完成：无法获取新版本的数字签名，已删除下载的文件。</source>
        <translation>Update not completed: the signature of the new version could not be fetched; the downloaded file was deleted.</translation>
    </message>
    <message>
        <source>更新未完成：新版本的数字签名校验未通过，已删除下载的文件。</source>
        <translation>Update not completed: the signature of the new version does not verify; the downloaded file was deleted.</translation>
    </message>
    <message>
        <source>发现新版本：%1，点击“是”自动进行更新，点击“否”到官网手动下载最新版</source>
        <translation>New version %1 found. Click &quot;Yes&quot; to update automatically, or &quot;No&quot; to download it from the website</translation>
    </message>
    <message>
        <source>下载历史文件已损坏（%1），已移到 %2，并新建了下载历史</source>
        <translation>The download history was damaged (%1): it was moved to %2 and a new history was made</translation>
    </message>
    <message>
        <source>下载历史未能保存：%1：%2</source>
        <translation>The download history was not saved: %1: %2</translation>
    </message>
    <message>
        <source>正在检查是否有最新版本……</source>
        <translation>Checking for a new version…</translation>
    </message>
    <message>
        <source>已取消更新，仍在使用当前版本</source>
        <translation>Update cancelled; this version stays in use</translation>
    </message>
    <message>
        <source>新版本下载失败，仍在使用当前版本</source>
        <translation>The new version could not be downloaded; this version stays in use</translation>
    </message>
</context>
<context>
    <name>OptionsPage</name>
    <message>
        <source>选项设置成功，部分选项将在软件下次启动时生效!</source>
        <translation>Options saved; some of them take effect the next time the program starts!</translation>
    </message>
    <message>
        <source>请输入一个整数。</source>
        <translation>Please enter an integer.</translation>
    </message>
    <message>
        <source>您确定清除下载历史记录吗？</source>
        <translation>Do you really want to clear the download history?</translation>
    </message>
    <message>
        <source>延迟大于0秒时逐张下载</source>
        <translation>Delay: one at a time</translation>
    </message>
    <message>
        <source>普通选项设置</source>
        <translation>General options</translation>
    </message>
    <message>
        <source>高级选项设置</source>
        <translation>Advanced options</translation>
    </message>
    <message>
        <source>相册预览模式：</source>
        <translation>Album view:</translation>
    </message>
    <message>
        <source>每成功下载一张图片，延迟</source>
        <translation>After each picture, wait</translation>
    </message>
    <message>
        <source>秒后下载下一张。</source>
        <translation>seconds.</translation>
    </message>
    <message>
        <source>自动给下载的图片进行编号</source>
        <translation>Number the pictures</translation>
    </message>
    <message>
        <source>查看下载历史</source>
        <translation>View history</translation>
    </message>
    <message>
        <source>清空下载历史</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <source>图片保存目录：</source>
        <translation>Save folder:</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>下载模式：</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>下载超时时间：</source>
        <translation>Time-out:</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>同时下载：</source>
        <translation>At once:</translation>
    </message>
    <message>
        <source>张</source>
        <translation>pics</translation>
    </message>
    <message>
        <source>缩略图模式</source>
        <translation>Thumbnails</translation>
    </message>
    <message>
        <source>详细列表模式</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>缓存下载模式(二次下载很迅速)</source>
        <translation>Cached (fast the second time)</translation>
    </message>
    <message>
        <source>平稳下载模式(可以设置超时时间)</source>
        <translation>Steady (time-out can be set)</translation>
    </message>
    <message>
        <source>请选择你要保存图片的目录</source>
        <translation>Choose the folder to save the pictures in</translation>
    </message>
    <message>
        <source>以前下载过的图片不再下载</source>
        <translation>Skip earlier downloads</translation>
    </message>
    <message>
        <source>%1（一般用户不建议开启）</source>
        <translation>%1 (not for most users)</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>Veyka相册批量下载器</source>
        <translation>Veyka Album Downloader</translation>
    </message>
</context>
<context>
    <name>RunEndReport</name>
    <message numerus="yes">
        <source>保存 %n 张</source>
        <translation>
            <numerusform>%n picture saved</numerusform>
            <numerusform>%n pictures saved</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>跳过 %n 张</source>
        <translation>
            <numerusform>%n skipped</numerusform>
            <numerusform>%n skipped</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>失败 %n 张</source>
        <translation>
            <numerusform>%n failed</numerusform>
            <numerusform>%n failed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>未下载 %n 张</source>
        <translation>
            <numerusform>%n not downloaded</numerusform>
            <numerusform>%n not downloaded</numerusform>
        </translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>服务器返回 %1</source>
        <translation>the server answered %1</translation>
    </message>
    <message>
        <source>原因不明</source>
        <translation>reason unknown</translation>
    </message>
    <message>
        <source>相册的图片列表有一页无法读取</source>
        <translation>a page of the album&apos;s picture list could not be read</translation>
    </message>
    <message numerus="yes">
        <source>最常见的原因：%1（%n 张）</source>
        <translation>
            <numerusform>Most common reason: %1 (%n picture)</numerusform>
            <numerusform>Most common reason: %1 (%n pictures)</numerusform>
        </translation>
    </message>
    <message>
        <source>图片保存在：
%1</source>
        <translation>The pictures are in:
%1</translation>
    </message>
    <message>
        <source>[%1] 第 %2 页：%3</source>
        <translation>[%1] page %2: %3</translation>
    </message>
    <message numerus="yes">
        <source>无法读取，%n 张图片不在列表中</source>
        <translation>
            <numerusform>could not be read; %n picture is missing from the list</numerusform>
            <numerusform>could not be read; %n pictures are missing from the list</numerusform>
        </translation>
    </message>
    <message>
        <source>[%1] %2：%3</source>
        <translation>[%1] %2: %3</translation>
    </message>
    <message>
        <source>相册下载已停止。</source>
        <translation>The download was stopped.</translation>
    </message>
    <message>
        <source>所选的相册中没有图片。</source>
        <translation>The chosen albums hold no pictures.</translation>
    </message>
    <message numerus="yes">
        <source>没有保存任何图片：%n 张图片全部下载失败。</source>
        <translation>
            <numerusform>Nothing was saved: the %n picture failed.</numerusform>
            <numerusform>Nothing was saved: all %n pictures failed.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>这些相册的 %n 张图片之前都已下载过，没有需要下载的图片。</source>
        <translation>
            <numerusform>The %n picture of these albums was downloaded before; there was nothing to download.</numerusform>
            <numerusform>All %n pictures of these albums were downloaded before; there was nothing to download.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>相册下载完毕，但有 %n 张图片下载失败。</source>
        <translation>
            <numerusform>The albums are downloaded, but %n picture failed.</numerusform>
            <numerusform>The albums are downloaded, but %n pictures failed.</numerusform>
        </translation>
    </message>
    <message>
        <source>相册下载完毕，图片保存在：
%1</source>
        <translation>The albums are downloaded; the pictures are in:
%1</translation>
    </message>
    <message>
        <source>重试失败的图片</source>
        <translation>Retry the failed pictures</translation>
    </message>
    <message>
        <source>相册下载已停止：%1</source>
        <translation>The download was stopped: %1</translation>
    </message>
    <message>
        <source>相册下载完毕：%1</source>
        <translation>The albums are downloaded: %1</translation>
    </message>
    <message numerus="yes">
        <source>……另有 %n 项</source>
        <translation>
            <numerusform>... and %n more</numerusform>
            <numerusform>... and %n more</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RunProgressPane</name>
    <message>
        <source>  已暂停</source>
        <translation>  paused</translation>
    </message>
</context>
<context>
    <name>TransferTexts</name>
    <message>
        <source>Connected to %1</source>
        <translation>Connected to %1</translation>
    </message>
    <message>
        <source>Resolving name: %1</source>
        <translation>Resolving name: %1</translation>
    </message>
    <message>
        <source>Resolved name to %1</source>
        <translation>Resolved name to %1</translation>
    </message>
    <message>
        <source>Connecting to %1</source>
        <translation>Connecting to %1</translation>
    </message>
    <message>
        <source>Redirecting to %1</source>
        <translation>Redirecting to %1</translation>
    </message>
    <message>
        <source>Getting file information</source>
        <translation>Getting file information</translation>
    </message>
    <message>
        <source>An error occurred while attempting to download the file, Error:%1</source>
        <translation>An error occurred while attempting to download the file, Error:%1</translation>
    </message>
    <message>
        <source>An error occurred connecting to the server, Error:%1</source>
        <translation>An error occurred connecting to the server, Error:%1</translation>
    </message>
    <message>
        <source>Failed to receive a valid response from the server</source>
        <translation>Failed to receive a valid response from the server</translation>
    </message>
    <message>
        <source>Failed to receive a valid HTTP response from the server</source>
        <translation>Failed to receive a valid HTTP response from the server</translation>
    </message>
    <message>
        <source>An error occurred while downloading the file, Error:%1</source>
        <translation>An error occurred while downloading the file, Error:%1</translation>
    </message>
    <message>
        <source>Retrieving the file</source>
        <translation>Retrieving the file</translation>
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
        <translation>%1 sec</translation>
    </message>
    <message>
        <source>%1 min %2 sec</source>
        <translation>%1 min %2 sec</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 KB/Sec</source>
        <translation>%1 KB/Sec</translation>
    </message>
    <message>
        <source>%1% of %2 Completed</source>
        <translation>%1% of %2 Completed</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>%1 (%2 copied)</source>
        <translation>%1 (%2 copied)</translation>
    </message>
    <message>
        <source>%1 from %2</source>
        <translation>%1 from %2</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; already exists.
Do you want to replace it?</source>
        <translation>The file &apos;%1&apos; already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>An error occured while opening the file to be downloaded, Error:%1</source>
        <translation>An error occured while opening the file to be downloaded, Error:%1</translation>
    </message>
    <message>
        <source>Aborting transfer</source>
        <translation>Aborting transfer</translation>
    </message>
    <message numerus="yes">
        <source>%n Bytes</source>
        <translation>
            <numerusform>%n Byte</numerusform>
            <numerusform>%n Bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Bytes/Sec</source>
        <translation>
            <numerusform>%n Byte/Sec</numerusform>
            <numerusform>%n Bytes/Sec</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WindowRunWords</name>
    <message>
        <source>正在下载[%1]：(%2/%3) %4 ……</source>
        <translation>Downloading [%1]: (%2/%3) %4 ...</translation>
    </message>
    <message>
        <source>该图片之前已经下载过此处不再下载，您也可以设置配置选项不过滤重复下载的图片</source>
        <translation>This picture was downloaded before and is skipped; the options can turn off the filter of pictures downloaded before</translation>
    </message>
    <message>
        <source>该图片下载超时，正在尝试为您下载小图片</source>
        <translation>The picture timed out; trying its small picture</translation>
    </message>
    <message>
        <source>读取图片失败了，请先看看其他照片吧</source>
        <translation>The picture could not be read; the other pictures go on</translation>
    </message>
    <message>
        <source>下载地址导出完毕，详见文件：%1</source>
        <translation>The download addresses are exported, see the file: %1</translation>
    </message>
    <message>
        <source>下载历史正被其他程序占用，正在等待写入……</source>
        <translation>The download history is in use by another program; waiting to write to it...</translation>
    </message>
    <message>
        <source>该图片下载失败（%1），正在尝试为您下载小图片</source>
        <translation>The picture failed (%1); trying its small picture for you</translation>
    </message>
</context>
</TS>
