/*
 * Decides whether the interface speaks Chinese or English, derives a locale to match, and swaps
 * the application's translators accordingly. The environment feeds InterfaceLanguage, whose answer
 * InterfaceLocale and, by default, InstallTranslations build on. Installed() holds the translators
 * now in use, so a repeated install first empties it, then adds the program's catalogue and, for
 * Chinese, Qt's.
 */
#include "app/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const QLocale kSimplifiedChinese(QLocale::Chinese, QLocale::SimplifiedChineseScript,
                                 QLocale::China);
const QLocale kUsEnglish(QLocale::English, QLocale::UnitedStates);

// The catalogues of the Qt modules the program shows texts of.
const char* const kQtCatalogues[] = {"qtbase", "qtwebengine"};

// Qt does not take ownership of an installed translator, so this list keeps each one alive while
// the application uses it.
std::vector<std::unique_ptr<QTranslator>>& Installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

void RemoveInstalled() {
    for (auto& translator : Installed()) QCoreApplication::removeTranslator(translator.get());
    Installed().clear();
}

bool Install(std::unique_ptr<QTranslator> translator) {
    if (translator->isEmpty()) return false;
    QCoreApplication::installTranslator(translator.get());
    Installed().push_back(std::move(translator));
    return true;
}

bool LoadProgramCatalogue(UiLanguage language) {
    auto translator = std::make_unique<QTranslator>();
    const QString file = language == UiLanguage::Chinese ? QStringLiteral(":/i18n/veyka_zh_CN.qm")
                                                         : QStringLiteral(":/i18n/veyka_en.qm");
    return translator->load(file) && Install(std::move(translator));
}

// Qt's Chinese: the locale's own variant when it is a Chinese one, else Simplified.
bool LoadQtChinese(const QLocale& locale) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale wanted = locale.language() == QLocale::Chinese ? locale : kSimplifiedChinese;
    bool base = false;
    for (const char* catalogue : kQtCatalogues) {
        auto translator = std::make_unique<QTranslator>();
        const QString name = QString::fromLatin1(catalogue);
        // A Chinese variant without a catalogue falls back to Simplified: zh_TW is tried first,
        // then zh_CN. If both fail, the loop goes on to the next module.
        if (!translator->load(wanted, name, QStringLiteral("_"), folder) &&
            !translator->load(kSimplifiedChinese, name, QStringLiteral("_"), folder))
            continue;
        // Comparing pointers is enough, as catalogue comes from this same array. Only qtbase
        // decides the result; a missing qtwebengine catalogue is tolerated.
        if (Install(std::move(translator)) && catalogue == kQtCatalogues[0]) base = true;
    }
    return base;
}

}  // namespace

// The resources live in the library; a static library needs them initialised by name,
// outside any namespace.
static void InitTranslationResources() { Q_INIT_RESOURCE(veyka_gui_translations); }

UiLanguage InterfaceLanguage() {
    std::string locale = MessagesLocaleName();
    if (locale.empty()) locale = QLocale::system().name().toStdString();
    const char* override = std::getenv("VEYKA_LANG");
    // An unset variable gives a null pointer, passed on as an empty string.
    return ChooseUiLanguage(override ? override : "", locale);
}

QLocale InterfaceLocale() {
    const QLocale locale;
    if (InterfaceLanguage() == UiLanguage::Chinese)
        return locale.language() == QLocale::Chinese ? locale : kSimplifiedChinese;
    return locale.language() == QLocale::English ? locale : kUsEnglish;
}

bool InstallTranslations(UiLanguage language) {
    InitTranslationResources();
    RemoveInstalled();
    const bool own = LoadProgramCatalogue(language);
    if (language == UiLanguage::English) return own;
    // LoadQtChinese stands first so that && cannot skip it when the program's own catalogue
    // failed.
    return LoadQtChinese(QLocale()) && own;
}
