/*
 * These tests press the main window's menu buttons and follow each press through to the dialog it
 * opens. The usual order is to install a modal runner, queue the code with expectText, and click;
 * the runner receives the dialog in place of a blocking exec() and plays the user. Queueing must
 * come before the click, since the code is asked for during it. What the runner saw and what the
 * Answer table holds are compared afterwards.
 */
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "app/MainWindow.h"
#include "testing/TestRunWindow.h"
#include "testing/AnswerSheet.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// The main window's run-test and answer-sheet entries: the code asked for, the test window
// narrowed to it and shown modally, and the window back at its opening screen afterwards.
class tst_RunTestEntry final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Built on m_test->shell, so it has to be destroyed before m_test.
    std::unique_ptr<MainWindow> m_window;

    QString db() const { return m_test->folder.subjectDatabase(); }
    // Writes both rows a subject needs: the name in IDE and an Answer row with nothing but the
    // code, ready to take answers.
    void addSubject(const QString& code, const QString& firstName) {
        QVERIFY(
            execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName) VALUES (?, ?)"), {code, firstName}));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES (?)"), {code}));
    }
    // Kept out of init() so that a test can change the files before the main window exists.
    void openWindow() {
        m_window = std::make_unique<MainWindow>(m_test->shell);
        QVERIFY(m_window->isLoaded());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // The search starts at Frame7 because names repeat: the test window is a child of the main
    // window and has a Command1 of its own.
    QPushButton* menu(const char* name) const {
        return m_window->findChild<QFrame*>(QStringLiteral("Frame7"))
            ->findChild<QPushButton*>(QLatin1String(name));
    }
    // Static, so runners that do not capture this can call it. A missing control ends the run with
    // its name.
    template <typename T = QWidget>
    static T* in(QWidget* window, const char* name) {
        T* found = window->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        addSubject(QStringLiteral("1"), QStringLiteral("پرويز"));
        addSubject(QStringLiteral("2"), QStringLiteral("مينا"));
    }
    void cleanup() {
        m_window.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        // Every queued code must have been asked for; a click that never prompted fails here.
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    // The menu reads the subject file when it is first used, not when the window opened: a subject
    // written after the window opened, into a file that had none, is found by the first run.
    void theFirstRunSeesASubjectWrittenAfterTheWindowOpened() {
        QVERIFY(execSql(db(), QStringLiteral("DELETE FROM Answer"), {}));
        QVERIFY(execSql(db(), QStringLiteral("DELETE FROM IDE"), {}));
        openWindow();
        addSubject(QStringLiteral("3"), QStringLiteral("سارا"));
        QStringList seen;
        // The dialog is read without being shown, so the subject must already be loaded when the
        // runner is called.
        m_window->setModalRunner([&seen](QDialog& dialog) { seen << in<QLineEdit>(&dialog, "Text2")->text(); });
        m_test->prompts.expectText(QStringLiteral("3"));
        menu("Command2")->click();
        QCOMPARE(seen, QStringList{QStringLiteral("سارا")});
    }

    void eachRunOpensOnTheCodeAndEndsAtTheOpeningScreen() {
        openWindow();
        QStringList seen;
        // Plays one whole run: start, answer item 1 with Option4, go on, leave. A QVERIFY that
        // fails inside the lambda returns from the lambda only, but the test is still marked as
        // failed.
        m_window->setModalRunner([&seen](QDialog& dialog) {
            auto* test = qobject_cast<TestRunWindow*>(&dialog);
            QVERIFY(test);
            // The runner replaces exec(), so it must show the dialog itself; otherwise isVisible()
            // would be false for every control.
            dialog.show();
            QVERIFY(in(test, "Command1")->isVisible());
            seen << in<QLineEdit>(test, "Text2")->text();
            in<QPushButton>(test, "Command1")->click();
            in<QRadioButton>(test, "Option4")->click();
            in<QPushButton>(test, "CmdNext")->click();
            in<QPushButton>(test, "Command5")->click();
            QVERIFY(!dialog.isVisible());
        });
        m_test->prompts.expectText(QStringLiteral("2"));
        menu("Command2")->click();
        QCOMPARE(seen, QStringList{QStringLiteral("مينا")});
        // Option4 is stored as 3 for subject 2, while subject 1 stays null: the run wrote to the
        // chosen row alone.
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT \"1\" FROM Answer WHERE Code = '2'")).toString(),
                 QStringLiteral("3"));
        QVERIFY(queryValue(db(), QStringLiteral("SELECT \"1\" FROM Answer WHERE Code = '1'")).isNull());

        auto* test = m_window->findChild<TestRunWindow*>();
        QVERIFY(test);
        // The test window is closed by now, so isVisible() would be false for all its children.
        // isHidden() tells whether the control itself was hidden.
        for (const char* name : {"LblTitle", "LblInstruction", "Frame1", "Command1"})
            QVERIFY2(!in(test, name)->isHidden(), name);
        for (const char* name : {"CmdNext", "CmdBack", "Frame2", "Text6", "LblQuestion", "Command5"})
            QVERIFY2(in(test, name)->isHidden(), name);
        QCOMPARE(in<QLineEdit>(test, "Text6")->text(), QStringLiteral("0"));

        // The second run, for the other subject, starts at the Start button again.
        m_test->prompts.expectText(QStringLiteral("1"));
        menu("Command2")->click();
        QCOMPARE(seen, (QStringList{QStringLiteral("مينا"), QStringLiteral("پرويز")}));
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT \"1\" FROM Answer WHERE Code = '1'")).toString(),
                 QStringLiteral("3"));
    }

    // The test window is kept between runs; each run still shows the skin and the clinic's word
    // for the code as the settings hold them at that moment.
    void eachRunTakesTheCurrentSkinAndCodeWord() {
        // The file closes when the lambda returns, so the new number is on disk before the next
        // click.
        const auto chooseSkin = [this](const char* number) {
            QFile file(m_test->folder.path(QStringLiteral("skin/skin.txt")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(number);
            file.write("\r\n");
        };
        // Text mode turns CRLF into LF. A file that cannot be opened gives an empty string.
        const auto skinFile = [this](const char* number) {
            QFile file(m_test->folder.path(QStringLiteral("skin/%1.skn").arg(QLatin1String(number))));
            return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
        };
        chooseSkin("3");
        openWindow();
        QStringList labels;
        QStringList sheets;
        m_window->setModalRunner([&](QDialog& dialog) {
            dialog.show();
            labels << in<QLabel>(&dialog, "LblCode")->text();
            sheets << dialog.styleSheet();
            dialog.reject();
        });
        m_test->prompts.expectText(QStringLiteral("1"));
        menu("Command2")->click();

        // Both settings change while the main window is open and the test window already exists,
        // so values kept from the first run would show up below.
        QVERIFY(execSql(m_test->folder.settingsDatabase(), QStringLiteral("UPDATE Theme SET T11 = 'شماره پرونده'")));
        chooseSkin("40");
        m_test->prompts.expectText(QStringLiteral("2"));
        menu("Command2")->click();

        QCOMPARE(m_window->findChildren<TestRunWindow*>().size(), 1);
        QCOMPARE(labels.size(), 2);
        // The colon is stored in front of the clinic's word, not after it.
        QCOMPARE(labels[1], QStringLiteral(":شماره پرونده"));
        QVERIFY(labels[0] != labels[1]);
        // Without this, a missing skin file and an empty style sheet would compare as equal.
        QVERIFY(!skinFile("3").isEmpty());
        QCOMPARE(sheets[0], skinFile("3"));
        QCOMPARE(sheets[1], skinFile("40"));
    }

    void aSubjectRegisteredAfterTheWindowOpenedIsFound() {
        openWindow();
        NoticeCatcher notices;
        int runs = 0;
        m_window->setModalRunner([&runs](QDialog&) { ++runs; });
        m_test->prompts.expectText(QStringLiteral("3"));
        menu("Command2")->click();
        // Polls, because the notice may appear only after the click has returned.
        QTRY_COMPARE(notices.texts(), QStringList{QStringLiteral("فردي با اين مشخصات وجود ندارد")});
        addSubject(QStringLiteral("3"), QStringLiteral("ساره"));
        m_test->prompts.expectText(QStringLiteral("3"));
        menu("Command2")->click();
        // Only the second attempt reached the runner; the unknown code opened no dialog.
        QCOMPARE(runs, 1);
    }

    void answerSheetOpensModallyAndLeavesRegistrationOpen() {
        openWindow();
        menu("Command1")->click();
        int sheets = 0;
        m_window->setModalRunner(
            [&sheets](QDialog& dialog) { sheets += qobject_cast<AnswerSheet*>(&dialog) ? 1 : 0; });
        menu("CmdPasokh")->click();
        QCOMPARE(sheets, 1);
        // Frame10 must still be showing once the modal sheet has returned.
        QVERIFY(m_window->findChild<QWidget*>(QStringLiteral("Frame10"))->isVisible());
    }
};

ZORV_TEST_MAIN(tst_RunTestEntry)
#include "tst_RunTestEntry.moc"
