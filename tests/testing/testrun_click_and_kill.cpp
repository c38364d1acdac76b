// Opens the test window on a program folder for one code, answers item 7 with "گاهي اوقات" by a
// mouse click and ends the process at once with SIGKILL: no destructor, no event loop, no flush
// of anything the program did not write already.
#include "shell/Prompts.h"
#include "shell/Shell.h"
#include "testing/TestRunWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) return 2;
    QtPrompts prompts;
    Shell shell{Installation(QString::fromLocal8Bit(argv[1])), prompts, {}, {}, {}, {}};
    const QString code = QString::fromLocal8Bit(argv[2]);
    TestRunWindow window(shell);
    window.answers().filter(QStringLiteral("code"), code);
    window.subject().filter(QStringLiteral("code"), code);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 3;
    window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    auto* item = window.findChild<QLineEdit*>(QStringLiteral("Text6"));
    item->selectAll();
    QTest::keyClicks(item, QStringLiteral("7"));
    auto* sometimes = window.findChild<QRadioButton*>(QStringLiteral("Option3"));
    QTest::mouseClick(sometimes, Qt::LeftButton, Qt::NoModifier, QPoint(8, sometimes->height() / 2));
    std::puts(sometimes->isChecked() ? "clicked" : "not clicked");
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 4;
}
