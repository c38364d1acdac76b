#include "app/Startup.h"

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

void PrepareApplication(QApplication& app, const Installation& installation, QTranslator& translator) {
    QApplication::setApplicationName(QStringLiteral("Zorv"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));

    QString family;
    for (const QString& file : {QStringLiteral("Vazirmatn-Regular.ttf"), QStringLiteral("Vazirmatn-Bold.ttf")}) {
        const int id = QFontDatabase::addApplicationFont(installation.fontsFolder() + QLatin1Char('/') + file);
        if (id >= 0 && family.isEmpty()) family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    if (!family.isEmpty()) QApplication::setFont(QFont(family, 9));

    if (translator.load(QStringLiteral("qtbase_fa"), installation.translationsFolder()) ||
        translator.load(QStringLiteral("qtbase_fa"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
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
        const QString shown = QDir::toNativeSeparators(file.path);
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
