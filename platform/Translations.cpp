/*
 * Loads the French catalogues of Qt's own modules from Qt's translations folder and installs them
 * on the application. If loading fails, the translator is deleted and false is returned.
 */
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

bool installFrenchQtTranslations(QCoreApplication& app)
{
    // "qt_fr" names the Qt modules' catalogues, "qtbase_fr" among them.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace platform
