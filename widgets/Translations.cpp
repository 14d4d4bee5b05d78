/*
 * Installs Qt's Japanese base texts through a translator owned by the application.
 */
#include "widgets/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace widgets {

QTranslator* loadJapaneseTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // On a failed load or install the translator is deleted at once, so no unused child stays
        // under the application.
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace widgets
