/*
 * Opens the program's windows against a fresh program folder and asks Qt, as a screen reader or a
 * keyboard user would, what they are called, where the focus goes and what a key press does. Data
 * rows name a window from EveryWindow.h and the object names of its controls. open() turns that
 * name into a shown, active window in its described state, and the test then works on the pointer
 * it returns. init() builds the shell and the notice catcher before each row, and cleanup() takes
 * them down after the window. Database changes a test needs must come before open(), since the
 * window reads them while it opens.
 */
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "EveryWindow.h"
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "shell/Accessibility.h"

// Every control of every window is announced by a name a person can act on, and the windows work
// from the keyboard alone: focus in the first box, Tab in reading order, Enter on the default.
class tst_Accessibility final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Owns the window that open() hands out as a plain pointer. That pointer, and any child or
    // accessible interface found through it, lasts until the next open() or cleanup().
    std::unique_ptr<QWidget> m_window;
    // Created in init() before any window is made and released after the window is gone, so it is
    // there for the whole life of the window under test.
    std::unique_ptr<NoticeCatcher> m_notices;

    // Builds the window (or the main window with one of its frames open) named by a row.
    QWidget* open(const QString& name) {
        // The new window is built before the assignment destroys the old one, so on a second
        // open() in the same test both exist for a moment, sharing one shell.
        m_window = MakeWindow(name, m_test->shell);
        if (!m_window) return nullptr;
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        // Focus and key tests need an active window, because QApplication::focusWidget() is null
        // without one. A window that doesn't become active in time gives a null pointer, which the
        // tests catch with QVERIFY(shown).
        if (!QTest::qWaitForWindowActive(m_window.get())) return nullptr;
        // Comes after the wait because OpenWindowState() requires a window that is already shown.
        OpenWindowState(name, m_window.get());
        return m_window.get();
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so a row can't
    // see database changes or counters left by another.
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        m_notices = std::make_unique<NoticeCatcher>();
    }
    void cleanup() {
        // The window goes first because it was built on m_test->shell, and the shell goes last
        // because the window refers to it until its destructor ends.
        m_window.reset();
        m_notices.reset();
        m_test.reset();
    }

    void everyVisibleControlHasAName_data() {
        QTest::addColumn<QString>("window");
        // The rows come from the shared list, so a window added to EveryWindowName() is tested
        // here without a change to this file. The window's name doubles as the row's name in the
        // test output.
        for (const QString& name : EveryWindowName()) QTest::newRow(qPrintable(name)) << name;
    }
    void everyVisibleControlHasAName() {
        QFETCH(QString, window);
        QWidget* shown = open(window);
        QVERIFY(shown);
        const QStringList unnamed = UnnamedControls(shown);
        // The unnamed controls are joined into the failure message, so one run reports all those
        // found in a window and not just the first.
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
    }

    // A name must be the right label's words, not merely some text: the label beside the box on
    // its reading side, without the colon and direction marks of its caption.
    void controlTakesItsOwnLabel_data() {
        // Each row gives a window, the object name of a control in it and the exact name expected.
        // The names are compared whole, so a colon or direction mark left over from the caption
        // fails the row.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("registration code, from T11") << "MainWindow registration"
                                                     << "Text11"
                                                     << "کد آزمودني";
        QTest::newRow("registration empty drop-down") << "MainWindow registration"
                                                      << "Combo2"
                                                      << "جنس";
        QTest::newRow("registration second column") << "MainWindow registration"
                                                    << "Combo3"
                                                    << "گروه";
        QTest::newRow("clinic name, marks dropped") << "MainWindow settings clinic"
                                                    << "TxtName"
                                                    << "نام كلينيك";
        QTest::newRow("item text under the number's label") << "MainWindow settings items"
                                                            << "Text18"
                                                            << "متن سؤال";
        QTest::newRow("directory list between two labels") << "SubjectDirectory"
                                                           << "DataCombo1"
                                                           << "نام خانوادگي";
        QTest::newRow("test window details in a group box") << "TestRunWindow opening"
                                                            << "Text5"
                                                            << "سن";
        QTest::newRow("answer option") << "TestRunWindow answering"
                                       << "Option3"
                                       << "گاهي اوقات";
        QTest::newRow("options name their item") << "TestRunWindow answering"
                                                 << "Frame2"
                                                 << "سؤال 1";
        QTest::newRow("scoring box") << "ScoringWindow"
                                     << "TxtSen"
                                     << "سن";
        QTest::newRow("backup path beside the dated label") << "BackupWindow"
                                                            << "Text1"
                                                            << "مسير فايل پشتيبان";
        QTest::newRow("exit picture") << "ExitConfirmation"
                                      << "c1"
                                      << "انصراف";
        QTest::newRow("chart bar") << "ProfileChartWindow"
                                   << "shpr_0"
                                   << "رفتار پرخاشگرانه: 12 از 36";
        // Here the control is looked for as the window itself first, by its own object name, and
        // only then among its children.
        QTest::newRow("about box") << "AboutBox"
                                   << "About"
                                   << "درباره ما";
    }
    void controlTakesItsOwnLabel() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        QWidget* shown = open(window);
        QVERIFY(shown);
        // findChild() searches descendants and would miss the window itself, so the window's own
        // object name is compared first.
        QWidget* widget = shown->objectName() == control ? shown : shown->findChild<QWidget*>(control);
        QVERIFY(widget);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        // Reads the name from the accessible interface, not from accessibleName(), so a name that
        // Qt derives from a button's text or a buddy label counts as well as one set by hand.
        QCOMPARE(accessible->text(QAccessible::Name), name);
    }

    // The clinic's word for the code is read at each opening; the box's name follows the label.
    void codeBoxNameFollowsTheClinicsWord() {
        // The word has to be in the database before open(), because the label is filled while the
        // window opens. The update has no WHERE, so it reaches whatever rows Theme holds.
        QVERIFY(execSql(m_test->folder.settingsDatabase(), QStringLiteral("UPDATE Theme SET T11 = ?"),
                        {QStringLiteral("شماره پرونده")}));
        QWidget* shown = open(QStringLiteral("TestRunWindow opening"));
        QVERIFY(shown);
        QCOMPARE(shown->findChild<QLineEdit*>(QStringLiteral("Text1"))->accessibleName(),
                 QStringLiteral("شماره پرونده"));
    }

    // The exit confirmation's pictures are buttons to assistive technology and to the keyboard.
    void exitPicturesPressLikeButtons() {
        QWidget* shown = open(QStringLiteral("ExitConfirmation"));
        QVERIFY(shown);
        // A plain QLabel reports itself as static text, so the Button role checked next shows that
        // the picture has an accessible interface of its own.
        QAccessibleInterface* cancel =
            QAccessible::queryAccessibleInterface(shown->findChild<QLabel*>(QStringLiteral("c1")));
        QCOMPARE(cancel->role(), QAccessible::Button);
        QVERIFY(cancel->actionInterface());
        // This is the call assistive technology makes to press a control. It goes through neither
        // mouse nor keyboard, so it tests a path that the key press further down doesn't.
        cancel->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_test->mainWindowShown, 1);

        // Builds a second confirmation, which destroys the first, so shown and cancel must not be
        // used from here on. The shell stays the same, and its counters carry over.
        QWidget* shownAgain = open(QStringLiteral("ExitConfirmation"));
        auto* confirm = shownAgain->findChild<QLabel*>(QStringLiteral("k1"));
        confirm->setFocus();
        QTest::keyClick(confirm, Qt::Key_Return);
        QCOMPARE(m_test->programEnded, 1);
    }

    void focusStartsInTheFirstBox_data() {
        QTest::addColumn<QString>("window");
        // box is the object name of the widget that must hold the focus straight after open(),
        // before the test has sent a key or set a focus.
        QTest::addColumn<QString>("box");
        // The code is proposed, so the first box to fill is the first name.
        QTest::newRow("registration") << "MainWindow registration"
                                      << "Text6";
        QTest::newRow("clinic details") << "MainWindow settings clinic"
                                        << "TxtName";
        QTest::newRow("theme") << "MainWindow settings theme"
                               << "Txtthema";
        QTest::newRow("item editor") << "MainWindow settings items"
                                     << "Text13";
        QTest::newRow("answer sheet") << "AnswerSheet"
                                      << "Text4";
        QTest::newRow("test run") << "TestRunWindow answering"
                                  << "Text1";
        QTest::newRow("test opening waits for Start") << "TestRunWindow opening"
                                                      << "Command1";
        QTest::newRow("chart opens on print") << "ProfileChartWindow"
                                              << "CmdPrint";
        QTest::newRow("scoring opens on choosing a subject") << "ScoringWindow"
                                                             << "Command1";
    }
    void focusStartsInTheFirstBox() {
        QFETCH(QString, window);
        QFETCH(QString, box);
        QWidget* shown = open(window);
        QVERIFY(shown);
        // Checked apart from the name because the next line dereferences the pointer, which is
        // null when no widget of the program has the focus.
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), box);
    }

    // Tab from a form's first control visits its controls row by row, each row from the right;
    // the registration frame, which opens on the first name, visits all of its boxes from there
    // before its buttons.
    void tabFollowsTheReadingOrder_data() {
        QTest::addColumn<QString>("window");
        // The first name in order is where the test puts the focus; the names after it must be
        // reached by Tab alone. Controls that come after the last name are not looked at.
        QTest::addColumn<QStringList>("order");
        QTest::newRow("registration, two columns")
            << "MainWindow registration"
            << QStringList{"Text6", "Combo3", "Text4",  "Text7",  "Text5",    "Text8",
                           "Combo2", "Text9", "Text11", "Combo1", "Command8", "Command10"};
        QTest::newRow("settings") << "MainWindow settings"
                                  << QStringList{"Check1",          "Command68",       "CmdClinic",
                                                 "CmdItems",        "CmdLogo",         "CheckFullScreen",
                                                 "CmdDoubleEntryReport", "CmdDatabase", "CmdNorms",
                                                 "CmdExitSettings", "CheckDoubleEntry"};
        QTest::newRow("item text passes Tab on")
            << "MainWindow settings items" << QStringList{"Text13",          "Text18",      "CmdNextItem",
                                                    "CmdPreviousItem", "CmdSaveItem", "CmdCancelItem"};
        QTest::newRow("exit confirmation, confirm on the right")
            << "ExitConfirmation" << QStringList{"Check1", "k1", "c1"};
        // Option1 is the only answer option in this list: Tab goes from it straight on to CmdBack
        // and doesn't stop at Option2 or Option3.
        QTest::newRow("test run") << "TestRunWindow answering"
                                  << QStringList{"Text1",   "Text2", "Text3",   "Text4",   "Text5",
                                                 "Text7",   "Text8", "Text9",   "Text10",  "Option1",
                                                 "CmdBack", "Text6", "CmdNext", "Command5"};
    }
    void tabFollowsTheReadingOrder() {
        QFETCH(QString, window);
        QFETCH(QStringList, order);
        QWidget* shown = open(window);
        QVERIFY(shown);
        auto* first = shown->findChild<QWidget*>(order.first());
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        // Starts from the widget that really has the focus and not from order.first(), so a
        // control that refuses the focus or passes it on shows up as a difference in the first
        // place.
        QStringList visited{QApplication::focusWidget()->objectName()};
        // Sends one Tab fewer than there are names: the exit confirmation's three names take two.
        // Each Tab goes to the widget focused at that moment, so one wrong step shifts the names
        // after it, and the comparison points to the first that differs.
        while (visited.size() < order.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, order);
    }

    // The control with the focus is ringed in the skin's accent colour, outside its own border,
    // whatever kind of control it is; the ring goes with the focus.
    void theFocusIsRingedInTheAccentColour_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::newRow("menu button") << "MainWindow"
                                     << "Command3";
        QTest::newRow("registration box") << "MainWindow registration"
                                          << "Text4";
        QTest::newRow("option") << "TestRunWindow answering"
                                << "Option2";
    }
    void theFocusIsRingedInTheAccentColour() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QWidget* shown = open(window);
        QVERIFY(shown);
        auto* target = shown->findChild<QWidget*>(control);
        QVERIFY(target);
        target->setFocus(Qt::TabFocusReason);
        QWidget* ring = nullptr;
        // The ring is a sibling of the control, a direct child of the same parent. The search is
        // repeated inside the condition because the ring may be created or shown only after the
        // focus change has been handled.
        QTRY_VERIFY((ring = target->parentWidget()->findChild<QWidget*>(QStringLiteral("FocusRing"),
                                                                         Qt::FindDirectChildrenOnly)) &&
                    ring->isVisible());
        QVERIFY(ring->geometry().contains(target->geometry()));
        // Together with the line before, this means the ring reaches past the control on at least
        // one side. Both rectangles are in the parent's coordinates, so they compare without
        // mapping.
        QVERIFY(ring->geometry() != target->geometry());
        const QColor accent = target->palette().color(QPalette::Active, QPalette::Highlight);
        const QImage picture = shown->grab().toImage();
        // Picks a point in the middle of the ring's top edge, one pixel down, in the window's
        // coordinates. The grabbed picture is in device pixels, so at a ratio of 2 the point (100,
        // 41) is read at (200, 82).
        const QPoint top = ring->mapTo(shown, QPoint(ring->width() / 2, 1));
        QCOMPARE(picture.pixelColor(top * picture.devicePixelRatio()).name(), accent.name());
        // Another control takes the focus, and the ring with it.
        auto* other = target->nextInFocusChain();
        other->setFocus(Qt::TabFocusReason);
        // Passes when the ring is hidden and also when it has moved around the newly focused
        // control; it fails while the ring is still visible somewhere else.
        QTRY_VERIFY(!ring || !ring->isVisible() || ring->geometry().contains(other->geometry()));
    }

    void enterPressesTheDefaultButton_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("from");
        // from gets the focus and the Return key, and button must be the one clicked. Where the
        // two are the same, the focused button has to win over the window's default button.
        QTest::addColumn<QString>("button");
        QTest::newRow("registration box saves") << "MainWindow registration"
                                                << "Text4"
                                                << "Command8";
        QTest::newRow("registration list saves") << "MainWindow registration"
                                                 << "Combo2"
                                                 << "Command8";
        QTest::newRow("clinic details save") << "MainWindow settings clinic"
                                             << "TxtT6"
                                             << "CmdSaveClinic";
        QTest::newRow("test run goes on") << "TestRunWindow answering"
                                          << "Text1"
                                          << "CmdNext";
        QTest::newRow("menu button under the focus") << "MainWindow"
                                                     << "Command11"
                                                     << "Command11";
        QTest::newRow("directory button under the focus") << "SubjectDirectory"
                                                          << "Command6"
                                                          << "Command6";
        QTest::newRow("Start under the focus") << "TestRunWindow opening"
                                               << "Command1"
                                               << "Command1";
        QTest::newRow("test run Back under the focus") << "TestRunWindow answering"
                                                       << "CmdBack"
                                                       << "CmdBack";
        // Return on an option must go on to the next item; pressing the option itself would leave
        // CmdNext's count at 0.
        QTest::newRow("test run option: Next") << "TestRunWindow answering"
                                               << "Option2"
                                               << "CmdNext";
    }
    void enterPressesTheDefaultButton() {
        QFETCH(QString, window);
        QFETCH(QString, from);
        QFETCH(QString, button);
        QWidget* shown = open(window);
        QVERIFY(shown);
        auto* target = shown->findChild<QPushButton*>(button);
        auto* start = shown->findChild<QWidget*>(from);
        QVERIFY(target && start);
        // The spy is connected before the key is sent. An exact count of 1 also fails a Return
        // that is handled twice, once by the focused control and once by the default button.
        QSignalSpy clicked(target, &QPushButton::clicked);
        start->setFocus();
        QTest::keyClick(start, Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
    }
};

// The moc output is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
ZORV_TEST_MAIN(tst_Accessibility)
#include "tst_Accessibility.moc"
