/*
 * Drives the registration frame through its own widgets and checks the notices shown, the state of
 * the main window and the rows left in IDE and Answer. QTest calls init() before a test function
 * or data row and cleanup() after it, so none of them inherits a shell or window. A test seeds
 * what rows it needs, then calls openWindow(), openFrame(), fillParticulars() and save(), in that
 * order, because the later helpers look their controls up in the window opened earlier. Subjects
 * are seeded before the window opens, and the frame's proposed code follows from them.
 */
#include "NoticeCatcher.h"
#include "TestServer.h"
#include "TestMain.h"
#include "TestShell.h"
#include "TypeText.h"
#include "shell/Twips.h"
#include "app/MainWindow.h"
#include "store/Database.h"
#include "subjects/PersianCalendar.h"
#include "subjects/RegistrationFrame.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <atomic>
#include <chrono>
#include <thread>

// Registering a subject in the main window the way an examiner does: the register button opens
// the frame, the boxes are typed into, the lists chosen from, and "ذخيره" writes the subject's
// IDE row and empty Answer row, read back here through a connection of the test's own.
// The suite runs on the embedded file and on a server.
class tst_Registration final : public QObject {
    Q_OBJECT

    const bool m_onServer;

    // The window is built on the shell held in here, so this object has to outlive it. Members are
    // destroyed in reverse order, which keeps that true even where cleanup() has not reset them.
    std::unique_ptr<TestShell> m_test;
    // Null until a test calls openWindow(); a second call puts a newly loaded window in its place.
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<NoticeCatcher> m_notices;

    QString db() const { return m_test->folder.subjectDatabase(); }
    // Looked up on each call instead of being kept, so it follows a window that openWindow() has
    // replaced. A window must be open.
    RegistrationFrame* frame() const {
        return m_window->findChild<RegistrationFrame*>(QStringLiteral("Frame10"));
    }
    // findChild() matches the type as well as the name, so a combo box asked for as a QLineEdit
    // counts as missing. qFatal() then ends the run with the control's name, where a null pointer
    // would crash without saying which one it was.
    template <typename T = QLineEdit>
    T* control(const char* name) const {
        T* found = frame()->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }
    // Searches the whole window at any depth. The result is null for an unknown name, and the
    // callers use it unchecked.
    QPushButton* menu(const char* name) const {
        return m_window->findChild<QPushButton*>(QLatin1String(name), Qt::FindChildrenRecursively);
    }
    // Leaves the pair of rows that a saved registration has, with nothing but the code filled in.
    // Call it before openWindow() when the proposal has to count from this code.
    void addSubject(const QString& code) {
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES (?)"), {code}));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES (?)"), {code}));
    }
    // Meant for queries whose value is a number: toInt() turns a null or non-numeric value into 0,
    // which reads the same as "no rows". The args fill the "?" places in order.
    int count(const QString& sql, const QVariantList& args = {}) const {
        return queryValue(db(), sql, args).toInt();
    }

    // Waits until the window is active because widgets report keyboard focus only inside an active
    // window, and several tests check where the focus is.
    void openWindow() {
        m_window = std::make_unique<MainWindow>(m_test->shell);
        QVERIFY(m_window->isLoaded());
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    // click() does nothing on a disabled button, so the register button has to be enabled again
    // before a further registration can be opened this way.
    void openFrame() {
        menu("Command1")->click();
        QVERIFY(frame()->isVisible());
    }
    // Replaces the text by key presses, so the box handles them as it would a user's. An empty
    // text just clears the box, which is how the tests leave a field unfilled.
    static void retype(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        TypeText(box, text);
    }
    // Everything but the code, which the frame proposes.
    void fillParticulars() {
        // TypeText() adds to what a box already holds, so the four text boxes must be empty here.
        // The lists keep whatever choice they had if no entry matches the given text.
        TypeText(control("Text6"), QStringLiteral("علي"));
        TypeText(control("Text4"), QStringLiteral("رضايي"));
        TypeText(control("Text5"), QStringLiteral("34"));
        control<QComboBox>("Combo2")->setCurrentText(QStringLiteral("مرد"));
        control<QComboBox>("Combo1")->setCurrentText(QStringLiteral("متأهل"));
        control<QComboBox>("Combo3")->setCurrentText(QStringLiteral("C"));
        TypeText(control("Text7"), QStringLiteral("ليسانس"));
    }
    // The catcher is emptied first, so a comparison after save() sees the notices of this save
    // alone. Tests compare with QTRY_COMPARE, which keeps polling and so allows for a notice that
    // arrives after click() has returned.
    void save() {
        m_notices->clear();
        control<QPushButton>("Command8")->click();
    }

public:
    // The flag chooses the engine in init() and lets the tests that need a server skip themselves
    // on the embedded file.
    explicit tst_Registration(bool onServer) : m_onServer(onServer) {}

private slots:
    // A failed check in here makes QTest skip the test function, so a folder that could not be set
    // up is reported once with its own error text.
    void init() {
        m_test = std::make_unique<TestShell>(m_onServer);
        QVERIFY2(m_test->folder.isValid(), qPrintable(m_test->folder.error()));
        m_notices = std::make_unique<NoticeCatcher>();
    }
    // The window goes first because it uses the shell. The prompts are checked after that, so an
    // error raised while the window closes still fails the test, and before m_test is reset, since
    // they belong to it.
    void cleanup() {
        m_window.reset();
        m_notices.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void openingProposesACodeWithTodaysDateAndTime() {
        // Codes 1, 2 and 3 exist, so the frame proposes 4.
        for (const char* code : {"1", "2", "3"}) addSubject(QLatin1String(code));
        openWindow();
        openFrame();
        QCOMPARE(frame()->geometry(), twipsRect(1500, 780, 6675, 2895));
        QCOMPARE(control("Text11")->text(), QStringLiteral("4"));
        QCOMPARE(control<QLabel>("Label11")->text(), QStringLiteral(":کد آزمودني"));
        QCOMPARE(control("Text8")->text(), ToPersianDate(QDate::currentDate(), 0));
        // Only the shape of the time is checked, since the clock moves on between opening and
        // reading. The pattern has no end anchor, so text after the seconds is accepted.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d"))
                    .match(control("Text9")->text())
                    .hasMatch());
        QVERIFY(control("Text9")->isReadOnly());
        // The code is already proposed, so typing starts at the first name and not in the code
        // box.
        QVERIFY(control("Text6")->hasFocus());
        // The register button stays disabled while a registration is being filled in.
        QVERIFY(!menu("Command1")->isEnabled());
        for (const char* box : {"Text6", "Text4", "Text5", "Text7"})
            QVERIFY2(control(box)->text().isEmpty(), box);
    }

    void withNoSubjectTheCodeMustBeTyped() {
        openWindow();
        openFrame();
        // With no subject stored there is no code to count on from, so the box opens empty.
        QVERIFY(control("Text11")->text().isEmpty());
        fillParticulars();
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("کد آزمودني را وارد کنيد")});
        QCOMPARE(m_window->focusWidget(), control("Text11"));
        // The refused save has kept the other fields, so adding the code is enough for the second
        // one.
        TypeText(control("Text11"), QStringLiteral("1"));
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '1'")), 1);
    }

    void savingStoresBothRowsAndClosesTheFrame() {
        addSubject(QStringLiteral("41"));
        openWindow();
        openFrame();
        fillParticulars();
        // Date and time are read from the boxes before saving, so the row can be compared with
        // exactly what the frame showed.
        const QString date = control("Text8")->text();
        const QString time = control("Text9")->text();
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        QVERIFY(!frame()->isVisible());
        QVERIFY(menu("Command1")->isEnabled());
        // The flag reads "1" after a completed save; the tests for cancelling and for a failed
        // write expect "2".
        QCOMPARE(m_window->exitPromptFlag(), QStringLiteral("1"));

        store::Database file;
        QVERIFY(file.open(db()));
        // The newest row is the one just saved, 42, and not the seeded 41. The column order
        // matches the list of expected values below, with Raftar added at the end.
        store::Statement row =
            file.prepare(QStringLiteral("SELECT Code, FName, LName, Sen, Jens, Taahol, Tahsil, \"Date\", "
                                        "\"Time\", \"Group\", Raftar FROM IDE "
                                        "ORDER BY rowid DESC LIMIT 1"));
        QVERIFY(row.next());
        const QStringList expected{"42", "علي", "رضايي", "34", "مرد", "متأهل", "ليسانس", date, time, "C"};
        for (int i = 0; i < expected.size(); ++i) QCOMPARE(row.value(i).toString(), expected[i]);
        // Index 10 is Raftar, one past the ten compared values at 0 to 9; registering leaves it
        // null.
        QVERIFY(row.value(10).isNull());
        // The quotes make "1" a column name. Without them it would be the number 1, which is never
        // null, and the count would be 0.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = '42' AND \"1\" IS NULL")), 1);

        // The main window's own sets see the new subject: the next registration proposes 43.
        openFrame();
        QCOMPARE(control("Text11")->text(), QStringLiteral("43"));
    }

    void checksRunInTheirOrder_data() {
        // A row names the controls to leave empty, the one notice expected and the control that
        // must get the focus.
        QTest::addColumn<QStringList>("emptied");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("focus");
        QTest::newRow("code") << QStringList{"Text11"} << "کد آزمودني را وارد کنيد"
                              << "Text11";
        QTest::newRow("first name") << QStringList{"Text6"} << "نام آزمودني را وارد کنيد"
                                    << "Text6";
        QTest::newRow("last name") << QStringList{"Text4"} << "نام خانوادگي آزمودني را وارد کنيد"
                                   << "Text4";
        QTest::newRow("sex") << QStringList{"Combo2"} << "جنسيت آزمودني را مشخص کنيد"
                             << "Combo2";
        QTest::newRow("age") << QStringList{"Text5"} << "سن آزمودني را وارد کنيد"
                             << "Text5";
        QTest::newRow("marital status") << QStringList{"Combo1"} << "وضعيت تاهل آزمودني را مشخص کنيد"
                                        << "Combo1";
        QTest::newRow("group") << QStringList{"Combo3"} << "گروه را مشخص کنيد"
                               << "Combo3";
        QTest::newRow("education") << QStringList{"Text7"} << "ميزان تحصيلات آزمودني را وارد کنيد"
                                   << "Text7";
        // The last two rows leave two fields empty, and the single expected notice shows which
        // check runs first: first name before age, sex before education. The field checked later
        // is named first, so the order of emptying cannot explain the result.
        QTest::newRow("age and first name: first name only")
            << QStringList{"Text5", "Text6"} << "نام آزمودني را وارد کنيد"
            << "Text6";
        QTest::newRow("education and sex: sex only")
            << QStringList{"Text7", "Combo2"} << "جنسيت آزمودني را مشخص کنيد"
            << "Combo2";
    }
    void checksRunInTheirOrder() {
        QFETCH(QStringList, emptied);
        QFETCH(QString, notice);
        QFETCH(QString, focus);
        addSubject(QStringLiteral("1"));
        openWindow();
        openFrame();
        fillParticulars();
        for (const QString& name : emptied) {
            // The lookup gives null for a name that belongs to a line edit, and that decides how
            // the field is emptied. Index -1 means that no entry is chosen.
            if (auto* list = frame()->findChild<QComboBox*>(name))
                list->setCurrentIndex(-1);
            else
                retype(frame()->findChild<QLineEdit*>(name), QString());
        }
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{notice});
        // The input that the main window gives the focus back to once the notice has closed.
        QVERIFY(m_window->focusWidget());
        QCOMPARE(m_window->focusWidget()->objectName(), focus);
        QVERIFY(frame()->isVisible());
        // The one row in each table is the seeded subject, so the refused registration has written
        // nothing.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer")), 1);
    }

    void aBlankCountsAsFilledIn() {
        addSubject(QStringLiteral("1"));
        openWindow();
        openFrame();
        fillParticulars();
        // A single space is not an empty name: the check lets it pass and it is stored untrimmed.
        // The new subject gets code 2, after the seeded 1.
        retype(control("Text6"), QStringLiteral(" "));
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT FName FROM IDE WHERE Code = '2'")).toString(),
                 QStringLiteral(" "));
    }

    void ageTakesTwoDigitsAndNothingElse() {
        openWindow();
        openFrame();
        QLineEdit* age = control("Text5");
        age->setFocus();
        TypeText(age, QStringLiteral("3"));
        // No save() runs in this test, so the catcher is emptied by hand before the letter that
        // should raise the notice.
        m_notices->clear();
        TypeText(age, QStringLiteral("a"));
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("شما بايد عدد وارد كنيد")});
        QCOMPARE(age->text(), QStringLiteral("3"));
        // The box holds "3" and has room for one more digit, so the 4 is taken and the 5 dropped,
        // giving "34".
        TypeText(age, QStringLiteral("45"));
        QCOMPARE(age->text(), QStringLiteral("34"));
        QTest::keyClick(age, Qt::Key_Backspace);
        QCOMPARE(age->text(), QStringLiteral("3"));
        // On a Persian keyboard the digit keys type "۰" … "۹": they are the digits 0-9.
        TypeText(age, QStringLiteral("۵۶"));
        QCOMPARE(age->text(), QStringLiteral("35"));
        // Still only the notice for the letter: digits beyond the second are dropped without one.
        QCOMPARE(m_notices->texts().size(), 1);
    }

    void pastedDigitsAreTheDigits09() {
        openWindow();
        openFrame();
        QLineEdit* code = control("Text11");
        QLineEdit* age = control("Text5");
        retype(code, QString());
        // The code box gets Arabic-Indic digits and the age box Persian ones, which are different
        // characters; both must come out as 0-9.
        QApplication::clipboard()->setText(QStringLiteral("٤٥"));
        code->paste();
        QCOMPARE(code->text(), QStringLiteral("45"));
        QApplication::clipboard()->setText(QStringLiteral("۲۳"));
        age->paste();
        QCOMPARE(age->text(), QStringLiteral("23"));
        // A paste that is no number is refused whole.
        retype(age, QString());
        QApplication::clipboard()->setText(QStringLiteral("۲x"));
        age->paste();
        QCOMPARE(age->text(), QString());
        // The refused paste left the age box empty, so the typed 34 fits whole. The code 45 is
        // still the pasted one.
        fillParticulars();
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '45' AND Sen = '34'")), 1);
    }

    void aDateThatIsNoDayIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // A row without a stored text expects a refusal; the others give the text that must end up
        // in the Date column.
        QTest::newRow("month 13, day 45") << "1405/13/45" << QString();
        QTest::newRow("Esfand 30 of a common year") << "1404/12/30" << QString();
        // Mehr is the seventh month and has 30 days. The first six have 31, which is why
        // 1404/01/31 further down is accepted.
        QTest::newRow("Mehr 31") << "1403/07/31" << QString();
        QTest::newRow("not a date") << "فردا" << QString();
        QTest::newRow("Esfand 30 of a leap year") << "1403/12/30" << "1403/12/30";
        QTest::newRow("Persian digits") << QStringLiteral("۱۴۰۴/۰۱/۳۱") << "1404/01/31";
    }
    void aDateThatIsNoDayIsRefused() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        addSubject(QStringLiteral("1"));
        openWindow();
        openFrame();
        fillParticulars();
        retype(control("Text8"), typed);
        save();
        // Accepted dates are finished here; what follows is about refused ones only.
        if (!stored.isEmpty()) {
            QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
            QCOMPARE(queryValue(db(), QStringLiteral("SELECT \"Date\" FROM IDE WHERE Code = '2'")).toString(),
                     stored);
            return;
        }
        QTRY_COMPARE(m_notices->texts(),
                     QStringList{QStringLiteral("این تاریخ در تقویم وجود ندارد؛ تاریخ را مانند 1403/05/09 وارد کنید")});
        QVERIFY(frame()->isVisible());
        QCOMPARE(m_window->focusWidget(), control("Text8"));
        // The refused text stays in the box as typed, so the user can correct it.
        QCOMPARE(control("Text8")->text(), typed);
        // A refused date leaves the register button disabled, unlike a code already in use, which
        // is found only after these checks have passed.
        QVERIFY(!menu("Command1")->isEnabled());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer")), 1);

        // Corrected, the same registration is saved.
        retype(control("Text8"), QStringLiteral("1403/05/09"));
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE WHERE \"Date\" = '1403/05/09'")), 1);
    }

    // Each list opens with every entry in view (nothing to scroll to) and below or above its box,
    // not over it; one click on an entry chooses that entry.
    void listsOpenWholeAndOneClickChooses_data() {
        QTest::addColumn<QString>("list");
        // The entry chosen before the list first opens, or -1 for none. Some styles place the
        // popup by its current entry, so a choice far down the list is tried as well as no choice.
        QTest::addColumn<int>("chosenFirst");
        QTest::newRow("sex") << "Combo2" << 1;
        QTest::newRow("marital status") << "Combo1" << 1;
        QTest::newRow("group, G chosen") << "Combo3" << 6;
        QTest::newRow("group, nothing chosen") << "Combo3" << -1;
    }
    void listsOpenWholeAndOneClickChooses() {
        QFETCH(QString, list);
        QFETCH(int, chosenFirst);
        openWindow();
        openFrame();
        auto* combo = frame()->findChild<QComboBox*>(list);
        // This choice matters only for the first opening. After that the current entry is the one
        // clicked last: the popup for entry 1 opens on entry 0, and so on.
        combo->setCurrentIndex(chosenFirst);
        for (int entry = 0; entry < combo->count(); ++entry) {
            combo->showPopup();
            QAbstractItemView* view = combo->view();
            QTRY_VERIFY(view->isVisible());
            // A maximum of 0 means there is nothing to scroll to. The loop below also checks that
            // each row lies wholly inside the visible area.
            QCOMPARE(view->verticalScrollBar()->maximum(), 0);
            const QRect viewport = view->viewport()->rect();
            for (int row = 0; row < combo->count(); ++row)
                QVERIFY2(viewport.contains(view->visualRect(combo->model()->index(row, 0))),
                         qPrintable(combo->itemText(row)));
            // The popup is a window of its own, so both rectangles are put into screen coordinates
            // before they are compared.
            const QRect popup(view->window()->mapToGlobal(QPoint(0, 0)), view->window()->size());
            const QRect box(combo->mapToGlobal(QPoint(0, 0)), combo->size());
            // The box is made one pixel smaller at the top and bottom, so a popup that merely
            // shares its border line does not count as lying over it.
            QVERIFY2(!popup.intersects(box.adjusted(0, 1, 0, -1)), "the list lies over its box");
            const QPoint target = view->visualRect(combo->model()->index(entry, 0)).center();
            // visualRect() is given in the viewport's coordinates, so the click goes to the
            // viewport and not to the view.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, target);
            // Closing may take a moment, and the next round must not open the list before it is
            // done.
            QTRY_VERIFY(!view->isVisible());
            QCOMPARE(combo->currentIndex(), entry);
        }
    }

    void aCodeInUseIsRefusedUntilItIsChanged() {
        addSubject(QStringLiteral("5"));
        openWindow();
        openFrame();
        fillParticulars();
        // The proposal is replaced by the seeded subject's code to force the clash.
        retype(control("Text11"), QStringLiteral("5"));
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("فردديگري با اين کد ثبت شده")});
        QVERIFY(frame()->isVisible());
        QCOMPARE(control("Text6")->text(), QStringLiteral("علي"));
        QCOMPARE(control<QComboBox>("Combo3")->currentText(), QStringLiteral("C"));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE")), 1);
        // The checks passed, so the register button is usable again while the frame stays open.
        QVERIFY(menu("Command1")->isEnabled());

        retype(control("Text11"), QStringLiteral("7"));
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '7' AND FName = 'علي'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = '7'")), 1);
    }

    // The code box holds the digits 0-9 whichever keyboard typed them; everything else is
    // stored and matched exactly as typed.
    void codesAreStoredAndFoundAsTyped_data() {
        // The columns are what is typed, what the box shows and IDE stores, and what the Answer
        // row carries. The last two differ only for the code with blanks around it.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("answerCode");
        // Quotes, %, _ and backslashes can have a meaning in SQL text or LIKE patterns; in a code
        // they must remain plain characters.
        QTest::newRow("quote") << "5'" << "5'" << "5'";
        QTest::newRow("quoted condition") << "' OR '1'='1" << "' OR '1'='1" << "' OR '1'='1";
        QTest::newRow("percent and underscore") << "%_%" << "%_%" << "%_%";
        QTest::newRow("backslash") << "a\\b" << "a\\b" << "a\\b";
        QTest::newRow("blanks at both ends") << "  8  " << "  8  " << "8";
        QTest::newRow("Persian digits") << QStringLiteral("۱۲۳") << "123" << "123";
        QTest::newRow("Latin and Persian digits") << QStringLiteral("12۳") << "123" << "123";
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("٤٥") << "45" << "45";
        QTest::newRow("Persian letters stay") << QStringLiteral("الف۷") << QStringLiteral("الف7")
                                              << QStringLiteral("الف7");
        QTest::newRow("200 characters") << QString(200, QLatin1Char('x')) << QString(200, QLatin1Char('x'))
                                        << QString(200, QLatin1Char('x'));
    }
    void codesAreStoredAndFoundAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QFETCH(QString, answerCode);
        // The seeded 8 shows that "  8  " counts as a different code in IDE: its first save must
        // succeed.
        addSubject(QStringLiteral("8"));
        openWindow();
        for (int attempt = 0; attempt < 2; ++attempt) {
            openFrame();
            fillParticulars();
            retype(control("Text11"), typed);
            // Digits are converted while typing, so the box shows the final code before anything
            // is saved.
            QCOMPARE(control("Text11")->text(), code);
            save();
            // Stored the first time; the second time the same typed code is found and refused.
            const QString expected =
                attempt == 0 ? QStringLiteral("ذخيره شد") : QStringLiteral("فردديگري با اين کد ثبت شده");
            QTRY_COMPARE(m_notices->texts(), QStringList{expected});
            // A refused save leaves the frame open, and this button closes it. After a successful
            // save it is closed already.
            control<QPushButton>("Command10")->click();
        }
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = ?"), {code}), 1);
        // The seeded subject and the first attempt make two; the refused second attempt adds none.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE")), 2);
        // For the code with blanks the Answer row carries "8", the same as the seeded subject's
        // row, so two rows match there.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = ?"), {answerCode}),
                 answerCode == QLatin1String("8") ? 2 : 1);
    }

    void anAnswerRowThatCarriesTheCodeIsKept() {
        // An Answer row left without its IDE row (edited by other means) is reused, not doubled.
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code, \"3\") VALUES ('9', '2')")));
        addSubject(QStringLiteral("1"));
        openWindow();
        openFrame();
        fillParticulars();
        retype(control("Text11"), QStringLiteral("9"));
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        // The stored answer '2' in column "3" has survived, and the next count shows that no
        // second row was added beside it.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = '9' AND \"3\" = '2'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = '9'")), 1);
    }

    void listsKeepTheirChoiceForTheNextRegistration() {
        addSubject(QStringLiteral("1"));
        openWindow();
        openFrame();
        fillParticulars();
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        openFrame();
        QCOMPARE(control<QComboBox>("Combo2")->currentText(), QStringLiteral("مرد"));
        QCOMPARE(control<QComboBox>("Combo1")->currentText(), QStringLiteral("متأهل"));
        QCOMPARE(control<QComboBox>("Combo3")->currentText(), QStringLiteral("C"));
        // The text boxes open empty again, so only they are typed into; the lists are left alone
        // to show that their kept choices are what gets saved.
        TypeText(control("Text6"), QStringLiteral("مريم"));
        TypeText(control("Text4"), QStringLiteral("احمدي"));
        TypeText(control("Text5"), QStringLiteral("29"));
        TypeText(control("Text7"), QStringLiteral("ديپلم"));
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '3' AND Jens = 'مرد' AND "
                                      "Taahol = 'متأهل' AND \"Group\" = 'C'")),
                 1);

        // A main window loaded anew starts with empty lists.
        openWindow();
        openFrame();
        QCOMPARE(control<QComboBox>("Combo2")->currentText(), QString());
    }

    void cancelDropsTheTypedSubject() {
        addSubject(QStringLiteral("1"));
        openWindow();
        openFrame();
        fillParticulars();
        control<QPushButton>("Command10")->click();
        QVERIFY(!frame()->isVisible());
        QVERIFY(menu("Command1")->isEnabled());
        // The window's own record set is back to the seeded subject too, with no half-finished
        // record left in it.
        QCOMPARE(m_window->adodc2().recordCount(), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE")), 1);
        QCOMPARE(m_window->exitPromptFlag(), QStringLiteral("2"));
        openFrame();
        QVERIFY(control("Text6")->text().isEmpty());
        // Cancelling does not use up a code: 2 is proposed again.
        QCOMPARE(control("Text11")->text(), QStringLiteral("2"));
    }

    // Two seats save at the same moment: the one that comes second gets a fresh proposal, and
    // no two subjects share a code.
    void codeTakenByAnotherSeatMeanwhileGivesAFreshProposal() {
        if (!m_onServer) QSKIP("one seat per file");
        addSubject(QStringLiteral("1"));
        openWindow();
        openFrame();
        fillParticulars();
        QCOMPARE(control("Text11")->text(), QStringLiteral("2"));
        // The other seat is inside its registration when this one saves; it commits code 2 once
        // this seat waits for its turn.
        std::atomic<bool> holding{false};
        // Stays false if the other thread gives up early or its commit fails. That thread reports
        // only through these flags, and the checks are made on the test's own thread.
        std::atomic<bool> ok{false};
        std::thread otherSeat([&] {
            // One connection holds the open transaction while the other polls the locks, so the
            // polling stays outside that transaction.
            store::Database seat, watch;
            if (!seat.open(db()) || !watch.open(db()) || !seat.exec(QStringLiteral("BEGIN IMMEDIATE"))) return;
            store::Statement insert = seat.prepare(QStringLiteral("INSERT INTO IDE (Code) VALUES ('2')"));
            if (!insert.run()) return;
            holding = true;
            // A lock request not yet granted is the sign that this seat's save is waiting. After
            // 1000 tries with 5 ms pauses, at least about 5 seconds, the commit follows anyway, so
            // the save is not held up for ever.
            for (int i = 0; i < 1000; ++i) {
                store::Statement waiting = watch.prepare(
                    QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted"));
                if (waiting.next() && waiting.int64(0) > 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ok = seat.exec(QStringLiteral("COMMIT"));
        });
        // Saving before the other seat has inserted its row would let this seat take code 2 and
        // miss the clash.
        QTRY_VERIFY(holding);
        save();
        // The thread has to be joined before its result is read and before the std::thread object
        // is destroyed, which would otherwise end the program.
        otherSeat.join();
        QVERIFY(ok);
        QTRY_COMPARE(m_notices->texts(),
                     QStringList{QStringLiteral("کد «2» را همین حالا رایانه دیگری ثبت کرد؛ کد «3» پیشنهاد شد. "
                                                "دوباره روی «ذخيره» کلیک کنید.")});
        QVERIFY(frame()->isVisible());
        QCOMPARE(control("Text11")->text(), QStringLiteral("3"));
        QCOMPARE(control("Text6")->text(), QStringLiteral("علي"));
        // The one row with code 2 is the other seat's; this seat's subject waits in the frame
        // under 3.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '2'")), 1);
        save();
        QTRY_VERIFY(m_notices->texts().contains(QStringLiteral("ذخيره شد")));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '3' AND FName = 'علي'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = '3'")), 1);
    }

    void serverThatWentAwayIsNamedAndTheNextSaveReconnects() {
        if (!m_onServer) QSKIP("a matter of servers");
        addSubject(QStringLiteral("1"));
        openWindow();
        openFrame();
        fillParticulars();
        TestServer& server = TestServer::shared();
        // The server stops while the window is open and the form filled in, so the loss first
        // shows in the save itself.
        QVERIFY(server.stop());
        save();
        QVERIFY(server.start());
        // An empty list would satisfy QTRY_COMPARE at once, so a short wait gives a wrongly sent
        // notice time to arrive.
        QTest::qWait(50);
        QVERIFY(m_notices->texts().isEmpty());
        QCOMPARE(m_test->prompts.shown().size(), 1);
        QVERIFY(m_test->prompts.last()->text.contains(QStringLiteral("ذخیره نشد")));
        QVERIFY2(m_test->prompts.last()->text.contains(QStringLiteral("ارتباط با سرور پایگاه داده «\u2066127.0.0.1:")),
                 qPrintable(m_test->prompts.last()->text));
        QVERIFY(frame()->isVisible());
        // Nothing is reopened or retyped: the same window and frame must save once the server is
        // back.
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '2' AND FName = 'علي'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = '2'")), 1);
    }

    void aFailedWriteStoresNothingAndKeepsWhatWasTyped_data() {
        // The table whose INSERT is refused. A registration writes to both, so a failure in either
        // one must leave both without a new row.
        QTest::addColumn<QString>("table");
        QTest::newRow("subject row") << "IDE";
        QTest::newRow("answer row") << "Answer";
    }
    void aFailedWriteStoresNothingAndKeepsWhatWasTyped() {
        QFETCH(QString, table);
        addSubject(QStringLiteral("1"));
        // Set up after seeding, because the refusal would also stop addSubject()'s own inserts.
        QVERIFY(addRefusal(db(), table, QStringLiteral("INSERT"), QStringLiteral("disk full")));
        openWindow();
        openFrame();
        fillParticulars();
        save();
        // Time for a stray success notice to arrive before the list is required to be empty.
        QTest::qWait(50);
        QVERIFY(m_notices->texts().isEmpty());
        QCOMPARE(m_test->prompts.shown().size(), 1);
        QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::Warning);
        QVERIFY(m_test->prompts.last()->text.contains(QStringLiteral("ذخیره نشد")));
        QVERIFY(frame()->isVisible());
        QCOMPARE(control("Text11")->text(), QStringLiteral("2"));
        QCOMPARE(control("Text6")->text(), QStringLiteral("علي"));
        QCOMPARE(m_window->exitPromptFlag(), QStringLiteral("2"));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer")), 1);

        // With the refusal gone, the fields kept in the frame are saved under the code proposed
        // before, 2.
        QVERIFY(dropRefusal(db(), table));
        save();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '2' AND FName = 'علي'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM Answer WHERE Code = '2'")), 1);
    }

    void settingsOrAnswerSheetLeaveOrDropTheFrame() {
        addSubject(QStringLiteral("1"));
        openWindow();
        openFrame();
        fillParticulars();
        // The answer sheet leaves the registration as it is; the settings button drops it.
        m_window->setModalRunner([](QDialog&) {});
        menu("CmdPasokh")->click();
        QVERIFY(frame()->isVisible());
        QCOMPARE(control("Text6")->text(), QStringLiteral("علي"));
        menu("Command9")->click();
        QVERIFY(!frame()->isVisible());
        // Dropping the frame by the settings button leaves the same state as cancelling: only the
        // seeded subject, in the record set and in the table.
        QCOMPARE(m_window->adodc2().recordCount(), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM IDE")), 1);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file, so
// its generated code has to be compiled here, after the class.
ZORV_TEST_MAIN_ON_BOTH_ENGINES(tst_Registration)
#include "tst_Registration.moc"
