#include "app/Startup.h"

#include "app/Bidi.h"
#include "app/DialogFit.h"
#include "app/Installation.h"
#include "app/Prompts.h"
#include "store/Database.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

namespace {

// Of the distribution's own fonts the program keeps the few it draws with: Noto Sans Arabic for
// the printed reports, DejaVu Sans as the system's sans-serif (the fallback for a sign the screen
// font lacks), and B Nazanin wherever a clinic has installed it (the introduction prefers it).
// Fonts a user or administrator installed elsewhere stay available.
const char kFontSelection[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <acceptfont>
      <glob>/usr/share/fonts/truetype/noto/NotoSansArabic-*</glob>
      <glob>/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf</glob>
      <glob>/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf</glob>
      <glob>*azanin*</glob>
    </acceptfont>
    <rejectfont>
      <glob>/usr/share/fonts/*.*</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";

// Qt lists every font fontconfig offers the first time it needs one, and Debian's fonts folder
// holds hundreds (Noto alone ships one per script): that listing was a quarter of the program's
// start. The program reads the system's own font configuration (its folders, rendering rules and
// aliases, and the user's), narrowed by the selection above, and makes it the process's before Qt
// first asks. If any step fails, fontconfig is left to its defaults.
void NarrowSystemFonts() {
    FcConfig* config = FcConfigCreate();
    if (!config) return;
    // No file name: fontconfig's own choice of its configuration file, as at its own start.
    if (FcConfigParseAndLoad(config, nullptr, FcTrue) &&
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontSelection), FcTrue) &&
        FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);  // takes a reference of its own
    FcConfigDestroy(config);
}

}  // namespace

void PrepareApplication(QApplication& app, const Installation& installation, QTranslator& translator) {
    QApplication::setApplicationName(QStringLiteral("Zorv"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    NarrowSystemFonts();

    QString family;
    for (const QString& file : {QStringLiteral("Vazirmatn-Regular.ttf"), QStringLiteral("Vazirmatn-Bold.ttf")}) {
        const int id = QFontDatabase::addApplicationFont(installation.fontsFolder() + QLatin1Char('/') + file);
        if (id >= 0 && family.isEmpty()) family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    if (!family.isEmpty()) QApplication::setFont(QFont(family, 9));

    if (translator.load(QStringLiteral("qtbase_fa"), installation.translationsFolder()) ||
        translator.load(QStringLiteral("qtbase_fa"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
    // Qt's own dialogs (input box, file dialogs, print dialogs) read right to left like ours.
    InstallDialogFitting(app);
}

namespace {

// The tables the main window reads as it loads; without them it cannot show anything.
struct RequiredFile {
    QString path;
    QStringList tables;
};

}  // namespace

bool CheckDatabases(const Installation& installation, Prompts& prompts) {
    const RequiredFile files[] = {
        {installation.subjectDatabase(), {QStringLiteral("IDE"), QStringLiteral("Answer"), QStringLiteral("QU")}},
        {installation.settingsDatabase(), {QStringLiteral("Theme")}},
    };
    for (const RequiredFile& file : files) {
        // A path reads left to right inside the Persian sentence.
        const QString shown = QChar(0x2066) + QDir::toNativeSeparators(file.path) + QChar(0x2069);
        store::Database database;
        if (!QFile::exists(file.path) || !database.open(file.path)) {
            prompts.message(nullptr,
                            QStringLiteral("فایل پایگاه داده «%1» پیدا نشد یا باز نمی‌شود. برنامه بسته می‌شود.").arg(shown),
                            QStringLiteral("Zorv"), Prompts::Icon::Critical);
            return false;
        }
        // SQLite opens an empty file as an empty database; the program's own tables must be there.
        for (const QString& table : file.tables) {
            if (database.hasTable(table)) continue;
            prompts.message(nullptr,
                            QStringLiteral("فایل پایگاه داده «%1» خالی است یا جدول «%2» را ندارد. برنامه بسته می‌شود.")
                                .arg(shown, table),
                            QStringLiteral("Zorv"), Prompts::Icon::Critical);
            return false;
        }
    }
    return true;
}
