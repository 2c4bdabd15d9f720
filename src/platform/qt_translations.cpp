/*
 * Installs Qt's Japanese catalogues through one loader that remembers the result for each name,
 * failures included, so a repeated call neither loads nor warns again.
 */
#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace {

bool loadCatalogue(const QString &name)
{
    static QHash<QString, bool> loaded;
    if (const auto known = loaded.constFind(name); known != loaded.constEnd())
        return *known;
    auto *application = QCoreApplication::instance();
    // This answer is not remembered, so a call made once the application exists can still load the
    // catalogue.
    if (!application)
        return false;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Installing does not pass ownership, so the application is the parent that keeps the
    // translator alive while in use.
    auto *translator = new QTranslator(application);
    const bool found = translator->load(name, folder);
    if (found)
        QCoreApplication::installTranslator(translator);
    else {
        delete translator;
        qWarning("Qt's Japanese texts (%s.qm) are not in %s; Qt's buttons and dialogs stay in English",
                 qUtf8Printable(name), qUtf8Printable(folder));
    }
    loaded.insert(name, found);
    return found;
}

} // namespace

bool loadQtTranslations() { return loadCatalogue(QStringLiteral("qtbase_ja")); }

bool loadQtHelpTranslations() { return loadCatalogue(QStringLiteral("qt_help_ja")); }
