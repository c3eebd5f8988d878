// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <filesystem>

#include "app/session.h"

namespace velmora::gui {

namespace {

// The data folder is searched from the running executable's path. canonical with an error_code
// returns an empty path on failure instead of throwing, and without a folder the build's default
// data folder is used.
QString translationsFolder() {
    std::error_code ec;
    const auto data = findDataFolder(std::filesystem::canonical("/proc/self/exe", ec));
    const std::filesystem::path folder =
        (data ? *data : std::filesystem::path(VELMORA_DEFAULT_DATA_DIR)) / "translations";
    return QFile::decodeName(folder.c_str());
}

void install(QCoreApplication& app, const QLocale& locale, const QString& name,
             const QString& folder) {
    // The application owns the translator. A file that fails to load is deleted, not installed.
    auto* translator = new QTranslator(&app);
    // QTranslator tries locale-specific names, e.g. velmora_de_DE.qm and then velmora_de.qm for a
    // German locale.
    if (translator->load(locale, name, QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace

// Qt's own texts are installed first and the program's second. Qt searches the translator
// installed last first.
void loadTranslations(QCoreApplication& app, const QLocale& locale) {
    install(app, locale, QStringLiteral("qtbase"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    install(app, locale, QStringLiteral("velmora"), translationsFolder());
}

}  // namespace velmora::gui
