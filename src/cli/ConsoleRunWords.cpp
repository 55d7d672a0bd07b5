/*
 * Turns the events of a run into sentences by choosing a text id and handing it to CliText, or to
 * CliFormat when values belong in it. The language is looked up at each call, so a text follows
 * the language chosen by then.
 */
#include "ConsoleRunWords.h"

#include "CliText.h"

std::string ConsoleRunWords::PictureStart(const std::string& album, int k, int total,
                                          const std::string& title) const {
    // CliFormat is variadic: strings must go in as c_str(), and the values in the order of the
    // text's conversions.
    return CliFormat(CLI_PICTURE_START, album.c_str(), k, total, title.c_str());
}

std::string ConsoleRunWords::SkippedPicture() const { return CliText(CLI_SKIPPED_PICTURE); }

std::string ConsoleRunWords::SmallPicture() const { return CliText(CLI_SMALL_PICTURE); }

std::string ConsoleRunWords::SmallPictureAfter(const std::string& reason) const {
    return CliFormat(CLI_SMALL_PICTURE_AFTER, reason.c_str());
}

std::string ConsoleRunWords::FailedPicture() const { return CliText(CLI_PICTURE_NOT_READ); }

std::string ConsoleRunWords::HistoryWait() const { return CliText(CLI_HISTORY_WAIT); }

std::string ConsoleRunWords::ExportDone(const std::string& path) const {
    return CliFormat(CLI_EXPORT_DONE, path.c_str());
}

std::string ConsoleRunWords::RunEnd(const RunCounts& counts, const std::string& accountDir) const {
    // Tested before the failures, so a stopped run that also had failures ends as stopped.
    if (counts.stopped)
        return CliFormat(CLI_RUN_STOPPED, counts.saved, counts.skipped, counts.failed,
                         accountDir.c_str());
    // The failed count goes in twice: 2 failed, 7 saved and 1 skipped are passed as 2, 7, 1, 2.
    if (counts.failed > 0)
        return CliFormat(CLI_RUN_INCOMPLETE, counts.failed, counts.saved, counts.skipped,
                         counts.failed, accountDir.c_str());
    return CliFormat(CLI_RUN_DONE, accountDir.c_str());
}
