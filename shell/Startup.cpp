#include "shell/Startup.h"

#include "BuildConfig.h"
#include "shell/Accessibility.h"
#include "shell/ScreenFit.h"

#include "shell/Bidi.h"
#include "shell/DialogFit.h"
#include "shell/Installation.h"
#include "shell/Prompts.h"
#include "store/Database.h"
#include "store/SchemaCheck.h"
#include "store/ServerPassword.h"
#include "store/ServerSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <system_error>
#include <thread>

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
//
// Reading that configuration is a fifth of the start and needs nothing of Qt nor of the program,
// so it may run on a thread of its own while the program starts (StartFontSetup); the thread
// only builds a configuration of its own, and the process takes it up in FinishFontSetup.
FcConfig* BuildNarrowedFontConfig() {
    FcConfig* config = FcConfigCreate();
    if (!config) return nullptr;
    // No file name: fontconfig's own choice of its configuration file, as at its own start.
    if (FcConfigParseAndLoad(config, nullptr, FcTrue) &&
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontSelection), FcTrue) &&
        FcConfigBuildFonts(config))
        return config;
    FcConfigDestroy(config);
    return nullptr;
}

// The font setup of this process: begun at most once, finished at most once.
struct FontSetupState {
    std::mutex mutex;
    std::thread reader;
    FcConfig* built = nullptr;
    bool started = false;
    bool finished = false;
    // A program that ends before its font setup finishes still waits for the thread.
    ~FontSetupState() {
        if (reader.joinable()) reader.join();
        if (built) FcConfigDestroy(built);
    }
};

FontSetupState& fontSetup() {
    static FontSetupState state;
    return state;
}

}  // namespace

void StartFontSetup() {
    FontSetupState& state = fontSetup();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.started) return;
    state.started = true;
    try {
        state.reader = std::thread([&state] { state.built = BuildNarrowedFontConfig(); });
    } catch (const std::system_error&) {
        // No thread to spare: FinishFontSetup reads the configuration itself.
        state.started = false;
    }
}

void FinishFontSetup(const Installation& installation) {
    FontSetupState& state = fontSetup();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.finished) return;
    state.finished = true;
    if (state.reader.joinable()) state.reader.join();
    else if (!state.started) state.built = BuildNarrowedFontConfig();
    if (state.built) {
        FcConfigSetCurrent(state.built);  // takes a reference of its own
        FcConfigDestroy(state.built);
        state.built = nullptr;
    }

    QString family;
    for (const QString& file : {QStringLiteral("Vazirmatn-Regular.ttf"), QStringLiteral("Vazirmatn-Bold.ttf")}) {
        const int id = QFontDatabase::addApplicationFont(installation.fontsFolder() + QLatin1Char('/') + file);
        if (id >= 0 && family.isEmpty()) family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    if (!family.isEmpty()) QApplication::setFont(QFont(family, 9));
}

void PrepareApplication(QApplication& app, const Installation& installation, QTranslator& translator,
                        FontSetup fonts) {
    QApplication::setApplicationName(QStringLiteral("Zorv"));
    // The desktop entry the windows belong to: Wayland shows its icon and name in the taskbar.
    // On X11 the entry names the windows' class (the application's name) instead.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(build::desktopFileName));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    if (fonts == FontSetup::Now) FinishFontSetup(installation);

    if (translator.load(QStringLiteral("qtbase_fa"), installation.translationsFolder()) ||
        translator.load(QStringLiteral("qtbase_fa"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
    // Our own words for what Qt's Persian file leaves in English ("Folder" in the file dialogs);
    // installed after it, so it is asked first.
    auto* ours = new QTranslator(&app);
    if (ours->load(QStringLiteral("zorv_qt_fa"), installation.translationsFolder()))
        app.installTranslator(ours);
    else
        delete ours;
    // Qt's own dialogs (input box, file dialogs, print dialogs) read right to left like ours.
    InstallDialogFitting(app);
    UseAccessibleWidgets();
    KeepWindowsOnScreen();
}

FontReadyPrompts::FontReadyPrompts(Prompts& prompts, const Installation& installation)
    : m_prompts(prompts), m_installation(installation) {}

void FontReadyPrompts::message(QWidget* parent, const QString& text, const QString& title, Icon icon) {
    FinishFontSetup(m_installation);
    m_prompts.message(parent, text, title, icon);
}

bool FontReadyPrompts::askYesNo(QWidget* parent, const QString& text, const QString& title, Icon icon) {
    FinishFontSetup(m_installation);
    return m_prompts.askYesNo(parent, text, title, icon);
}

std::optional<QString> FontReadyPrompts::inputText(QWidget* parent, const QString& prompt, const QString& title,
                                                   const QString& defaultText) {
    FinishFontSetup(m_installation);
    return m_prompts.inputText(parent, prompt, title, defaultText);
}

std::optional<QString> FontReadyPrompts::inputSecret(QWidget* parent, const QString& prompt, const QString& title) {
    FinishFontSetup(m_installation);
    return m_prompts.inputSecret(parent, prompt, title);
}

int FontReadyPrompts::askChoice(QWidget* parent, const QString& text, const QString& title, const QStringList& choices,
                                Icon icon) {
    FinishFontSetup(m_installation);
    return m_prompts.askChoice(parent, text, title, choices, icon);
}

QString FontReadyPrompts::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                       const QString& filter) {
    FinishFontSetup(m_installation);
    return m_prompts.openFileName(parent, title, folder, filter);
}

QString FontReadyPrompts::saveFileName(QWidget* parent, const QString& title, const QString& suggestedPath,
                                       const QString& filter) {
    FinishFontSetup(m_installation);
    return m_prompts.saveFileName(parent, title, suggestedPath, filter);
}

namespace {

// The tables the main window reads as it loads; without them it cannot show anything.
struct RequiredFile {
    QString path;
    QStringList tables;
    store::DatabaseFile kind;
};

// A file that would bring behaviour of someone else's into the program (a trigger that rewrites
// answers, a view) is refused like a damaged one: the program does not run on it.
QString foreignFileRefusal(const QString& shownPath, const store::ForeignSchema& foreign) {
    return QStringLiteral("فایل پایگاه داده «%1» چیزهایی دارد که این برنامه نمی‌سازد (%2)؛ برنامه روی آن کار "
                          "نمی‌کند و بسته می‌شود.")
        .arg(shownPath, foreign.described());
}

}  // namespace

void ApplyDatabaseChoice(Installation& installation) {
    const store::ServerSettings settings = store::ServerSettings::load(installation.serverSettingsFile());
    if (!settings.useServer) {
        installation.useServer({});
        return;
    }
    const store::ServerPasswordStore passwords(installation.accountFolder(), installation.usesKeyring());
    std::optional<QString> password = passwords.password(settings);
    if (!password) {
        // An earlier version kept the password in the shared data folder, readable only by the
        // account that saved it: that account takes it into its own store. The old file is left
        // as it is (it is that account's; an older copy of the program may still read it).
        password = store::ReadPasswordFile(installation.serverPasswordFile(), settings);
        if (password) passwords.save(settings, *password);
    }
    installation.useServer(password ? settings.addressWithPassword(passwords.passwordFile(), *password)
                                    : settings.address(passwords.passwordFile()));
}

namespace {

// The server chosen for the subject database answers and holds the subject tables; otherwise a box
// names it and what is wrong, until the user tries again successfully, changes the settings or
// ends. The file is never taken in the server's place: two seats would write to two places.
bool ReachServer(Installation& installation, Prompts& prompts, const std::function<bool()>& openDatabaseSettings) {
    while (installation.usesServer()) {
        const store::ServerSettings settings = store::ServerSettings::load(installation.serverSettingsFile());
        const store::ConnectionCheck check = store::CheckServer(installation.subjectDatabase(), settings.displayName());
        if (check.ok && !check.empty) return true;
        const QString reason =
            check.empty ? QStringLiteral("پایگاه داده سرور «%1» هنوز پرونده آزمودنی‌ها را ندارد؛ داده‌ها به آن منتقل نشده است.")
                              .arg(settings.displayName())
                        : check.message;
        QStringList choices{QStringLiteral("دوباره امتحان کن")};
        if (openDatabaseSettings) choices << QStringLiteral("تنظیمات پایگاه داده");
        choices << QStringLiteral("پایان");
        const int chosen = prompts.askChoice(
            nullptr,
            reason + QStringLiteral("\n\nبرنامه پرونده این رایانه را به جای سرور به کار نمی‌برد. دوباره امتحان کنید، "
                                    "تنظیمات پایگاه داده را باز کنید یا برنامه را ببندید."),
            QStringLiteral("Zorv"), choices, Prompts::Icon::Critical);
        if (chosen == 0) continue;
        if (openDatabaseSettings && chosen == 1) {
            if (openDatabaseSettings()) ApplyDatabaseChoice(installation);
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

bool CheckDatabases(const Installation& installation, Prompts& prompts) {
    Installation copy = installation;
    return CheckDatabases(copy, prompts, {});
}

bool CheckDatabases(Installation& installation, Prompts& prompts, const std::function<bool()>& openDatabaseSettings) {
    if (!ReachServer(installation, prompts, openDatabaseSettings)) return false;
    const RequiredFile files[] = {
        {installation.subjectDatabase(),
         {QStringLiteral("IDE"), QStringLiteral("Answer"), QStringLiteral("QU")},
         store::DatabaseFile::Subjects},
        {installation.settingsDatabase(), {QStringLiteral("Theme")}, store::DatabaseFile::Settings},
    };
    for (const RequiredFile& file : files) {
        if (store::Database::isServerAddress(file.path)) continue;
        // A path reads left to right inside the Persian sentence.
        const QString shown = QChar(0x2066) + QDir::toNativeSeparators(file.path) + QChar(0x2069);
        // First as the file lies on the disk, through a connection that writes nothing, so that a
        // refused file stays exactly as it was.
        if (QFile::exists(file.path)) {
            const store::ForeignSchema foreign =
                store::FindForeignSchema(file.path, file.kind, store::SchemaStrictness::Behaviour);
            if (!foreign.found.isEmpty()) {
                prompts.message(nullptr, foreignFileRefusal(shown, foreign), QStringLiteral("Zorv"),
                                Prompts::Icon::Critical);
                return false;
            }
        }
        store::Database database;
        if (!QFile::exists(file.path) || !database.open(file.path)) {
            // The path reads left to right on a line of its own, after the sentence.
            prompts.message(nullptr,
                            QStringLiteral("فایل پایگاه داده پیدا نشد یا باز نمی‌شود. برنامه بسته می‌شود.\n%1").arg(shown),
                            QStringLiteral("Zorv"), Prompts::Icon::Critical);
            return false;
        }
        // SQLite opens an empty file as an empty database; the program's own tables must be there.
        for (const QString& table : file.tables) {
            if (database.hasTable(table)) continue;
            prompts.message(nullptr,
                            QStringLiteral("فایل پایگاه داده خالی است یا جدول «%2» را ندارد. برنامه بسته می‌شود.\n%1")
                                .arg(shown, table),
                            QStringLiteral("Zorv"), Prompts::Icon::Critical);
            return false;
        }
        // Once more as the program reads it: a journal played back at the open may have brought
        // back a schema of its own.
        const store::ForeignSchema foreign =
            store::FindForeignSchema(database.handle(), file.kind, store::SchemaStrictness::Behaviour);
        if (!foreign.found.isEmpty()) {
            prompts.message(nullptr, foreignFileRefusal(shown, foreign), QStringLiteral("Zorv"), Prompts::Icon::Critical);
            return false;
        }
    }
    return true;
}
