/*
 * These tests work a real TestRunWindow, and for the last two a SettingsFrame, over an
 * installation folder and subject database supplied by TestShell. init() gives each test a fresh
 * subject with code 5, the helpers open the window and start the run, and cleanup() takes
 * everything down and fails the test if an error prompt was recorded. Results are judged by widget
 * state and by what the Answer table holds, read back with a separate query. The full-screen
 * choice has to be written before the window is shown, because showing is when the window takes it
 * up.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "shell/FullScreenTest.h"
#include "settings/SettingsFrame.h"
#include "store/RecordSet.h"
#include "testing/TestRunWindow.h"

// The subject's full-screen run and the keys that answer: the computer's choice, the window that
// cannot be left, the examiner's chord, and answers that are stored the moment they are given.
class tst_FullScreenTest final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Built on m_test->shell, so it must not outlive m_test; declaration order and cleanup() both
    // destroy it first.
    std::unique_ptr<TestRunWindow> m_window;
    std::unique_ptr<NoticeCatcher> m_notices;

    QString db() const { return m_test->folder.subjectDatabase(); }
    // Looks through all descendants for the name and the type together, so a right name with a
    // wrong T also fails. qFatal ends the whole run, which is why callers use the result without a
    // null check.
    template <typename T = QWidget>
    T* control(const char* name) const {
        T* found = m_window->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }
    // The columns of Answer are named by item number, hence the quotes: an unquoted 1 would select
    // the constant 1 and not the column. An unanswered item comes back as an empty string.
    QString stored(int item) const {
        return queryValue(db(), QStringLiteral("SELECT \"%1\" FROM Answer WHERE Code = '5'").arg(item))
            .toString();
    }
    // Both record sets are narrowed to code 5 before the window is shown. The window is then made
    // active because key and focus checks depend on QApplication::focusWidget(). A QVERIFY that
    // fails in here returns from this helper only; the calling test carries on.
    void open() {
        m_window = std::make_unique<TestRunWindow>(m_test->shell);
        m_window->answers().filter(QStringLiteral("code"), QStringLiteral("5"));
        m_window->subject().filter(QStringLiteral("code"), QStringLiteral("5"));
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void openFullScreenAndStart() {
        QVERIFY(WriteFullScreenTest(m_test->folder.installation(), true));
        open();
        control<QPushButton>("Command1")->click();
    }
    // Alt+F4 and the title bar's close both reach the window as this event.
    void closeByWindowManager() {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack. QDialog's own handler would reject and hide a visible dialog, so a window still
        // showing afterwards has refused.
        QCloseEvent close;
        QApplication::sendEvent(m_window.get(), &close);
    }

private slots:
    // Runs before each test and each data row, so no stored answer or setting carries over from
    // one to the next.
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        m_notices = std::make_unique<NoticeCatcher>();
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('5', 'سارا')")));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES ('5')")));
    }
    void cleanup() {
        m_window.reset();
        m_notices.reset();
        // The window is already gone here, so errors raised while it closed are caught too. The
        // prompts belong to m_test, which therefore goes last.
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        m_test.reset();
    }

    // One window is hidden and shown again through off, on and off, which proves that the choice
    // is read at each showing and not just at construction.
    void optionIsOffUntilChosenAndFollowsEachOpening() {
        const Installation installation = m_test->folder.installation();
        QVERIFY(!ReadFullScreenTest(installation));
        open();
        QVERIFY(!m_window->isFullScreenRun());
        QVERIFY(!m_window->isFullScreen());
        QVERIFY(m_window->windowFlags() & Qt::WindowCloseButtonHint);
        m_window->hide();

        QVERIFY(WriteFullScreenTest(installation, true));
        QVERIFY(ReadFullScreenTest(installation));
        m_window->show();
        QVERIFY(m_window->isFullScreenRun());
        QVERIFY(m_window->windowState() & Qt::WindowFullScreen);
        QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(m_window->windowFlags() & Qt::WindowCloseButtonHint));
        m_window->hide();

        // Back to the examiner's window at its own size.
        QVERIFY(WriteFullScreenTest(installation, false));
        // A second window that is never shown supplies the expected size, so the full-screen
        // geometry must not survive the switch back.
        const QSize normalSize = TestRunWindow(m_test->shell).size();
        m_window->show();
        QVERIFY(!m_window->isFullScreenRun());
        QVERIFY(!(m_window->windowState() & Qt::WindowFullScreen));
        QCOMPARE(m_window->size(), normalSize);
    }

    void textIsSizedToTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("atLeast");
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 24;
        QTest::newRow("1366x768, never below 24") << QSize(1366, 768) << 24;
        QTest::newRow("3840x2160") << QSize(3840, 2160) << 60;
    }
    void textIsSizedToTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(int, atLeast);
        const FullScreenTextSizes sizes = FullScreenTextSizesFor(screen);
        QVERIFY2(sizes.item >= atLeast, qPrintable(QString::number(sizes.item)));
        // The option text has a floor of 20 and may not outgrow the item text: with an item size
        // of 24, options may be anything from 20 to 24.
        QVERIFY(sizes.options >= 20 && sizes.options <= sizes.item);
    }

    void subjectSeesOnlyTheItemAndItsOptions() {
        openFullScreenAndStart();
        for (const char* examiners : {"Frame1", "Text6", "Command5"})
            QVERIFY2(!control(examiners)->isVisible(), examiners);
        for (const char* subjects : {"LblQuestion", "Frame2", "CmdNext", "CmdBack"})
            QVERIFY2(control(subjects)->isVisible(), subjects);
        // The expected size comes from the screen the window is on, so the test holds on whatever
        // display runs it.
        const int item = FullScreenTextSizesFor(m_window->screen()->size()).item;
        QCOMPARE(control<QLabel>("LblQuestion")->font().pixelSize(), item);
        QVERIFY(control<QRadioButton>("Option1")->font().pixelSize() >= 20);
        QCOMPARE(QApplication::focusWidget(), control("CmdNext"));
    }

    // Tries three ways out with nothing answered: the Escape key, a bare close event, and close().
    void subjectCannotLeaveBeforeTheLastItem() {
        openFullScreenAndStart();
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(m_window->isVisible());
        closeByWindowManager();
        QVERIFY(m_window->isVisible());
        m_window->close();
        QVERIFY(m_window->isVisible());
    }

    void lastItemAnsweredLetsTheSubjectLeave() {
        openFullScreenAndStart();
        // Starting shows item 1, so 29 clicks reach item 30. Items 1 to 29 stay unanswered, which
        // shows that leaving hangs on the last item and not on a full sheet.
        for (int item = 1; item < 30; ++item) control<QPushButton>("CmdNext")->click();
        QCOMPARE(control<QGroupBox>("Frame2")->title(), QStringLiteral("30"));
        QVERIFY(!m_window->mayLeave());
        QTest::keyClick(m_window.get(), Qt::Key_4);
        // Stored codes count from zero, so key 4 is stored as 3.
        QCOMPARE(stored(30), QStringLiteral("3"));
        QVERIFY(m_window->mayLeave());
        QVERIFY(control("Command5")->isVisible());
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!m_window->isVisible());
    }

    void examinerChordLeavesAfterTheCheck() {
        openFullScreenAndStart();
        int asked = 0;
        bool allow = false;
        // The locals are captured by reference, so allow can change between the two presses. The
        // first press asks and is refused, the second asks again and leaves. Comparing the pointer
        // also proves that the check is handed this very window.
        m_window->setExaminerCheck([&](QWidget* window) {
            ++asked;
            return window == m_window.get() && allow;
        });
        QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(asked, 1);
        QVERIFY(m_window->isVisible());
        allow = true;
        QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(asked, 2);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
    }

    // Each answer is in the file before anything else happens, full screen or not.
    void eachAnswerIsStoredAtOnce_data() {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("code");
        // An empty key stands for a mouse click on Option2, whose code is 1.
        QTest::newRow("full screen, click") << true << QString() << "1";
        QTest::newRow("full screen, key 3") << true << "3"
                                            << "2";
        QTest::newRow("full screen, Persian ۴") << true << "۴"
                                                << "3";
        QTest::newRow("window, key 1") << false << "1"
                                       << "0";
        QTest::newRow("window, Persian ۲") << false << "۲"
                                           << "1";
        QTest::newRow("window, Arabic-Indic ٣") << false << "٣"
                                                << "2";
    }
    void eachAnswerIsStoredAtOnce() {
        QFETCH(bool, fullScreen);
        QFETCH(QString, key);
        QFETCH(QString, code);
        QVERIFY(WriteFullScreenTest(m_test->folder.installation(), fullScreen));
        open();
        control<QPushButton>("Command1")->click();
        // QRadioButton takes clicks only on its indicator and text, so the centre of a wide button
        // could miss; the click goes near the left edge instead. Keys go to whichever widget has
        // focus, and with Key_unknown the text alone tells the digit.
        if (key.isEmpty()) {
            auto* option = control<QRadioButton>("Option2");
            QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(8, option->height() / 2));
        } else {
            // A Persian keyboard's digit keys carry their letter as text.
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, key,
                                Qt::NoModifier);
        }
        QCOMPARE(stored(1), code);
        // Option names count from one and codes from zero: ۴ is stored as 3 and must leave Option4
        // checked.
        QVERIFY(
            control<QRadioButton>(qPrintable(QStringLiteral("Option%1").arg(code.toInt() + 1)))->isChecked());
        // Answering does not move on; item 1 stays up until CmdNext.
        QCOMPARE(control<QGroupBox>("Frame2")->title(), QStringLiteral("1"));
    }

    // A digit typed into a box the examiner edits is the box's, not an answer.
    void digitsInAnEditableBoxAreNotAnswers() {
        // The choice is off in a fresh installation, so this is the ordinary window, where the
        // examiner's boxes can be edited.
        open();
        control<QPushButton>("Command1")->click();
        auto* age = control<QLineEdit>("Text5");
        age->setFocus();
        age->clear();
        QTest::keyClicks(age, QStringLiteral("3"));
        QCOMPARE(age->text(), QStringLiteral("3"));
        QCOMPARE(stored(1), QString());
        // keyClicks sends straight to Text6 without giving it focus first. Only the absence of a
        // stored answer is checked here, not the box's text.
        QTest::keyClicks(control("Text6"), QStringLiteral("2"));
        QCOMPARE(stored(1), QString());
    }

    void settingsBoxKeepsTheChoice() {
        RecordSet settings;
        QVERIFY(settings.open(m_test->folder.settingsDatabase(), QStringLiteral("SELECT * FROM Theme ")));
        QWidget host;
        {
            // The inner scope destroys this frame before the next is built, so the second can only
            // learn the choice from what was saved. Both frames are children on the stack, so host
            // must be declared before them; otherwise it would delete them itself.
            SettingsFrame frame(settings, m_test->shell, {}, &host);
            auto* box = frame.findChild<QCheckBox*>(QStringLiteral("CheckFullScreen"));
            QVERIFY(box && !box->isChecked());
            box->click();
            // The click alone saves; no further step is needed.
            QVERIFY(ReadFullScreenTest(m_test->folder.installation()));
        }
        SettingsFrame again(settings, m_test->shell, {}, &host);
        QVERIFY(again.findChild<QCheckBox*>(QStringLiteral("CheckFullScreen"))->isChecked());
    }

    // A choice that could not be written is said so, and the box shows what holds.
    void unwritableChoiceIsReported() {
        // With a plain file where the skin folder should be, nothing can be created beneath it, so
        // the write fails whatever the user's permissions.
        QVERIFY(QDir(m_test->folder.path(QStringLiteral("skin"))).removeRecursively());
        QVERIFY(QFile(m_test->folder.path(QStringLiteral("skin")))
                    .open(QIODevice::WriteOnly));  // a file, not a folder
        QVERIFY(!WriteFullScreenTest(m_test->folder.installation(), true));
        QVERIFY(!ReadFullScreenTest(m_test->folder.installation()));

        RecordSet settings;
        QVERIFY(settings.open(m_test->folder.settingsDatabase(), QStringLiteral("SELECT * FROM Theme ")));
        QWidget host;
        SettingsFrame frame(settings, m_test->shell, {}, &host);
        auto* box = frame.findChild<QCheckBox*>(QStringLiteral("CheckFullScreen"));
        box->click();
        // The click ticks the box, and the failed write must untick it again. The message has to
        // arrive as a prompt that is not counted as an error, or cleanup() would fail.
        QVERIFY(!box->isChecked());
        QVERIFY(m_test->prompts.last());
        QCOMPARE(m_test->prompts.last()->text, QStringLiteral("اين انتخاب ذخيره نشد."));
    }
};

ZORV_TEST_MAIN(tst_FullScreenTest)
#include "tst_FullScreenTest.moc"
