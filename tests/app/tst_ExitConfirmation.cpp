/*
 * Follows the ways out of the program through the real windows and reads the outcome from
 * TestShell, whose counters tell how often the program was ended or the main window brought back.
 * Each test gets a fresh TestShell from init, and cleanup deletes leftover windows before the
 * shell they were built on. In the confirmation a picture has to be hovered before its highlighted
 * twin can be clicked, so the tests call hover first and then click.
 */
#include "TestMain.h"
#include "TestShell.h"
#include "shell/Twips.h"
#include "app/MainWindow.h"
#include "app/ExitConfirmation.h"
#include "backup/BackupWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

// Leaving the program: the main window's ways out, the confirmation's three answers, its
// picture buttons and the blinking backup box.
class tst_ExitConfirmation final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;

    // Lists the visible top-level windows of one type; a window that is closed but not yet deleted
    // is left out.
    template <typename T>
    static QList<T*> openWindows() {
        QList<T*> found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<T*>(window); w && w->isVisible()) found << w;
        return found;
    }
    ExitConfirmation* confirmation() {
        auto* window = new ExitConfirmation(m_test->shell);
        // A closed confirmation deletes itself; the cancel test waits for exactly that.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return window;
    }
    // The default type is QLabel because the picture buttons are labels; the check box is asked
    // for by its type.
    template <typename T = QLabel>
    static T* part(QWidget* window, const char* name) {
        return window->findChild<T*>(QLatin1String(name));
    }
    // The offscreen platform moves no real pointer, so the move is delivered to the widget itself.
    static void hover(QWidget* widget) {
        const QPoint at(5, 5);
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the move before it returns, so callers can check the pictures on the
        // next line.
        QApplication::sendEvent(widget, &move);
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
    }
    void cleanup() {
        // Deleting one window may destroy another in the list. A QPointer then turns null, and
        // deleting null does nothing.
        QList<QPointer<QWidget>> left;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!window->parentWidget() &&
                (qobject_cast<ExitConfirmation*>(window) || qobject_cast<BackupWindow*>(window) || qobject_cast<MainWindow*>(window)))
                left << window;
        // The windows go before m_test is reset, since they were constructed with its shell.
        qDeleteAll(left);
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        m_test.reset();
    }

    // With flag "2" every way out leads to the confirmation at top 1500, in twips. With "1" the
    // title bar leaves without asking, while the exit button still asks, at 4500.
    void mainWindowWaysOut_data() {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("way");  // 0 exit button, 1 Esc key, 2 title bar
        QTest::addColumn<int>("top");  // -1: no confirmation
        QTest::newRow("exit button") << "2" << 0 << 1500;
        QTest::newRow("Esc key") << "2" << 1 << 1500;
        QTest::newRow("title bar") << "2" << 2 << 1500;
        QTest::newRow("title bar after a saved registration") << "1" << 2 << -1;
        QTest::newRow("exit button after a saved registration") << "1" << 0 << 4500;
    }
    void mainWindowWaysOut() {
        QFETCH(QString, flag);
        QFETCH(int, way);
        QFETCH(int, top);
        auto* main = new MainWindow(m_test->shell);
        QVERIFY(main->isLoaded());
        main->show();
        main->setExitPromptFlag(flag);
        // The program's own loop runs, so that closing the main window ends it exactly when no
        // other window remains open (the loop then returns 0 before the timer's 7).
        QTimer act;
        act.setSingleShot(true);
        // With main as the context object, the action is dropped if the window no longer exists.
        connect(&act, &QTimer::timeout, main, [main, way] {
            if (way == 0) main->findChild<QPushButton*>("Command6")->click();
            if (way == 1) QTest::keyClick(main, Qt::Key_Escape);
            if (way == 2) main->close();
        });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        // A zero timer fires only once the loop runs, so the window closes inside exec() and Qt's
        // last-window rule applies.
        act.start(0);
        giveUp.start(400);
        QCOMPARE(QCoreApplication::exec(), top < 0 ? 0 : 7);

        QVERIFY(!main->isVisible());
        const QList<ExitConfirmation*> shown = openWindows<ExitConfirmation>();
        if (top < 0) {
            QVERIFY(shown.isEmpty());
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first()->pos(), twipsPoint(5000, top));
        }
        // Leaving the main window does not by itself end the program through the shell, with or
        // without a confirmation.
        QCOMPARE(m_test->programEnded, 0);
    }

    void confirm_data() {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("escape");
        QTest::newRow("confirm") << false << false;
        QTest::newRow("Esc key") << false << true;
        QTest::newRow("confirm with backup") << true << false;
        QTest::newRow("Esc key with backup") << true << true;
    }
    // Esc and the confirming picture must act alike. Unticked, the program ends at once; ticked,
    // the confirmation disappears, one backup window opens, and the end is counted only when that
    // window closes.
    void confirm() {
        QFETCH(bool, ticked);
        QFETCH(bool, escape);
        ExitConfirmation* window = confirmation();
        part<QCheckBox>(window, "Check1")->setChecked(ticked);
        if (escape) {
            QTest::keyClick(window, Qt::Key_Escape);
        } else {
            // k2 is hidden until the pointer moves over k1, so the hover has to come before the
            // click.
            hover(part(window, "k1"));
            QTest::mouseClick(part(window, "k2"), Qt::LeftButton);
        }
        if (!ticked) {
            QCOMPARE(m_test->programEnded, 1);
            QVERIFY(openWindows<BackupWindow>().isEmpty());
            return;
        }
        QCOMPARE(m_test->programEnded, 0);
        QVERIFY(!window->isVisible());
        const QList<BackupWindow*> backup = openWindows<BackupWindow>();
        QCOMPARE(backup.size(), 1);
        backup.first()->close();
        QCOMPARE(m_test->programEnded, 1);
    }

    void cancelBringsMainWindowBack() {
        ExitConfirmation* window = confirmation();
        // The QPointer turns null when the window is destroyed, so it can be tested without
        // touching freed memory.
        QPointer<ExitConfirmation> alive(window);
        hover(part(window, "c1"));
        QTest::mouseClick(part(window, "c2"), Qt::LeftButton);
        QCOMPARE(m_test->mainWindowShown, 1);
        QCOMPARE(m_test->programEnded, 0);
        // Deletion on close is deferred to the event loop, so the check is retried while events
        // are processed.
        QTRY_VERIFY(alive.isNull());
    }

    void picturesSwapUnderTheMouse() {
        ExitConfirmation* window = confirmation();
        const auto visible = [window](const char* name) { return part(window, name)->isVisible(); };
        QVERIFY(visible("c1") && visible("k1") && !visible("c2") && !visible("k2"));

        // The normal pictures do not answer clicks; only the highlighted ones under the mouse do.
        QTest::mouseClick(part(window, "k1"), Qt::LeftButton);
        QTest::mouseClick(part(window, "c1"), Qt::LeftButton);
        // Both counters start at 0 and count calls, so a sum of 0 shows that neither picture did
        // anything.
        QCOMPARE(m_test->programEnded + m_test->mainWindowShown, 0);

        hover(part(window, "c1"));
        QVERIFY(!visible("c1") && visible("c2") && visible("k1") && !visible("k2"));
        hover(part(window, "c2"));  // moving on the highlighted picture keeps it
        QVERIFY(visible("c2"));
        // A move over the window's bare surface puts both normal pictures back.
        hover(window);
        QVERIFY(visible("c1") && visible("k1") && !visible("c2") && !visible("k2"));
        hover(part(window, "k1"));
        QVERIFY(visible("c1") && !visible("k1") && visible("k2"));
        // The highlighted pictures share a row and a size: c2 spans 360 to 1800 twips and k2 2460
        // to 3900, so they do not overlap.
        QCOMPARE(part(window, "k2")->geometry(), twipsRect(2460, 2220, 1440, 525));
        QCOMPARE(part(window, "c2")->geometry(), twipsRect(360, 2220, 1440, 525));
    }

    void backupBoxBlinksAndKeepsItsTick() {
        ExitConfirmation* window = confirmation();
        auto* box = part<QCheckBox>(window, "Check1");
        // The first caption has no leading space, but the one that returns while blinking does.
        // That space lets the loop below tell a real change from the starting text.
        QCOMPARE(box->text(), QStringLiteral("تهيه نسخه پشتيبان"));
        QCOMPARE(window->windowTitle(), QStringLiteral("تهيه نسخه پشتيبان"));
        box->click();
        QVERIFY(box->isChecked());
        // Two rounds show that the captions keep alternating, and the tick is checked after each
        // change.
        for (int round = 0; round < 2; ++round) {
            QTRY_COMPARE_WITH_TIMEOUT(box->text(), QStringLiteral(" تهيه نسخه پشتيبان"), 3000);
            QVERIFY(box->isChecked());
            QTRY_COMPARE_WITH_TIMEOUT(box->text(), QStringLiteral("پشتيبان گيري"), 3000);
            QVERIFY(box->isChecked());
        }
    }
};

ZORV_TEST_MAIN(tst_ExitConfirmation)
#include "tst_ExitConfirmation.moc"
