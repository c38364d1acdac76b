// Shows the program's windows one at a time, in a fresh program folder that holds one scored
// subject, for a screen reader to read while keys are typed into them. Each line on its input
// names the next window ("main", "registration", "test", "fullscreen", "chart", "tablet", "quit"); the driver
// answers "shown <window>" once the window is up and active.
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "TestShell.h"
#include "app/MainWindow.h"
#include "scoring/ProfileChartWindow.h"
#include "scoring/ScoringWindow.h"
#include "shell/FullScreenTest.h"
#include "tablet/TabletService.h"
#include "tablet/TabletWindow.h"
#include "testing/TestRunWindow.h"

namespace {

const QString kCode = QStringLiteral("7");

bool addScoredSubject(const QString& database) {
    if (!execSql(database,
                 QStringLiteral("INSERT INTO IDE (Code, FName, LName, Sen, Jens, Taahol, Tahsil) VALUES "
                                "(?, 'سارا', 'احمدی', '30', 'زن', 'مجرد', 'ليسانس')"),
                 {kCode}))
        return false;
    QString columns = QStringLiteral("Code");
    QString marks = QStringLiteral("?");
    for (int item = 1; item <= 30; ++item) {
        columns += QStringLiteral(", \"%1\"").arg(item);
        // The first three items are left for the test run to answer.
        marks += item <= 3 ? QStringLiteral(", NULL") : QStringLiteral(", '2'");
    }
    return execSql(database, QStringLiteral("INSERT INTO Answer (%1) VALUES (%2)").arg(columns, marks), {kCode});
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Reports the window once it is active, so that keys typed next reach it.
void announceWhenActive(QWidget* window, const QString& name) {
    auto* timer = new QTimer(window);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, window, [window, name, timer, tries] {
        if (window->isActiveWindow() || ++*tries > 50) {
            timer->stop();
            timer->deleteLater();
            // A moment more for the screen reader to hear the window's first focus.
            QTimer::singleShot(700, window, [name, window] {
                say(QStringLiteral("shown %1 %2").arg(name, window->isActiveWindow() ? "active" : "inactive"));
            });
        }
    });
    timer->start(100);
    window->raise();
    window->activateWindow();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorv-speech-driver"));
    // Windows come and go at the checker's word; the driver ends only when told.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    const QString fonts = TestProgramFolder::builtProgramFolder() + QStringLiteral("/fonts/");
    QFontDatabase::addApplicationFont(fonts + QStringLiteral("Vazirmatn-Regular.ttf"));
    if (QFontDatabase::hasFamily(QStringLiteral("Vazirmatn")))
        QApplication::setFont(QFont(QStringLiteral("Vazirmatn"), 9));

    TestShell test;
    if (!test.folder.isValid() || !addScoredSubject(test.folder.subjectDatabase())) {
        say(QStringLiteral("no program folder"));
        return 2;
    }
    // Norms that fit the subject (a woman of 30), so the T-scores are shown.
    if (!execSql(test.folder.settingsDatabase(),
                 QStringLiteral("CREATE TABLE IF NOT EXISTS Norm (Scale TEXT, Sex TEXT, AgeFrom INTEGER, "
                                "AgeTo INTEGER, Mean REAL, SD REAL, Source TEXT)")) ||
        !execSql(test.folder.settingsDatabase(),
                 QStringLiteral("INSERT INTO Norm (Scale, Sex, AgeFrom, AgeTo, Mean, SD, Source) VALUES "
                                "('Raftar', 'زن', 18, 40, 20, 5, 'نمونه'), ('Fekr', 'زن', 18, 40, 10, 4, 'نمونه'), "
                                "('Ehsas', 'زن', 18, 40, 15, 5, 'نمونه')"))) {
        say(QStringLiteral("no norms"));
        return 2;
    }

    std::unique_ptr<MainWindow> main;
    std::unique_ptr<TestRunWindow> run;
    std::unique_ptr<ScoringWindow> scoring;
    std::unique_ptr<tablet::TabletService> tablets;
    QWidget* current = nullptr;
    const auto hideCurrent = [&current] {
        if (current) current->hide();
        current = nullptr;
    };
    const auto perform = [&](const QString& command) {
        if (command == QLatin1String("quit")) {
            QApplication::quit();
            return;
        }
        hideCurrent();
        if (command == QLatin1String("main") || command == QLatin1String("registration")) {
            main = std::make_unique<MainWindow>(test.shell);
            main->setModalRunner([](QDialog&) {});
            main->show();
            if (command == QLatin1String("registration"))
                main->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            current = main.get();
        } else if (command == QLatin1String("fullscreen")) {
            // The subject's full-screen run, begun.
            WriteFullScreenTest(test.folder.installation(), true);
            run = std::make_unique<TestRunWindow>(test.shell);
            run->answers().filter(QStringLiteral("code"), kCode);
            run->subject().filter(QStringLiteral("code"), kCode);
            run->show();
            run->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            current = run.get();
        } else if (command == QLatin1String("test")) {
            run = std::make_unique<TestRunWindow>(test.shell);
            run->answers().filter(QStringLiteral("code"), kCode);
            run->subject().filter(QStringLiteral("code"), kCode);
            run->show();
            current = run.get();
        } else if (command == QLatin1String("chart")) {
            scoring = std::make_unique<ScoringWindow>(test.shell);
            scoring->show();
            test.prompts.expectText(kCode);
            scoring->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            scoring->findChild<QPushButton*>(QStringLiteral("Command5"))->click();
            current = scoring->chart();
            // The scores the chart shows, for the checker to listen for.
            for (int i = 0; i < 3 && current; ++i)
                if (auto* score = current->findChild<QLabel*>(QStringLiteral("Label3_%1").arg(i)))
                    say(QStringLiteral("score\t%1\t%2").arg(i).arg(score->text()));
        } else if (command == QLatin1String("tablet")) {
            // The examiner's window of a tablet session on the loopback address; the checker
            // answers through the page's calls and listens for the progress.
            tablets = std::make_unique<tablet::TabletService>(test.folder.installation());
            tablets->useEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
            QString error;
            if (tablet::TabletSession* session = tablets->open(kCode, &error)) {
                auto* window = new tablet::TabletWindow(*tablets, session);
                window->show();
                current = window;
                say(QStringLiteral("tablet\t%1\t%2\t%3")
                        .arg(tablets->server().port())
                        .arg(QString::fromLatin1(session->code()), tablets->rootCertificateFile()));
            } else {
                say(QStringLiteral("tablet failed: ") + error);
            }
        }
        if (!current) {
            say(QStringLiteral("unknown window ") + command);
            return;
        }
        announceWhenActive(current, command);
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&perform] {
        static QByteArray pending;
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, int(got));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString command = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!command.isEmpty()) perform(command);
        }
    });
    QTimer::singleShot(300000, &app, &QApplication::quit);
    // The checker listens for these texts.
    for (int item = 1; item <= 3; ++item)
        say(QStringLiteral("item\t%1\t%2").arg(item).arg(
            queryValue(test.folder.subjectDatabase(), QStringLiteral("SELECT QUs FROM QU WHERE ID = ?"), {item})
                .toString()));
    say(QStringLiteral("ready"));
    const int status = app.exec();
    for (const QString& error : test.prompts.errors()) say(QStringLiteral("prompt: ") + error);
    return status;
}
