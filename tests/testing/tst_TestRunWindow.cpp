/*
 * Drives the on-screen test window through its own controls, found by object name, and checks both
 * what it shows and what it stores. init() builds a fresh TestShell with subjects 4 and 5; a test
 * then changes rows by SQL if it needs to, and openFor() narrows the window's two sets to one code
 * and shows it. start() and goTo() bring up the wanted item, clicks and keys act on it, and
 * stored() and itemText() read the result from the database rather than from the window. cleanup()
 * removes the window before the shell it was given, then fails a test that left errors or unused
 * prompt answers.
 */
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "TypeText.h"
#include "testing/TestRunWindow.h"

#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// The on-screen test run as the subject meets it, opened the way the main window opens it (sets
// narrowed to the code); answers are read back from the file through a connection of the test's
// own.
// The suite runs on the embedded file and on a server.
class tst_TestRunWindow final : public QObject {
    Q_OBJECT

    const bool m_onServer;

    // Declared first so that it is destroyed last: the window is built on m_test->shell and must
    // not outlive it.
    std::unique_ptr<TestShell> m_test;
    std::unique_ptr<TestRunWindow> m_window;
    std::unique_ptr<NoticeCatcher> m_notices;

    QString db() const { return m_test->folder.subjectDatabase(); }
    template <typename T = QWidget>
    T* control(const char* name) const {
        // A missing control ends the whole run through qFatal, so callers can use the pointer
        // without a null check. With the default T any widget of that name matches; a test names
        // the type only when it needs that type's members.
        T* found = m_window->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }
    QLineEdit* itemBox() const { return control<QLineEdit>("Text6"); }
    QString question() const { return control<QLabel>("LblQuestion")->text(); }
    QString itemText(int item) const {
        return queryValue(db(), QStringLiteral("SELECT QUs FROM QU WHERE ID = ?"), {QString::number(item)})
            .toString();
    }
    // Answer has one column per item, named by the item's number, so the name is put into the SQL
    // text in quotes while the code is bound as a value. For item 7 the query reads SELECT "7"
    // FROM Answer WHERE Code = ?. An unanswered item is NULL and comes back as an empty string.
    QString stored(int item, const QString& code = QStringLiteral("5")) const {
        return queryValue(db(), QStringLiteral("SELECT \"%1\" FROM Answer WHERE Code = ?").arg(item), {code})
            .toString();
    }
    // Which option is selected: 0 … 3, or -1 for none.
    int selected() const {
        // Option names count from 1 and answers from 0: a checked Option3 returns 2, the same
        // number that is stored for it.
        for (int i = 0; i < 4; ++i)
            if (control<QRadioButton>(qPrintable(QStringLiteral("Option%1").arg(i + 1)))->isChecked())
                return i;
        return -1;
    }
    // Sends a real press and release to the button instead of calling setChecked(), so that the
    // window reacts as it does to the subject's mouse. The index counts from 0, as in selected().
    void clickOption(int index) {
        auto* option = control<QRadioButton>(qPrintable(QStringLiteral("Option%1").arg(index + 1)));
        QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(8, option->height() / 2));
    }
    // The Answer row gets nothing but its code, so all items start unanswered. With withIde false
    // the subject has answers but no personal details. QVERIFY returns from this helper alone: the
    // failure is recorded, but the calling test goes on.
    void addSubject(const QString& code, bool withIde = true) {
        if (withIde)
            QVERIFY(execSql(
                db(),
                QStringLiteral("INSERT INTO IDE (Code, FName, LName, Sen, Jens, Taahol, Tahsil, \"Date\", "
                               "\"Time\") VALUES (?, 'سارا', 'كريمي', '27', 'زن', 'مجرد', 'ليسانس', "
                               "'1403/05/09', '10:20:30')"),
                {code}));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES (?)"), {code}));
    }
    // Both sets are filtered before show(), so the window comes up with this subject's rows. The
    // wait for activation matters to the tests that ask for focusWidget() or send keys.
    void openFor(const QString& code) {
        m_window = std::make_unique<TestRunWindow>(m_test->shell);
        m_window->answers().filter(QStringLiteral("code"), code);
        m_window->subject().filter(QStringLiteral("code"), code);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void start() {
        control<QPushButton>("Command1")->click();
        QCOMPARE(itemBox()->text(), QStringLiteral("1"));
    }
    // Selecting the old number first makes the typed one replace it; without that, 7 typed after 1
    // would become 17. The final check stops a test from going on with a number the box has
    // changed.
    void goTo(int item) {
        itemBox()->selectAll();
        TypeText(itemBox(), QString::number(item));
        QCOMPARE(itemBox()->text(), QString::number(item));
    }

public:
    explicit tst_TestRunWindow(bool onServer) : m_onServer(onServer) {}

private slots:
    void init() {
        m_test = std::make_unique<TestShell>(m_onServer);
        QVERIFY(m_test->folder.isValid());
        m_notices = std::make_unique<NoticeCatcher>();
        // Subject 4 is the bystander: the tests work on 5, and a write that missed its filter
        // would show up in the row of 4.
        addSubject(QStringLiteral("4"));
        addSubject(QStringLiteral("5"));
    }
    void cleanup() {
        // The window goes first, while the shell still exists, so errors raised during its
        // destruction are also seen by the checks below. m_test goes last because those checks
        // read its prompts.
        m_window.reset();
        m_notices.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void openingScreenThenStartShowsItemOne() {
        openFor(QStringLiteral("5"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("صفحه اجراي تست"));
        // The names double as failure messages in QVERIFY2, so a failed check tells which control
        // was wrong.
        const char* opening[] = {"LblTitle", "LblInstruction", "LblGoal", "LblLegend", "Frame1", "Command1"};
        const char* answering[] = {"Frame2", "Text6", "LblQuestion", "CmdNext", "CmdBack", "Command5"};
        for (const char* name : opening) QVERIFY2(control(name)->isVisible(), name);
        for (const char* name : answering) QVERIFY2(!control(name)->isVisible(), name);
        QCOMPARE(control<QLabel>("LblCode")->text(), QStringLiteral(":کد آزمودني"));
        QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("5"));
        QCOMPARE(control<QLineEdit>("Text2")->text(), QStringLiteral("سارا"));
        QCOMPARE(control<QLineEdit>("Text10")->text(), QStringLiteral("10:20:30"));

        start();
        // Frame1 is left out of this list because it stays visible after the start, as checked
        // below.
        for (const char* name : {"LblTitle", "LblInstruction", "LblGoal", "LblLegend", "Command1"})
            QVERIFY2(!control(name)->isVisible(), name);
        for (const char* name : answering) QVERIFY2(control(name)->isVisible(), name);
        QVERIFY(control("Frame1")->isVisible());
        QCOMPARE(question(), itemText(1));
        QCOMPARE(control<QGroupBox>("Frame2")->title(), QStringLiteral("1"));
        QCOMPARE(selected(), -1);
        // With no stored answer there is no checked option to take the focus, so it rests on
        // Text1. Compare theFocusFollowsTheCheckedOption(), where a stored answer draws it to the
        // option.
        QCOMPARE(m_window->focusWidget(), control("Text1"));
    }

    // The focus frame stands on the option the digit chose, and on the checked one of an item
    // shown with its answer, never on another option that would look chosen too.
    void theFocusFollowsTheCheckedOption() {
        // Item 2 gets the answer 3 before the window opens; it is the item that Enter leads to
        // further down.
        QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET \"2\" = '3' WHERE Code = '5'")));
        openFor(QStringLiteral("5"));
        QCOMPARE(m_window->focusWidget(), control("Command1"));
        QTest::keyClick(control("Command1"), Qt::Key_Return);
        QCOMPARE(itemBox()->text(), QStringLiteral("1"));
        // The focus starts on a different option from the one the digit picks, so the check below
        // proves that it moved. Digits count from 1: key 3 checks Option3, which is index 2 and is
        // stored as "2".
        control("Option1")->setFocus();
        QTest::keyClick(m_window->focusWidget(), Qt::Key_3);
        QCOMPARE(selected(), 2);
        QCOMPARE(stored(1), QStringLiteral("2"));
        QCOMPARE(m_window->focusWidget(), control("Option3"));
        // Enter on an option goes on to the next item, whose stored answer takes the focus.
        QTest::keyClick(m_window->focusWidget(), Qt::Key_Return);
        QCOMPARE(itemBox()->text(), QStringLiteral("2"));
        QCOMPARE(selected(), 3);
        QCOMPARE(m_window->focusWidget(), control("Option4"));
    }

    void startShowsTheStoredAnswerOfItemOne() {
        QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET \"1\" = '2' WHERE Code = '5'")));
        openFor(QStringLiteral("5"));
        start();
        QCOMPARE(selected(), 2);
    }

    void eachClickIsInTheFileAtOnce() {
        openFor(QStringLiteral("5"));
        start();
        goTo(7);
        QCOMPARE(question(), itemText(7));
        // stored() uses the test's own connection, so it finds the answer only if the click has
        // already committed it. The second click shows that a later choice replaces the earlier
        // one.
        clickOption(2);
        QCOMPARE(stored(7), QStringLiteral("2"));
        clickOption(3);
        QCOMPARE(stored(7), QStringLiteral("3"));
        // Going on to an unanswered item clears the options; coming back shows the answer.
        control<QPushButton>("CmdNext")->click();
        QCOMPARE(question(), itemText(8));
        QCOMPARE(selected(), -1);
        control<QPushButton>("CmdBack")->click();
        QCOMPARE(selected(), 3);
        // Another subject's row is untouched.
        QVERIFY(stored(7, QStringLiteral("4")).isEmpty());
        QVERIFY(m_notices->texts().isEmpty());
    }

    // Each row starts on item "from", plays the steps, and then gives the number in the box, the
    // item on screen and the notices. Box and item are separate columns because they can differ: 0
    // is a rest value that the box may hold while the last item stays on screen.
    void navigationAtTheEnds_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("next on 30") << 30 << QStringList{"next"} << "30" << 30 << QStringList{"پايان"};
        // Going back from 1 puts 0 in the box without a notice and keeps item 1. A second step
        // back returns the box to 1 and gives the notice.
        QTest::newRow("back on 1") << 1 << QStringList{"back"} << "0" << 1 << QStringList();
        QTest::newRow("back on 1 twice")
            << 1 << QStringList{"back", "back"} << "1" << 1 << QStringList{"شروع"};
        QTest::newRow("rest value keeps the item")
            << 12 << QStringList{"select", "type 0"} << "0" << 12 << QStringList();
        QTest::newRow("next from 0") << 1 << QStringList{"back", "next"} << "1" << 1 << QStringList();
        // An empty box does not stay empty: it turns to 1 and item 1 is shown, whatever item was
        // there before.
        QTest::newRow("box emptied") << 9 << QStringList{"select", "backspace"} << "1" << 1 << QStringList();
        // The 4 alone would be item 4, but with the 5 the box reads 45, which is past the last
        // item, so it is set to 30 with the end notice.
        QTest::newRow("4 then 5") << 1 << QStringList{"select", "type 4", "type 5"} << "30" << 30
                                  << QStringList{"پايان"};
        // The 0 is first the rest value; the 5 after it makes 05, which the box rewrites as 5.
        QTest::newRow("leading zero") << 1 << QStringList{"select", "type 05"} << "5" << 5 << QStringList();
        QTest::newRow("Enter is next") << 3 << QStringList{"enter"} << "4" << 4 << QStringList();
    }
    void navigationAtTheEnds() {
        QFETCH(int, from);
        QFETCH(QStringList, steps);
        QFETCH(QString, box);
        QFETCH(int, shown);
        QFETCH(QStringList, notices);
        openFor(QStringLiteral("5"));
        start();
        goTo(from);
        // Drops whatever start() and goTo() may have caused, so that only the notices of the steps
        // are compared.
        m_notices->clear();
        itemBox()->setFocus();
        for (const QString& step : steps) {
            // A step that matches none of the names is "type " followed by the keys; mid(5) cuts
            // off that prefix, so "type 05" types 05.
            if (step == QLatin1String("next"))
                control<QPushButton>("CmdNext")->click();
            else if (step == QLatin1String("back"))
                control<QPushButton>("CmdBack")->click();
            else if (step == QLatin1String("enter"))
                QTest::keyClick(itemBox(), Qt::Key_Return);
            else if (step == QLatin1String("select"))
                itemBox()->selectAll();
            else if (step == QLatin1String("backspace"))
                QTest::keyClick(itemBox(), Qt::Key_Backspace);
            else
                TypeText(itemBox(), step.mid(5));
        }
        // Retries while events are processed, because a notice need not be there as soon as the
        // key or click returns. The checks after it then see the settled window.
        QTRY_COMPARE(m_notices->texts(), notices);
        QCOMPARE(itemBox()->text(), box);
        QCOMPARE(question(), itemText(shown));
        QCOMPARE(control<QGroupBox>("Frame2")->title(), QString::number(shown));
    }

    void numberBoxesRefuseOtherKeys() {
        openFor(QStringLiteral("5"));
        start();
        goTo(6);
        TypeText(itemBox(), QStringLiteral("a"));
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("شما بايد عدد وارد كنيد")});
        QCOMPARE(itemBox()->text(), QStringLiteral("6"));
        QCOMPARE(question(), itemText(6));

        auto* age = control<QLineEdit>("Text5");
        age->selectAll();
        // The x is refused with the second notice and the typing goes on. The digits left are
        // 1234, of which the box keeps three: 123.
        TypeText(age, QStringLiteral("1x234"));
        QTRY_COMPARE(m_notices->texts().size(), 2);
        QCOMPARE(age->text(), QStringLiteral("123"));

        // The digit keys of a Persian keyboard type "۰" … "۹": they are the digits 0-9.
        itemBox()->selectAll();
        TypeText(itemBox(), QStringLiteral("۱۲"));
        QCOMPARE(itemBox()->text(), QStringLiteral("12"));
        QCOMPARE(question(), itemText(12));
        age->selectAll();
        // The two digits come from different Unicode blocks, Persian for the 4 and Arabic-Indic
        // for the 2; both must end up as 0-9.
        TypeText(age, QStringLiteral("۴٢"));
        QCOMPARE(age->text(), QStringLiteral("42"));
        // Pasted, too; a paste that is no number is refused whole.
        QApplication::clipboard()->setText(QStringLiteral("۲۵"));
        age->selectAll();
        age->paste();
        QCOMPARE(age->text(), QStringLiteral("25"));
        QApplication::clipboard()->setText(QStringLiteral("۲x"));
        age->selectAll();
        age->paste();
        QCOMPARE(age->text(), QStringLiteral("25"));
        // Still the two notices for the typed letters: neither the fourth digit nor the refused
        // paste has added one.
        QCOMPARE(m_notices->texts().size(), 2);
    }

    void anAnswerThatIsNoCodeSelectsNothing() {
        // Answers run from 0 to 3, so 7 matches no option, while the 1 of item 2 does. Moving to
        // item 2 and back checks that its selection does not linger on item 1, and that showing
        // the 7 does not overwrite it.
        QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET \"1\" = '7', \"2\" = '1' WHERE Code = '5'")));
        openFor(QStringLiteral("5"));
        start();
        QCOMPARE(selected(), -1);
        control<QPushButton>("CmdNext")->click();
        QCOMPARE(selected(), 1);
        control<QPushButton>("CmdBack")->click();
        QCOMPARE(selected(), -1);
        QCOMPARE(stored(1), QStringLiteral("7"));
    }

    void leavingStoresAnswersAndDetails_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("exit button") << "exit";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    void leavingStoresAnswersAndDetails() {
        QFETCH(QString, way);
        openFor(QStringLiteral("5"));
        start();
        // Answers items 1 to 10 with item % 4, so all four options occur: item 3 stores 3, item 4
        // stores 0, item 5 stores 1. Items 11 to 30 stay unanswered and must still be empty at the
        // end.
        for (int item = 1; item <= 10; ++item) {
            clickOption(item % 4);
            control<QPushButton>("CmdNext")->click();
        }
        auto* lastName = control<QLineEdit>("Text3");
        // The name is still being edited when the window is left: the box keeps the focus, so the
        // window itself has to store the text on its way out.
        lastName->setFocus();
        lastName->selectAll();
        TypeText(lastName, QStringLiteral("كريمي نژاد"));
        if (way == QLatin1String("exit"))
            control<QPushButton>("Command5")->click();
        else if (way == QLatin1String("escape"))
            QTest::keyClick(lastName, Qt::Key_Escape);
        else
            m_window->close();
        QVERIFY(!m_window->isVisible());
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT LName FROM IDE WHERE Code = '5'")).toString(),
                 QStringLiteral("كريمي نژاد"));
        for (int item = 1; item <= 30; ++item)
            QCOMPARE(stored(item), item <= 10 ? QString::number(item % 4) : QString());
    }

    void longItemTextsWrapFromTheRight() {
        const QString text = QStringLiteral(
            "وقتي كسي مرا مسخره مي كند يا به من بي احترامي مي كند، آن قدر خشمگين "
            "مي شوم كه دلم مي خواهد همان لحظه جوابش را بدهم\r\nو تا مدتي آرام نمي شوم");
        // Changed before the window opens, so the set it loads already has the long text.
        QVERIFY(execSql(db(), QStringLiteral("UPDATE QU SET QUs = ? WHERE ID = '3'"), {text}));
        openFor(QStringLiteral("5"));
        start();
        goTo(3);
        auto* label = control<QLabel>("LblQuestion");
        QCOMPARE(label->text(), text);
        QVERIFY(label->wordWrap());
        QCOMPARE(label->layoutDirection(), Qt::RightToLeft);
        // Three lines at least: the line break and the wrap of the long first line.
        QVERIFY(label->heightForWidth(label->contentsRect().width()) >= 3 * label->fontMetrics().height());
        // The wrapped text must also fit the label's real height, or its last lines would be cut
        // off.
        QVERIFY(label->heightForWidth(label->contentsRect().width()) <= label->height());
    }

    void aFailedCommitIsToldAndShowsWhatIsStored() {
        // Makes updates of Answer fail until dropRefusal(). The click then has to fall back to
        // what is stored, here nothing, with a single warning.
        QVERIFY(addRefusal(db(), QStringLiteral("Answer"), QStringLiteral("UPDATE"), QStringLiteral("disk full")));
        openFor(QStringLiteral("5"));
        start();
        clickOption(1);
        QCOMPARE(selected(), -1);
        QVERIFY(stored(1).isEmpty());
        QCOMPARE(m_test->prompts.shown().size(), 1);
        QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::Warning);

        QVERIFY(dropRefusal(db(), QStringLiteral("Answer")));
        // The same click works once the refusal is gone, so a failed commit does not leave the
        // window stuck.
        clickOption(1);
        QCOMPARE(stored(1), QStringLiteral("1"));
        control<QPushButton>("Command5")->click();
        QVERIFY(!m_window->isVisible());
    }

    void aSubjectWithoutIdeRowStillAnswers() {
        // Without an IDE row there is nothing to hold the details, so the boxes are empty and
        // read-only, while answers go to the Answer row as usual. The stored "0" is a real answer,
        // distinct from the empty string of an unanswered item.
        addSubject(QStringLiteral("9"), false);
        openFor(QStringLiteral("9"));
        QVERIFY(control<QLineEdit>("Text2")->text().isEmpty());
        QVERIFY(control<QLineEdit>("Text2")->isReadOnly());
        start();
        clickOption(0);
        QCOMPARE(stored(1, QStringLiteral("9")), QStringLiteral("0"));
        control<QPushButton>("Command5")->click();
        QVERIFY(!m_window->isVisible());
    }
};

ZORV_TEST_MAIN_ON_BOTH_ENGINES(tst_TestRunWindow)
#include "tst_TestRunWindow.moc"
