// Zorv: the program's start. Builds the program folder, the dialogs and the hand-overs every
// window receives, refuses a second running copy, and shows the main window.
#include "accounts/AccountBook.h"
#include "accounts/AccountsDialog.h"
#include "accounts/IdleLock.h"
#include "accounts/LoginDialog.h"
#include "accounts/OldSubjectFile.h"
#include "accounts/Session.h"
#include "shell/Installation.h"
#include "shell/Prompts.h"
#include "shell/Shell.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "app/MainWindow.h"
#include "backup/AutoBackup.h"
#include "backup/AutoBackupDialog.h"
#include "settings/DatabaseSettings.h"
#include "export/ExportPreferences.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "tablet/TabletService.h"
#include "tablet/TabletWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLockFile>
#include <QProcess>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <chrono>
#include <memory>
#include <sys/stat.h>

int main(int argc, char** argv) {
    // The system's fonts are read while the program starts; they are taken up before the first
    // window, or before a message of the start.
    StartFontSetup();
    QApplication app(argc, argv);
    Installation installation = Installation::locate(QCoreApplication::applicationDirPath());
    QTranslator translator;
    PrepareApplication(app, installation, translator, FontSetup::Deferred);
    QtPrompts dialogs;
    FontReadyPrompts prompts(dialogs, installation);

    if (installation.isPackaged()) {
        // The clinic's users share the data folder through its group: what the program makes there
        // (journals, backups, the lock, the skin choice) stays writable for them and unreadable
        // for everyone else.
        ::umask(S_IRWXO);
        QString failed;
        if (!installation.fillDataFolder(&failed)) {
            // A path reads left to right inside the Persian sentence: isolated, and held between
            // left-to-right marks as well, so its first slash stays in front of it wherever a
            // message box does not honour the isolate.
            const auto shown = [](const QString& path) {
                return QChar(0x200E) + (QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069)) +
                       QChar(0x200E);
            };
            const QString what =
                failed == installation.dataFolder()
                    ? QStringLiteral("در پوشه داده‌های برنامه «%1» نمی‌توان نوشت.").arg(shown(failed))
                    : QStringLiteral("پرونده «%1» در پوشه داده‌های برنامه «%2» ساخته نمی‌شود.")
                          .arg(shown(failed), shown(installation.dataFolder()));
            prompts.message(nullptr,
                            what + QStringLiteral(" کاربر باید عضو گروه «zorv» باشد. برنامه بسته می‌شود."),
                            QStringLiteral("Zorv"), Prompts::Icon::Critical);
            return 1;
        }
    }
    ApplyDatabaseChoice(installation);

    // One running copy at a time. A crashed copy's lock, or one that cannot be read, is taken over;
    // a lock from another computer only when the user confirms that no copy runs there.
    QLockFile instanceLock(installation.lockFile());
    if (!AcquireSingleInstance(instanceLock, prompts)) return 0;
    // A server that cannot be reached leads back to the database settings, never to a dead end.
    const auto openDatabaseSettings = [&installation, &prompts] {
        Shell settingsShell{installation, prompts, {}, {}, {}, {}};
        DatabaseSettings dialog(settingsShell, nullptr);
        return dialog.exec() == QDialog::Accepted;
    };
    if (!CheckDatabases(installation, prompts, openDatabaseSettings)) return 1;
    FinishFontSetup(installation);

    Shell shell{installation, prompts, {}, {}, {}, {}};

    // Accounts, when the clinic has turned them on: a login before the main window, and the idle
    // lock. Turned off (the default), the program opens as it always has.
    // On a clinic server the accounts, the lock-out and the trail are the server's, shared by
    // every seat.
    AccountBook accounts;
    const bool accountsReady = accounts.open(AccountDatabase(installation));
    // Accounts that are on but cannot be read or written never let the program open unguarded;
    // a clinic that never turned them on works on as before, only without the accounts section.
    // On a server, accounts whose state cannot be read at all may be on.
    if ((!accountsReady && accounts.enabled()) || (installation.usesServer() && !accounts.readEnabled())) {
        prompts.message(nullptr,
                        installation.usesServer()
                            ? accounts.lastError() + QStringLiteral("\nحساب هاي کاربري روی سرور خوانده نشد. "
                                                                    "برنامه بسته مي شود.")
                            : QStringLiteral("حساب هاي کاربري در Theme.adz خوانده نشد. برنامه بسته مي شود."),
                        QStringLiteral("Zorv"), Prompts::Icon::Critical);
        return 1;
    }
    Session session(accounts);
    std::unique_ptr<IdleLock> idleLock;
    const auto startIdleLock = [&] {
        idleLock = std::make_unique<IdleLock>(std::chrono::minutes(accounts.idleMinutes()), [&] {
            LoginDialog lock(installation, accounts, session, prompts, LoginDialog::Mode::Lock,
                             QApplication::activeWindow());
            session.record(audit::Locked());
            if (lock.exec() != QDialog::Accepted) QCoreApplication::exit(0);
        });
    };
    if (accounts.enabled()) {
        LoginDialog login(installation, accounts, session, prompts);
        if (login.exec() != QDialog::Accepted) return 0;
        shell.access = &session;
        startIdleLock();
    }
    if (accountsReady) shell.openAccounts = [&](QWidget* parent) {
        AccountsDialog::Hooks hooks;
        hooks.turnedOn = [&] {
            shell.access = &session;
            startIdleLock();
        };
        hooks.turnedOff = [&] {
            shell.access = nullptr;
            idleLock.reset();
        };
        hooks.idleMinutesChanged = [&](int minutes) {
            if (idleLock) idleLock->setIdle(std::chrono::minutes(minutes));
        };
        AccountsDialog dialog(shell, accounts, session, hooks, parent);
        dialog.exec();
    };
    else if (accounts.notSetUp()) shell.openAccounts = [&](QWidget* parent) {
        prompts.message(parent, accounts.lastError(), QStringLiteral("Zorv"), Prompts::Icon::Information);
    };
    shell.confirmExaminer = [&](QWidget* parent) {
        const std::optional<QString> name = prompts.inputText(
            parent, QStringLiteral("نام کاربري آزماينده يا مدير:"), QStringLiteral("پايان تست"), QString());
        if (!name || name->trimmed().isEmpty()) return false;
        const std::optional<QString> password =
            prompts.inputSecret(parent, QStringLiteral("رمز عبور:"), QStringLiteral("پايان تست"));
        if (!password) return false;
        const LoginResult result = accounts.logIn(name->trimmed(), *password);
        const bool allowed = result.outcome == LoginResult::Outcome::Accepted && result.role != Role::Receptionist;
        if (!allowed)
            prompts.message(parent, QStringLiteral("تست فقط با رمز آزماينده يا مدير پايان مي يابد."),
                            QStringLiteral("پايان تست"), Prompts::Icon::Warning);
        return allowed;
    };
    OfferOldSubjectFileAfterMigration(shell);
    shell.endProgram = [] { QCoreApplication::exit(0); };
    shell.startProgram = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
    };
    shell.openUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    // Automatic backups beside the exit road's: on their own schedule, on a worker thread. A
    // failure is a line in the main window, never a dialog in the examiner's way.
    AutoBackup autoBackup(shell.installation);
    QObject::connect(&autoBackup, &AutoBackup::failureNotice, &app, [](const QString& text) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("Frm1") && window->isVisible()) ShowAutoBackupNotice(window, text);
    });
    shell.openAutoBackup = [&](QWidget* parent) { AutoBackupDialog(shell, autoBackup, parent).exec(); };
    // The tablet sessions outlive each main window: it closes for the scoring window or the
    // directory and is made anew.
    tablet::TabletService tablets(shell.installation);
    shell.mayEndProgram = [&tablets, &prompts](QWidget* parent) {
        return tablet::MayEndProgram(tablets, prompts, parent);
    };
    const auto showMainWindow = [&shell, &prompts, &tablets] {
        auto* window = new MainWindow(shell);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setTabletService(&tablets);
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
    // Files from before the export's preferences, the history and the norms (an old copy restored
    // from a backup) get their tables. Nothing the first view shows needs them, so this runs once
    // the main window is up, before the first click is handled; without the history and norm
    // tables the program runs as before and says what it cannot keep.
    QTimer::singleShot(0, &app, [&installation, &prompts] {
        dataout::PreparePreferenceTable(installation.settingsDatabase());
        if (!store::AddHistoryTables(installation.subjectDatabase()) ||
            !store::AddNormTables(installation.settingsDatabase()))
            prompts.message(nullptr,
                            QStringLiteral("جدول‌های سوابق آزمون یا هنجارها به پایگاه داده افزوده نشد؛ "
                                           "سوابق آزمون‌ها و نمره T نگه داشته نمی‌شود."),
                            QStringLiteral("Zorv"), Prompts::Icon::Warning);
        if (!store::AddDoubleEntryTables(installation.subjectDatabase()))
            prompts.message(nullptr,
                            QStringLiteral("جدول‌های ورود دوباره پاسخنامه به پایگاه داده افزوده نشد؛ "
                                           "پاسخنامه‌ای که دو بار وارد شود بررسی و ثبت نمی‌شود."),
                            QStringLiteral("Zorv"), Prompts::Icon::Warning);
    });
    QTimer::singleShot(0, &autoBackup, [&autoBackup] { autoBackup.start(); });
    return app.exec();
}
