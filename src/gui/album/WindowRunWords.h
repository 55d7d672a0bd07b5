/*
 * Implements the RunWords interface with translated texts, so that code holding only a RunWords
 * gets the window's wording, passed both ways as code-page std::string.
 */
#pragma once

#include <QCoreApplication>

#include "RunTexts.h"

// A run's texts in the window's language.
class WindowRunWords : public RunWords {
    // Provides tr() with this class's own translation context, without deriving from QObject.
    Q_DECLARE_TR_FUNCTIONS(WindowRunWords)
public:
    std::string PictureStart(const std::string& album, int k, int total,
                             const std::string& title) const override;
    std::string SkippedPicture() const override;
    std::string SmallPicture() const override;
    std::string SmallPictureAfter(const std::string& reason) const override;
    std::string FailedPicture() const override;
    std::string ExportDone(const std::string& path) const override;
    std::string HistoryWait() const override;
};
