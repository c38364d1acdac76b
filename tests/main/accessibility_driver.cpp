// Shows every window and frame of the program at once, in a fresh program folder, for a screen
// reader's view of them: prints "ready" once they are all up, and ends when its input closes.
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "EveryWindow.h"
#include "TestShell.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zorv-accessibility-driver"));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    const QString fonts = TestProgramFolder::builtProgramFolder() + QStringLiteral("/fonts/");
    QFontDatabase::addApplicationFont(fonts + QStringLiteral("Vazirmatn-Regular.ttf"));
    if (QFontDatabase::hasFamily(QStringLiteral("Vazirmatn")))
        QApplication::setFont(QFont(QStringLiteral("Vazirmatn"), 9));

    TestShell test;
    if (!test.folder.isValid()) return 2;
    std::vector<std::unique_ptr<QWidget>> windows;
    for (const QString& name : EveryWindowName()) {
        std::unique_ptr<QWidget> window = MakeWindow(name, test.shell);
        if (!window) return 2;
        // The checker tells the windows apart by this.
        window->setAccessibleDescription(QStringLiteral("window:") + name);
        window->show();
        OpenWindowState(name, window.get());
        windows.push_back(std::move(window));
    }
    // Let the windows reach the screen and the accessibility bus before the checker looks.
    QTimer::singleShot(1500, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QApplication::quit();
    });
    QTimer::singleShot(180000, &app, &QApplication::quit);
    return app.exec();
}
