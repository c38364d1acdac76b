/*
 * Gives out a list of window names, builds the window for a name and brings it into the state that
 * the name asks for. The name is the key shared by all three functions: its first word is the
 * window, and words after it are a state of that window. A caller makes the window first and then
 * passes it on with the same name, as the state is reached by clicking the window's own buttons.
 */
#include "EveryWindow.h"

#include <QPushButton>

#include "app/MainWindow.h"
#include "app/ExitConfirmation.h"
#include "backup/BackupWindow.h"
#include "info/AboutBox.h"
#include "info/IntroductionWindow.h"
#include "scoring/ProfileChartWindow.h"
#include "scoring/ScoringWindow.h"
#include "subjects/SubjectDirectory.h"
#include "tablet/TabletService.h"
#include "tablet/TabletWindow.h"
#include "TestProgramFolder.h"
#include "testing/TestRunWindow.h"
#include "testing/AnswerSheet.h"
#include "update/UpdateWindow.h"

// A new window needs an entry here and a branch in MakeWindow, which returns null for a name it
// doesn't know. A new state also needs its clicks in OpenWindowState.
QStringList EveryWindowName() {
    return {QStringLiteral("MainWindow"),
            QStringLiteral("MainWindow registration"),
            QStringLiteral("MainWindow settings"),
            QStringLiteral("MainWindow settings theme"),
            QStringLiteral("MainWindow settings clinic"),
            QStringLiteral("MainWindow settings items"),
            QStringLiteral("ExitConfirmation"),
            QStringLiteral("TestRunWindow opening"),
            QStringLiteral("TestRunWindow answering"),
            QStringLiteral("AnswerSheet"),
            QStringLiteral("TabletWindow"),
            QStringLiteral("ScoringWindow"),
            QStringLiteral("ProfileChartWindow"),
            QStringLiteral("SubjectDirectory"),
            QStringLiteral("BackupWindow"),
            QStringLiteral("UpdateWindow"),
            QStringLiteral("IntroductionWindow"),
            QStringLiteral("AboutBox")};
}

// The caller owns the window, which isn't shown yet. The result is null for an unknown name and
// also when the tablet session can't be opened.
std::unique_ptr<QWidget> MakeWindow(const QString& name, Shell& shell) {
    // Matches by prefix, since every state of the main window starts from the same object.
    if (name.startsWith(QLatin1String("MainWindow"))) {
        auto main = std::make_unique<MainWindow>(shell);
        // The runner does nothing, so a click that would open a modal dialog returns at once and
        // can't block the caller.
        main->setModalRunner([](QDialog&) {});
        return main;
    }
    if (name == QLatin1String("ExitConfirmation")) return std::make_unique<ExitConfirmation>(shell);
    if (name.startsWith(QLatin1String("TestRunWindow"))) return std::make_unique<TestRunWindow>(shell);
    if (name == QLatin1String("AnswerSheet")) return std::make_unique<AnswerSheet>(shell);
    if (name == QLatin1String("TabletWindow")) {
        // A session of a registered subject on the loopback address; the window keeps the
        // service as its child, so both go together.
        execSql(shell.installation.subjectDatabase(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('1')"));
        execSql(shell.installation.subjectDatabase(), QStringLiteral("INSERT INTO Answer (Code) VALUES ('1')"));
        auto* service = new tablet::TabletService(shell.installation);
        service->useEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
        QString error;
        tablet::TabletSession* session = service->open(QStringLiteral("1"), &error);
        if (!session) {
            // The service has no parent until the window exists, so on this path it must be
            // deleted by hand.
            delete service;
            return nullptr;
        }
        auto window = std::make_unique<tablet::TabletWindow>(*service, session);
        // The unique_ptr owns the window. If closing also deleted it, it would be deleted twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        service->setParent(window.get());
        return window;
    }
    if (name == QLatin1String("ScoringWindow")) return std::make_unique<ScoringWindow>(shell);
    if (name == QLatin1String("ProfileChartWindow")) {
        auto chart = std::make_unique<ProfileChartWindow>(shell);
        // The scores are set here because the chart is built alone, without a scoring window to
        // hand them over.
        chart->setScores(QStringLiteral("12"), QStringLiteral("7"), QStringLiteral("20"));
        return chart;
    }
    if (name == QLatin1String("SubjectDirectory"))
        return std::make_unique<SubjectDirectory>(shell, [](QWidget*, const QString&) {});
    if (name == QLatin1String("BackupWindow")) return std::make_unique<BackupWindow>(shell);
    if (name == QLatin1String("UpdateWindow")) return std::make_unique<UpdateWindow>(shell, 1, 0, QString());
    if (name == QLatin1String("IntroductionWindow")) return std::make_unique<IntroductionWindow>(shell);
    if (name == QLatin1String("AboutBox")) return std::make_unique<AboutBox>(nullptr, MakerAddresses{});
    return nullptr;
}

// Names without a state click nothing, so it can be called for every window.
void OpenWindowState(const QString& name, QWidget* window) {
    const auto click = [window](const char* button) {
        // A button that isn't found is passed over silently, and the window then stays in its
        // earlier state.
        if (auto* b = window->findChild<QPushButton*>(QLatin1String(button))) b->click();
    };
    if (name == QLatin1String("MainWindow registration")) click("Command1");
    // The prefix also matches the settings pages, so the settings open first and the page's own
    // button is clicked after that: "MainWindow settings theme" clicks Command9, then Command68.
    if (name.startsWith(QLatin1String("MainWindow settings"))) click("Command9");
    if (name == QLatin1String("MainWindow settings theme")) click("Command68");
    if (name == QLatin1String("MainWindow settings clinic")) click("CmdClinic");
    if (name == QLatin1String("MainWindow settings items")) click("CmdItems");
    if (name == QLatin1String("TestRunWindow answering")) click("Command1");
}
