#include "app/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

namespace {

const QLocale kSimplifiedChinese(QLocale::Chinese, QLocale::SimplifiedChineseScript,
                                 QLocale::China);

// The catalogues of the Qt modules the program shows texts of.
const char* const kCatalogues[] = {"qtbase", "qtwebengine"};

std::vector<std::unique_ptr<QTranslator>>& Installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

bool Load(const QLocale& locale) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool base = false;
    for (const char* catalogue : kCatalogues) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder))
            continue;
        if (catalogue == kCatalogues[0]) base = true;
        QCoreApplication::installTranslator(translator.get());
        Installed().push_back(std::move(translator));
    }
    return base;
}

void RemoveInstalled() {
    for (auto& translator : Installed()) QCoreApplication::removeTranslator(translator.get());
    Installed().clear();
}

}  // namespace

QLocale InterfaceLocale() {
    const QLocale locale;
    if (locale.language() == QLocale::C) return kSimplifiedChinese;
    return locale;
}

bool InstallQtTranslations(const QLocale& locale) {
    RemoveInstalled();
    const QLocale wanted = locale.language() == QLocale::C ? kSimplifiedChinese : locale;
    if (Load(wanted)) return true;
    RemoveInstalled();
    return wanted != kSimplifiedChinese && Load(kSimplifiedChinese);
}
