// Zorv: the program's start. Builds the program folder, the dialogs and the hand-overs every
// window receives, refuses a second running copy, and shows the main window.
#include "app/Installation.h"
#include "app/Prompts.h"
#include "app/Shell.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/main/Frm1.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLockFile>
#include <QProcess>
#include <QTranslator>
#include <QUrl>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const Installation installation(QCoreApplication::applicationDirPath());
    QTranslator translator;
    PrepareApplication(app, installation, translator);
    QtPrompts prompts;

    // One running copy at a time. A crashed copy's lock, or one that cannot be read, is taken over;
    // a lock from another computer only when the user confirms that no copy runs there.
    QLockFile instanceLock(installation.lockFile());
    if (!AcquireSingleInstance(instanceLock, prompts)) return 0;
    if (!CheckDatabases(installation, prompts)) return 1;
    // A database from before the history and the norms (an old copy restored from a backup) gets
    // their tables; without them the program runs as before and says what it cannot keep.
    if (!store::AddHistoryTables(installation.subjectDatabase()) || !store::AddNormTables(installation.settingsDatabase()))
        prompts.message(nullptr,
                        QStringLiteral("جدول‌های سوابق آزمون یا هنجارها به پایگاه داده افزوده نشد؛ "
                                       "سوابق آزمون‌ها و نمره T نگه داشته نمی‌شود."),
                        QStringLiteral("Zorv"), Prompts::Icon::Warning);

    Shell shell{installation, prompts, {}, {}, {}, {}};
    shell.endProgram = [] { QCoreApplication::exit(0); };
    shell.startProgram = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
    };
    shell.openUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    const auto showMainWindow = [&shell, &prompts] {
        auto* window = new Frm1(shell);
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (!window->isLoaded()) {
            prompts.message(nullptr, QStringLiteral("پایگاه داده برنامه باز نمی‌شود. برنامه بسته می‌شود."),
                            QStringLiteral("Zorv"), Prompts::Icon::Critical);
            delete window;
            return false;
        }
        window->show();
        return true;
    };
    shell.showMainWindow = [showMainWindow] {
        if (!showMainWindow()) QCoreApplication::exit(1);
    };
    if (!showMainWindow()) return 1;
    return app.exec();
}
