/*
 * Puts a run's events into words and hands them to the front end's services while passing each
 * event along a chain of observers. RunWords builds the texts and can be overridden piece by
 * piece; RunStatusTexts decides which event speaks and when. The album's name is remembered from
 * its start, because the picture events do not carry it. RunEnd and RunEndNotice judge a clean run
 * by the same condition and have to change together.
 */
#include "RunTexts.h"

#include <cstdio>

#include "platform/Services.h"

std::string RunWords::PictureStart(const std::string& album, int k, int total,
                                   const std::string& title) const {
    // Two ints of at most 11 characters and the punctuation fit easily. The album and the title
    // are joined outside the buffer, so their length does not matter.
    char head[64];
    std::snprintf(head, sizeof(head), "(%d/%d) ", k, total);
    return "正在下载[" + album + "]：" + head + title + " ……";
}

std::string RunWords::SkippedPicture() const {
    return "该图片之前已经下载过此处不再下载，您也可以设置配置选项不过滤重复下载的图片";
}

std::string RunWords::SmallPicture() const { return "该图片下载超时，正在尝试为您下载小图片"; }

std::string RunWords::SmallPictureAfter(const std::string&) const { return SmallPicture(); }

std::string RunWords::FailedPicture() const { return "读取图片失败了，请先看看其他照片吧"; }

std::string RunWords::ExportDone(const std::string& path) const {
    return "下载地址导出完毕，详见文件：" + path;
}

// Being stopped outranks having failures, though the tally still shows them. With 8 saved, 1
// skipped and 2 failed in a run that was not stopped, the text names the 2 failures, then all
// three numbers, then the folder.
std::string RunWords::RunEnd(const RunCounts& counts, const std::string& accountDir) const {
    const std::string where = "图片保存在：\n" + accountDir;
    if (counts.failed == 0 && !counts.stopped) return "相册下载完毕，" + where;
    const std::string tally = "保存 " + std::to_string(counts.saved) + " 张，跳过 " +
                              std::to_string(counts.skipped) + " 张，失败 " +
                              std::to_string(counts.failed) + " 张\n";
    if (counts.stopped) return "相册下载已停止。\n" + tally + where;
    return "相册下载完毕，但有 " + std::to_string(counts.failed) + " 张图片下载失败。\n" + tally +
           where;
}

std::string RunWords::HistoryWait() const { return "下载历史正被其他程序占用，正在等待写入……"; }

int RunEndNotice(const RunCounts& counts) {
    return counts.failed == 0 && !counts.stopped ? NOTICE_TEXT : NOTICE_RUN_INCOMPLETE;
}

namespace {
// Lives as long as the program, so a RunStatusTexts may hold a reference to it.
const RunWords kChinese;
}  // namespace

// Services, the next observer and the words are held without being owned and must outlive this
// object. Both arms of the conditional are const lvalues of one type, so m_words binds to the
// caller's object itself and its overrides take effect.
RunStatusTexts::RunStatusTexts(const Services& services, DownloadObserver* next,
                               const RunWords* words)
    : m_services(services), m_next(next), m_words(words ? *words : kChinese) {}

void RunStatusTexts::OnAlbumStart(const AlbumInfo& album, const std::string& dir) {
    m_album = album.name;
    if (m_next) m_next->OnAlbumStart(album, dir);
}

void RunStatusTexts::OnPhotosListed(const AlbumInfo& album, int total) {
    if (m_next) m_next->OnPhotosListed(album, total);
}

void RunStatusTexts::OnPictureStart(const PhotoInfo& photo, int k, int total) {
    // The engine's k counts from 0 and only the text adds 1: the first of 12 reads "(1/12)" while
    // `next` still receives 0.
    m_services.SetStatusText(m_words.PictureStart(m_album, k + 1, total, photo.title), 2);
    if (m_next) m_next->OnPictureStart(photo, k, total);
}

void RunStatusTexts::OnPictureBytes(const PhotoInfo& photo, uint64_t received, uint64_t total) {
    if (m_next) m_next->OnPictureBytes(photo, received, total);
}

void RunStatusTexts::OnSmallPictureFallback(const PhotoInfo& photo, const std::string& reason,
                                            bool timedOut) {
    // The reason reaches the words only when the failure was no time-out; `next` gets both values
    // in either case.
    m_services.SetStatusText(timedOut ? m_words.SmallPicture() : m_words.SmallPictureAfter(reason),
                             2);
    if (m_next) m_next->OnSmallPictureFallback(photo, reason, timedOut);
}

void RunStatusTexts::OnPictureFailed(const PhotoInfo& photo, const std::string& reason) {
    m_services.SetStatusText(m_words.FailedPicture(), 2);
    if (m_next) m_next->OnPictureFailed(photo, reason);
}

void RunStatusTexts::OnPictureDone(const PhotoInfo& photo, const std::string& path,
                                   PictureOutcome outcome) {
    // Skipping has no event of its own, so it is told here. Failures and small pictures have their
    // texts in their own handlers, and a plain save leaves the status text as it is.
    if (outcome == PictureOutcome::Skipped) m_services.SetStatusText(m_words.SkippedPicture(), 2);
    if (m_next) m_next->OnPictureDone(photo, path, outcome);
}

void RunStatusTexts::OnPageUnreadable(const AlbumInfo& album, int page, int missing) {
    if (m_next) m_next->OnPageUnreadable(album, page, missing);
}

// An event without a text still needs its override, otherwise it would end here and `next` would
// not hear of it.
void RunStatusTexts::OnPagesRepeat(const AlbumInfo& album, int page) {
    if (m_next) m_next->OnPagesRepeat(album, page);
}

void RunStatusTexts::OnAddressExported(const std::string& address) {
    if (m_next) m_next->OnAddressExported(address);
}

void RunStatusTexts::OnAddressNotExported(const std::string& address) {
    if (m_next) m_next->OnAddressNotExported(address);
}

void RunStatusTexts::OnExportDone(const std::string& path) {
    m_services.SetStatusText(m_words.ExportDone(path), 2);
    if (m_next) m_next->OnExportDone(path);
}

void RunStatusTexts::OnRunFinished(const RunCounts& counts, const std::string& accountDir) {
    // Here `next` comes first, unlike in the handlers that set a status text: a tally behind this
    // object is already finished when the notice goes out.
    if (m_next) m_next->OnRunFinished(counts, accountDir);
    if (m_noticeAtEnd)
        m_services.MainNotice(RunEndNotice(counts), m_words.RunEnd(counts, accountDir));
}

void RunStatusTexts::OnHistoryWait() {
    m_services.SetStatusText(m_words.HistoryWait(), 2);
    if (m_next) m_next->OnHistoryWait();
}
