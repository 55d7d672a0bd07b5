/*
 * Puts the outcome of a run into words and shows them in a message box. Make gathers the tally,
 * the detail lines and the commonest reason, then an if chain picks the case; later branches rely
 * on the tests above them having failed, so their order matters. A failure with an empty bigUrl
 * stands for a list page that could not be read, which changes its wording and gives no ground for
 * a retry. ShowRunEndBox displays the finished report and returns the user's choice.
 */
#include "album/RunEndReport.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <map>

#include "app/AnsiText.h"
#include "app/MessageBoxes.h"

QString RunEndReport::Tally(const RunTally::Counts& counts) {
    const int failed = counts.failed + counts.missing;
    QStringList parts;
    parts << tr("保存 %n 张", nullptr, counts.saved) << tr("跳过 %n 张", nullptr, counts.skipped);
    // A run that went to its end states its failures even when there are 0; a stopped one with
    // none leaves the part out.
    if (!counts.stopped || failed > 0) parts << tr("失败 %n 张", nullptr, failed);
    if (counts.stopped) parts << tr("未下载 %n 张", nullptr, counts.NotDone());
    return parts.join(tr("，"));
}

QString RunEndReport::Reason(const std::string& reason) {
    // The word boundary demands exactly three digits: "HTTP 404 Not Found" gives 404, while "HTTP
    // 4041" does not match and is shown whole.
    static const QRegularExpression status(QStringLiteral("^HTTP (\\d{3})\\b"));
    const QString text = FromAnsi(reason);
    const QRegularExpressionMatch match = status.match(text);
    if (match.hasMatch()) return tr("服务器返回 %1").arg(match.captured(1));
    if (text.isEmpty()) return tr("原因不明");
    return text;
}

namespace {

// Unreadable pages all get the same text, so CommonestReason adds them up as one reason.
QString FailureReason(const RunTally::Failure& failure) {
    return failure.bigUrl.empty() ? RunEndReport::tr("相册的图片列表有一页无法读取")
                                  : RunEndReport::Reason(failure.reason);
}

}  // namespace

QString RunEndReport::CommonestReason(const std::vector<RunTally::Failure>& failures) {
    // Ties go to the reason met first, which is the one the run met first.
    std::map<QString, int> pictures;
    // The map iterates in sorted order, so this list keeps the order of first meeting that the tie
    // rule needs.
    QStringList order;
    for (const auto& failure : failures) {
        const QString reason = FailureReason(failure);
        // Must come before the addition below, which creates the key.
        if (!pictures.count(reason)) order << reason;
        pictures[reason] += failure.pictures;
    }
    QString best;
    // With A 2, B 5, A 3 both reach 5, and the strict comparison keeps A.
    for (const QString& reason : order)
        if (best.isEmpty() || pictures[reason] > pictures[best]) best = reason;
    if (best.isEmpty()) return {};
    return tr("最常见的原因：%1（%n 张）", nullptr, pictures[best]).arg(best);
}

RunEndReport RunEndReport::Make(const RunTally::Counts& counts,
                                const std::vector<RunTally::Failure>& failures,
                                const QString& dir) {
    RunEndReport report;
    const int failed = counts.failed + counts.missing;
    const QString where = tr("图片保存在：\n%1").arg(dir);
    const QString tally = Tally(counts);
    // A box's details are read, not searched: a run of thousands of failures lists the
    // first ones and says how many more there are.
    constexpr int kListed = 500;
    QStringList lines;
    for (const auto& failure : failures) {
        // Stands before the limit check, so that a picture beyond the listed ones still brings the
        // retry button.
        if (!failure.bigUrl.empty() && failure.album) report.retry = true;
        if (lines.size() >= kListed) continue;
        const QString album = FromAnsi(failure.albumName);
        if (failure.bigUrl.empty())
            lines << tr("[%1] 第 %2 页：%3")
                         .arg(album, FromAnsi(failure.title),
                              tr("无法读取，%n 张图片不在列表中", nullptr, failure.pictures));
        else
            lines << tr("[%1] %2：%3").arg(album, FromAnsi(failure.title), Reason(failure.reason));
    }
    // 503 failures give 500 lines and a last one that speaks of 3 more.
    if (failures.size() > static_cast<size_t>(kListed))
        lines << tr("……另有 %n 项", nullptr, static_cast<int>(failures.size()) - kListed);
    report.details = lines.join(QLatin1Char('\n'));
    const QString reason = CommonestReason(failures);

    if (counts.stopped) {
        // Tested first, so a stopped run keeps the Information icon even when pictures failed.
        report.line = tr("相册下载已停止：%1").arg(tally);
        report.text =
            tr("相册下载已停止。") + QLatin1Char('\n') + tally + QLatin1Char('\n') + where;
    } else if (counts.saved == 0 && counts.skipped == 0 && failed == 0) {
        report.line = report.text = tr("所选的相册中没有图片。");
    } else if (counts.saved == 0 && counts.skipped == 0) {
        report.icon = QMessageBox::Critical;
        report.line = tr("没有保存任何图片：%n 张图片全部下载失败。", nullptr, failed);
        report.text = report.line + QLatin1Char('\n') + reason;
    } else if (counts.saved == 0 && failed == 0) {
        report.line =
            tr("这些相册的 %n 张图片之前都已下载过，没有需要下载的图片。", nullptr, counts.skipped);
        report.text = report.line + QLatin1Char('\n') + where;
    } else if (failed > 0) {
        // Something was saved or skipped here: 0 saved, 4 skipped and 1 failed is a warning, not
        // the critical case.
        report.icon = QMessageBox::Warning;
        report.line = tr("相册下载完毕，但有 %n 张图片下载失败。", nullptr, failed);
        report.text = report.line + QLatin1Char('\n') + tally + QLatin1Char('\n') + reason +
                      QLatin1Char('\n') + where;
    } else {
        report.text = tr("相册下载完毕，图片保存在：\n%1").arg(dir);
        report.line = tr("相册下载完毕：%1").arg(tally);
    }
    return report;
}

bool ShowRunEndBox(QWidget* parent, const RunEndReport& report) {
    QMessageBox box(report.icon, AppCaption(), report.text, QMessageBox::Ok, parent);
    // Album names, titles and paths come from outside; none may become markup.
    box.setTextFormat(Qt::PlainText);
    if (!report.details.isEmpty()) box.setDetailedText(report.details);
    QPushButton* retry = nullptr;
    if (report.retry)
        retry = box.addButton(RunEndReport::tr("重试失败的图片"), QMessageBox::ActionRole);
    // Enter then closes the box without starting another run.
    box.setDefaultButton(QMessageBox::Ok);
    ExecWithWholeTitle(box);
    // Without a retry button the pointer is null and the answer is false, however the box was
    // closed.
    return retry && box.clickedButton() == retry;
}
