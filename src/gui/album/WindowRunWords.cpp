/*
 * Builds a run's messages as translated QString text and returns each through ToAnsi in the system
 * code page. Names and paths arrive in that code page too, so they pass through FromAnsi before
 * they are inserted; a failure reason is converted inside RunEndReport::Reason. The object keeps
 * no state.
 */
#include "album/WindowRunWords.h"

#include "album/RunEndReport.h"
#include "app/AnsiText.h"

std::string WindowRunWords::PictureStart(const std::string& album, int k, int total,
                                         const std::string& title) const {
    return ToAnsi(tr("正在下载[%1]：(%2/%3) %4 ……")
                      .arg(FromAnsi(album))
                      .arg(k)
                      .arg(total)
                      .arg(FromAnsi(title)));
}

std::string WindowRunWords::SkippedPicture() const {
    return ToAnsi(tr("该图片之前已经下载过此处不再下载，您也可以设置配置选项不过滤重复下载的图片"));
}

std::string WindowRunWords::SmallPicture() const {
    return ToAnsi(tr("该图片下载超时，正在尝试为您下载小图片"));
}

// The brackets are never empty: a blank reason comes back from Reason as "原因不明".
std::string WindowRunWords::SmallPictureAfter(const std::string& reason) const {
    // Not a time-out: the full-size picture's own reason, in the words of the end box.
    return ToAnsi(
        tr("该图片下载失败（%1），正在尝试为您下载小图片").arg(RunEndReport::Reason(reason)));
}

std::string WindowRunWords::FailedPicture() const {
    return ToAnsi(tr("读取图片失败了，请先看看其他照片吧"));
}

std::string WindowRunWords::HistoryWait() const {
    return ToAnsi(tr("下载历史正被其他程序占用，正在等待写入……"));
}

std::string WindowRunWords::ExportDone(const std::string& path) const {
    return ToAnsi(tr("下载地址导出完毕，详见文件：%1").arg(FromAnsi(path)));
}
