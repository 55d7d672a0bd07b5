/*
 * Supplies the RunWords texts for the command line; the class adds no data of its own, so a result
 * depends on the arguments and the chosen language.
 */
#pragma once

#include "RunTexts.h"

// A run's texts in the command line's language.
class ConsoleRunWords : public RunWords {
public:
    std::string PictureStart(const std::string& album, int k, int total,
                             const std::string& title) const override;
    std::string SkippedPicture() const override;
    std::string SmallPicture() const override;
    std::string SmallPictureAfter(const std::string& reason) const override;
    std::string FailedPicture() const override;
    std::string ExportDone(const std::string& path) const override;
    // Of the three endings, the plain done one shows just accountDir, without counts.
    std::string RunEnd(const RunCounts& counts, const std::string& accountDir) const override;
    std::string HistoryWait() const override;
};
