/*
 * Turns the core's notice codes, update outcomes and history problems into translated sentences
 * for the main window. The functions keep no state, so the same input gives the same words in a
 * given language. News takes two of its texts from Notice, so an outcome reads alike whether it
 * arrives as a code or as update news.
 */
#include "app/NoticeTexts.h"

#include "app/AnsiText.h"
#include "persistence/HistoryStore.h"
#include "platform/Services.h"

QString NoticeTexts::Notice(int code, const std::string& text) {
    switch (code) {
        case NOTICE_UP_TO_DATE:
            return tr("当前版本是最新版!");
        case NOTICE_NO_VERSION_INFO:
            return tr(
                "无法获取最新版本信息，可能是以下原因导致：\n1.网络连接断开；\n2."
                "杀软误报，请把本软件添加为信任；\n3."
                "防火墙阻止了本软件，请允许本软件访问网络；\n");
        case NOTICE_SAVE_DIR_MISSING:
            return tr("图片保存目录不存在，请在“选项设置”中重新设置");
        case NOTICE_NOTHING_TICKED:
            return tr("请先勾选要下载的相册，然后再进行下载!");
        case NOTICE_TEXT:
        case NOTICE_RUN_INCOMPLETE:
            // Both codes bring their sentence as bytes from the core; it is decoded here and not
            // looked up in the translations.
            return FromAnsi(text);
        default:
            return {};
    }
}

QString NoticeTexts::News(UpdateNews news, const QString& version) {
    switch (news) {
        case UpdateNews::UpToDate:
            return Notice(NOTICE_UP_TO_DATE, {});
        case UpdateNews::NoVersionInfo:
            return Notice(NOTICE_NO_VERSION_INFO, {});
        // Pane 2 after the question was answered "否", so that it no longer says the check
        // is still under way.
        case UpdateNews::DeclinedOpened:
            return tr("发现新版本：%1，已打开官网，请手动下载最新版").arg(version);
        case UpdateNews::Declined:
            return tr("发现新版本：%1，暂不更新").arg(version);
        case UpdateNews::SignatureMissing:
            return tr("更新未完成：无法获取新版本的数字签名，已删除下载的文件。");
        case UpdateNews::SignatureRejected:
            return tr("更新未完成：新版本的数字签名校验未通过，已删除下载的文件。");
    }
    // The switch has no default, so a value not listed above ends here with an empty text.
    return {};
}

QString NoticeTexts::UpdateQuestion(const QString& version) {
    return tr("发现新版本：%1，点击“是”自动进行更新，点击“否”到官网手动下载最新版").arg(version);
}

QString NoticeTexts::History(const HistoryProblem& problem) {
    // Any kind other than MovedAside is worded as a failed save. Both values go into a single
    // arg() call, so a "%2" inside a path or reason is not taken for a placeholder.
    if (problem.kind == HistoryProblem::MovedAside)
        return tr("下载历史文件已损坏（%1），已移到 %2，并新建了下载历史")
            .arg(FromAnsi(problem.reason), FromAnsi(problem.movedTo));
    return tr("下载历史未能保存：%1：%2").arg(FromAnsi(problem.path), FromAnsi(problem.reason));
}

QString NoticeTexts::CheckingForUpdate() { return tr("正在检查是否有最新版本……"); }

QString NoticeTexts::UpdateDownloadEnded(bool cancelled) {
    return cancelled ? tr("已取消更新，仍在使用当前版本") : tr("新版本下载失败，仍在使用当前版本");
}
