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
    // Qt's own dialogs (input box, file dialogs, print dialogs) read right to left like ours.
    InstallDialogFitting(app);
}

bool CheckDatabases(const Installation& installation, Prompts& prompts) {
    for (const QString& path : {installation.subjectDatabase(), installation.settingsDatabase()}) {
        store::Database database;
        if (QFile::exists(path) && database.open(path)) continue;
        prompts.message(nullptr,
                        QStringLiteral("فایل پایگاه داده «%1» پیدا نشد یا باز نمی‌شود. برنامه بسته می‌شود.")
                            .arg(LeftToRightRun(QDir::toNativeSeparators(path))),
                        QStringLiteral("Zorv"), Prompts::Icon::Critical);
        return false;
    }
    return true;
}
