/*
 * Runs SubjectDirectory through real key presses and clicks against a small, known set of
 * subjects, then compares what the grid shows with what the tables hold and with the notices and
 * prompts that appeared. init builds a fresh shell and five subjects for each test; the test adds
 * any further rows or refusals first and then calls openWindow, so the window loads them.
 * Questions are answered from a script, so an answer has to be queued before the click that asks.
 * cleanup takes everything down in reverse order and fails the test on an unexpected error or an
 * unused answer.
 */
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "TypeText.h"
#include "app/MainWindow.h"
#include "subjects/SubjectDirectory.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTableView>

#include <memory>

// The subject directory driven as the examiner uses it: narrowing the list, deleting a subject,
// printing a group, leaving.
// The suite runs on the embedded file and on a server.
class tst_SubjectDirectory final : public QObject {
    Q_OBJECT

    const bool m_onServer;

    // The window is built on this shell, so the shell must outlive it. Members are destroyed in
    // reverse order of declaration, which keeps that true even when cleanup stops early.
    std::unique_ptr<TestShell> m_shell;
    std::unique_ptr<NoticeCatcher> m_notices;
    // Null until openWindow or a test fills it, and control() reads it unchecked. The test that
    // starts from the main window leaves it null and searches the widgets itself.
    std::unique_ptr<SubjectDirectory> m_window;
    // Filled by the print callback that openWindow installs, one entry per call, with the parent
    // widget at the same index in m_printParents.
    QStringList m_printed;
    QList<QWidget*> m_printParents;

    // Asked for at each use, since init replaces the shell and its folder before every test.
    QString subjects() const { return m_shell->folder.subjectDatabase(); }

    // A QVERIFY that fails in here returns from this helper only: the test is marked as failed,
    // but its caller runs on. The group column stays in quotes because GROUP is an SQL keyword.
    void addSubject(const QString& code, const QString& first, const QString& last, const QString& group,
                    bool withAnswer = true) {
        QVERIFY(execSql(subjects(), QStringLiteral("INSERT INTO IDE (Code, FName, LName, \"Group\") VALUES (?, ?, ?, ?)"),
                        {code, first, last, group}));
        // Answer columns are named by item number, so this stores the answer 2 to item 1. Passing
        // false leaves a subject that exists in IDE alone.
        if (withAnswer)
            QVERIFY(execSql(subjects(), QStringLiteral("INSERT INTO Answer (Code, \"1\") VALUES (?, '2')"), {code}));
    }

    // Call it after the test's rows are in place. Printing is replaced by a recorder, so a click
    // on print leaves a group and a parent to compare. The wait for activation matters because
    // focus and typed keys depend on an active window.
    void openWindow() {
        m_window = std::make_unique<SubjectDirectory>(m_shell->shell, [this](QWidget* parent, const QString& group) {
            m_printed << group;
            m_printParents << parent;
        });
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Ends the run when the name or the type does not match. QVERIFY cannot be used here, as it
    // returns without a value, and a null pointer would only crash later without naming the
    // control.
    template <typename T>
    T* control(const char* name) const {
        T* found = m_window->findChild<T*>(QString::fromUtf8(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }

    // Column 0 holds the code. Only rows the model has loaded so far are counted, so on a long
    // list this is the top part until the grid has been scrolled.
    QStringList gridCodes() const {
        const QAbstractItemModel* model = control<QTableView>("DataGrid1")->model();
        QStringList codes;
        for (int row = 0; row < model->rowCount(); ++row) codes << model->index(row, 0).data().toString();
        return codes;
    }

    // Reads the table itself, not the window, so a row that merely left the grid is still found.
    // The table name is pasted in because SQL cannot bind one; callers pass fixed names.
    QStringList storedCodes(const QString& table) const {
        QStringList codes;
        for (const QVariant& v : queryColumn(subjects(), QStringLiteral("SELECT Code FROM %1 ORDER BY rowid").arg(table)))
            codes << v.toString();
        return codes;
    }

    // Selecting everything first makes the new text replace the old one. Empty text would send no
    // key at all, so a Backspace removes the selection instead and the box still sees an edit.
    void typeInto(const char* selector, const QString& text) {
        auto* box = control<QComboBox>(selector);
        box->lineEdit()->selectAll();
        if (text.isEmpty()) QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
        else TypeText(box->lineEdit(), text);
    }

    // The code goes in key by key, so whatever the box does to typed characters takes part in the
    // test. The click returns after any question has been answered, hence expectQuestion comes
    // before this call.
    void deleteCode(const QString& code) {
        auto* box = control<QLineEdit>("Text5");
        box->clear();
        TypeText(box, code);
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    }

public:
    explicit tst_SubjectDirectory(bool onServer) : m_onServer(onServer) {}

private slots:
    // The five subjects overlap on purpose: علي is the first name of 1 and 2, رضايي the last name
    // of 1 and 3, and group C holds 2, 3 and 5. Any two filters therefore give different lists,
    // and subject 4 brings a quote. Changing a row here changes the expected codes in most tests
    // below.
    void init() {
        m_shell = std::make_unique<TestShell>(m_onServer);
        QVERIFY(m_shell->folder.isValid());
        // Set up before any window exists, so that no notice of the test is missed.
        m_notices = std::make_unique<NoticeCatcher>();
        m_printed.clear();
        m_printParents.clear();
        addSubject(QStringLiteral("1"), QStringLiteral("علي"), QStringLiteral("رضايي"), QStringLiteral("A"));
        addSubject(QStringLiteral("2"), QStringLiteral("علي"), QStringLiteral("احمدي"), QStringLiteral("C"));
        addSubject(QStringLiteral("3"), QStringLiteral("مريم"), QStringLiteral("رضايي"), QStringLiteral("C"));
        addSubject(QStringLiteral("4"), QStringLiteral("O'Neil"), QStringLiteral("Smith"), QStringLiteral("B"));
        addSubject(QStringLiteral("5"), QStringLiteral("سارا"), QStringLiteral("کريمي"), QStringLiteral("C"));
    }

    // The window goes first, so errors raised while it closes are still counted. If a check fails,
    // the resets after it are skipped and the next init replaces the old objects.
    void cleanup() {
        m_window.reset();
        QVERIFY2(m_shell->prompts.errors().isEmpty(), qPrintable(m_shell->prompts.errors().join(QLatin1Char('\n'))));
        QVERIFY(m_shell->prompts.allAnswersUsed());
        m_notices.reset();
        m_shell.reset();
    }

    // The newer buttons (export, edit, retest, history) stand on the window's grid with print and
    // exit: two columns of one width, rows shared, nothing over anything else.
    void buttonsStandOnOneGridClearOfEachOther() {
        // Print gets an empty callback and the other buttons get stubs, because this test looks at
        // their places and never clicks them.
        m_window = std::make_unique<SubjectDirectory>(m_shell->shell, SubjectDirectory::GroupPrint{});
        const auto none = [](QWidget*, const QString&) { return false; };
        m_window->setSubjectActions({none, none, none});
        m_window->setExportAction([](QWidget*, const QString&, const QString&) {});
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QList<QWidget*> shown;
        // Direct children only: a combo box's line edit or a grid's viewport lies inside its
        // parent and would count as an overlap.
        for (QWidget* child : m_window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisible()) shown << child;
        // Each pair is compared once, as j starts after i. Widgets that merely touch pass, because
        // intersects needs a shared pixel.
        for (int i = 0; i < shown.size(); ++i) {
            QVERIFY2(m_window->rect().contains(shown[i]->geometry()), qPrintable(shown[i]->objectName()));
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                         qPrintable(shown[i]->objectName() + QLatin1Char('/') + shown[j]->objectName()));
        }
        // Sets drop equal values, so six buttons in two columns and three rows must leave two left
        // edges, three top edges and one width.
        QSet<int> lefts, tops, widths;
        for (const char* name : {"Command1", "Command6", "CommandExport", "CommandEditSubject", "CommandRetest",
                                 "CommandHistory"}) {
            auto* button = m_window->findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY2(button && button->isVisible(), name);
            lefts << button->x();
            tops << button->y();
            widths << button->width();
            // The caption needs more than 8 pixels to spare: on a button 100 wide, a text of 91
            // passes and one of 92 fails.
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width() - 8, name);
        }
        QCOMPARE(lefts.size(), 2);
        QCOMPARE(tops.size(), 3);
        QCOMPARE(widths.size(), 1);
    }

    void gridShowsEverySubjectInTableOrderUnderPersianTitles() {
        openWindow();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("کد آزمودني"));
        const QAbstractItemModel* model = control<QTableView>("DataGrid1")->model();
        QCOMPARE(model->columnCount(), 4);
        QStringList titles;
        for (int c = 0; c < 4; ++c) titles << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{QStringLiteral("کد"), QStringLiteral("نام"), QStringLiteral("نام خانوادگي"),
                                      QStringLiteral("گروه")}));
        QCOMPARE(gridCodes(), (QStringList{"1", "2", "3", "4", "5"}));
        // Rows and columns count from 0, so (2, 1) is the first name of subject 3 and (2, 3) its
        // group.
        QCOMPARE(model->index(2, 1).data().toString(), QStringLiteral("مريم"));
        QCOMPARE(model->index(2, 3).data().toString(), QStringLiteral("C"));
    }

    // A long list is handed to the grid as it scrolls: holding the scroll bar at the bottom
    // reaches the last subject, and a filter starts again from the top.
    void gridReachesTheLastSubjectOfALongListByScrolling() {
        // The recursion yields 6 to 1500, which is 1495 rows; with the five from init that makes
        // 1500, and row 1499 holds code 1500. All the new rows are in group D, so the filter on C
        // below still finds the original three.
        QVERIFY(execSql(subjects(),
                        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 6 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                                       "INSERT INTO IDE (Code, FName, \"Group\") SELECT i, 'n', 'D' FROM n")));
        openWindow();
        auto* grid = control<QTableView>("DataGrid1");
        // Proves that the list arrives in portions. Were it loaded whole, the loop below would not
        // run and scrolling would go untested.
        QVERIFY(grid->model()->rowCount() < 1500);
        // Every portion that arrives moves the maximum further down, so the bar is set again each
        // time and events are processed to let the grid fetch. The limit of 50 steps ends the loop
        // if loading stalls, and the count check then fails.
        for (int step = 0; step < 50 && grid->model()->rowCount() < 1500; ++step) {
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
        QCOMPARE(grid->model()->rowCount(), 1500);
        QCOMPARE(grid->model()->index(1499, 0).data().toString(), QStringLiteral("1500"));
        typeInto("Combo3", QStringLiteral("C"));
        QCOMPARE(gridCodes(), (QStringList{"2", "3", "5"}));
    }

    // Each row fills one selector and then another, which must replace the first filter and not
    // add to it. In the first case علي alone gives 1 and 2, then group C gives 2, 3 and 5; both
    // filters together would leave only 2.
    void selectorsNarrowTheListByExactText_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("beforeText");
        QTest::addColumn<QByteArray>("selector");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("group C empties the first name") << QByteArray("DataCombo6") << QStringLiteral("علي")
                                                        << QByteArray("Combo3") << QStringLiteral("C")
                                                        << QStringList{"2", "3", "5"};
        QTest::newRow("last name empties the group") << QByteArray("Combo3") << QStringLiteral("A")
                                                     << QByteArray("DataCombo1") << QStringLiteral("رضايي")
                                                     << QStringList{"1", "3"};
        QTest::newRow("first name empties the last name") << QByteArray("DataCombo1") << QStringLiteral("رضايي")
                                                          << QByteArray("DataCombo6") << QStringLiteral("علي")
                                                          << QStringList{"1", "2"};
        // The text عل begins the name علي of subject 2, who is in group C, so a prefix or
        // substring match would show a row here.
        QTest::newRow("part of a name matches nobody") << QByteArray("Combo3") << QStringLiteral("C")
                                                       << QByteArray("DataCombo6") << QStringLiteral("عل")
                                                       << QStringList{};
        QTest::newRow("quote in a name is matched literally") << QByteArray("Combo3") << QStringLiteral("B")
                                                              << QByteArray("DataCombo6") << QStringLiteral("O'Neil")
                                                              << QStringList{"4"};
        // Both selectors are the same box here. Erasing it filters by an empty group, which no
        // subject has, and does not bring the whole list back.
        QTest::newRow("erased group shows nobody") << QByteArray("Combo3") << QStringLiteral("C")
                                                   << QByteArray("Combo3") << QString() << QStringList{};
    }
    void selectorsNarrowTheListByExactText() {
        QFETCH(QByteArray, before);
        QFETCH(QString, beforeText);
        QFETCH(QByteArray, selector);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        openWindow();
        typeInto(before.constData(), beforeText);
        // The first filter must find someone, otherwise an empty list at the end could be left
        // over from it.
        QVERIFY(!gridCodes().isEmpty());
        typeInto(selector.constData(), text);
        QCOMPARE(gridCodes(), codes);
        QCOMPARE(control<QComboBox>(selector.constData())->currentText(), text);
        // The earlier selector has to end up empty, so the boxes never suggest a combined filter.
        // QString() equals an empty text in this comparison.
        QCOMPARE(control<QComboBox>(before.constData())->currentText(), QString());
    }

    // The name list is filled from the subjects shown at the moment it opens. Group C gives علي,
    // مريم and سارا in table order, so the expected order also proves the sorting.
    void nameListFollowsTheListAndAChoiceFilters() {
        openWindow();
        typeInto("Combo3", QStringLiteral("C"));
        auto* first = control<QComboBox>("DataCombo6");
        first->showPopup();
        QStringList entries;
        for (int i = 0; i < first->count(); ++i) entries << first->itemText(i);
        // Names of group C, each once, in Persian order; opening the list leaves the box empty.
        QCOMPARE(entries, (QStringList{QStringLiteral("سارا"), QStringLiteral("علي"), QStringLiteral("مريم")}));
        QCOMPARE(first->currentText(), QString());
        QCOMPARE(gridCodes(), (QStringList{"2", "3", "5"}));
        QAbstractItemView* view = first->view();
        // Item views take mouse events on their viewport, so the click goes there, at the centre
        // of the third entry.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first->model()->index(2, 0)).center());
        // The choice may be applied only after further events, so this comparison retries. The
        // filter then leaves subject 3 and empties the group box.
        QTRY_COMPARE(first->currentText(), QStringLiteral("مريم"));
        QCOMPARE(gridCodes(), QStringList{"3"});
        QCOMPARE(control<QComboBox>("Combo3")->currentText(), QString());
    }

    // The whole list's names: each once, blanks of no name left out, a quote kept as typed.
    void nameListOfTheWholeListHoldsEachNameOnce() {
        // Adds an empty first name, a missing one (subject 7 has only a code) and a second سارا.
        // Eight subjects must still give four names.
        addSubject(QStringLiteral("6"), QString(), QStringLiteral("x"), QStringLiteral("A"));
        QVERIFY(execSql(subjects(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('7')")));
        addSubject(QStringLiteral("8"), QStringLiteral("سارا"), QStringLiteral("y"), QStringLiteral("G"));
        openWindow();
        auto* first = control<QComboBox>("DataCombo6");
        first->showPopup();
        QStringList entries;
        for (int i = 0; i < first->count(); ++i) entries << first->itemText(i);
        // Sorted by character code to compare contents alone; the order of the list is checked in
        // the group C test.
        entries.sort();
        QCOMPARE(entries, (QStringList{QStringLiteral("O'Neil"), QStringLiteral("سارا"), QStringLiteral("علي"),
                                       QStringLiteral("مريم")}));
        first->hidePopup();
    }

    void deleteRemovesBothRowsOfOneSubjectAndShowsEveryoneAgain_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("digit 3") << QStringLiteral("3");
        // The code box holds 0-9 whichever keyboard typed the digit.
        QTest::newRow("Persian digit 3") << QStringLiteral("۳");
        // Looks much like the Persian 3 but is a different character, so it needs a conversion of
        // its own.
        QTest::newRow("Arabic-Indic digit 3") << QStringLiteral("٣");
    }
    // The list is narrowed to group C first so that the end shows the filter is gone: the grid
    // must hold 1, 2, 4 and 5, while a filter still in force would show 2 and 5.
    void deleteRemovesBothRowsOfOneSubjectAndShowsEveryoneAgain() {
        QFETCH(QString, typed);
        openWindow();
        typeInto("Combo3", QStringLiteral("C"));
        m_shell->prompts.expectQuestion(true);
        deleteCode(typed);
        QCOMPARE(m_shell->prompts.last()->kind, ScriptedPrompts::Kind::Question);
        QCOMPARE(m_shell->prompts.last()->text, QStringLiteral("آيا براي حذف کردن مطمئن هستيد؟"));
        QCOMPARE(m_shell->prompts.last()->title, QStringLiteral("Zorv"));
        QCOMPARE(m_notices->texts(), QStringList{QStringLiteral("حذف با موفقيت انجام گرفت")});
        QCOMPARE(storedCodes(QStringLiteral("IDE")), (QStringList{"1", "2", "4", "5"}));
        // The subject's answers must go together with the subject; a row left here would belong to
        // nobody.
        QCOMPARE(storedCodes(QStringLiteral("Answer")), (QStringList{"1", "2", "4", "5"}));
        QCOMPARE(gridCodes(), (QStringList{"1", "2", "4", "5"}));
        auto* box = control<QLineEdit>("Text5");
        QCOMPARE(box->text(), QString());
        // The window-level focus: where typing goes once the window is active again.
        QCOMPARE(m_window->focusWidget(), box);
    }

    void deleteThatRemovesNothing_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("answer");  // -1: no question expected
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty code") << QString() << -1 << QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد");
        QTest::newRow("unknown code") << QStringLiteral("99") << -1 << QStringLiteral("فردي با اين کد وجود ندارد");
        // Pasted into a WHERE clause as it stands, this text would make the condition true for
        // every row. It must count as one unknown code and delete nobody.
        QTest::newRow("quote in the code") << QStringLiteral("1' OR '1'='1") << -1
                                           << QStringLiteral("فردي با اين کد وجود ندارد");
        // The question appears because subject 2 exists, and No ends the matter without a notice.
        QTest::newRow("answered No") << QStringLiteral("2") << 0 << QString();
    }
    void deleteThatRemovesNothing() {
        QFETCH(QString, code);
        QFETCH(int, answer);
        QFETCH(QString, notice);
        openWindow();
        // An answer is queued only where a question is due, since cleanup fails on one that is
        // never used.
        if (answer >= 0) m_shell->prompts.expectQuestion(answer != 0);
        deleteCode(code);
        QCOMPARE(m_notices->texts(), notice.isEmpty() ? QStringList() : QStringList{notice});
        // Counts the prompts really shown, so a question asked for an empty or unknown code is
        // caught as well.
        QCOMPARE(m_shell->prompts.shown().size(), answer >= 0 ? 1 : 0);
        QCOMPARE(storedCodes(QStringLiteral("IDE")), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(storedCodes(QStringLiteral("Answer")), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(gridCodes(), (QStringList{"1", "2", "3", "4", "5"}));
    }

    // Deletes on Answer are made to fail with a known text. The row in IDE must survive too, so
    // the two deletes have to stand or fall together; one kept without the other would leave half
    // a subject.
    void failedDeleteLeavesTheSubjectWhole() {
        QVERIFY(addRefusal(subjects(), QStringLiteral("Answer"), QStringLiteral("DELETE"), QStringLiteral("disk I/O error")));
        openWindow();
        m_shell->prompts.expectQuestion(true);
        deleteCode(QStringLiteral("3"));
        // The question was shown first, so the last prompt is the report of the failure. It must
        // carry the database's own text.
        const auto* box = m_shell->prompts.last();
        QCOMPARE(box->kind, ScriptedPrompts::Kind::Message);
        QCOMPARE(box->title, QStringLiteral("Error"));
        QCOMPARE(box->icon, Prompts::Icon::Warning);
        QVERIFY2(box->text.contains(QStringLiteral("disk I/O error")), qPrintable(box->text));
        QVERIFY(m_notices->texts().isEmpty());
        QCOMPARE(storedCodes(QStringLiteral("IDE")), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(storedCodes(QStringLiteral("Answer")), (QStringList{"1", "2", "3", "4", "5"}));
    }

    void subjectWithoutAnswerRowIsDeleted() {
        // Deleting from Answer affects no row for this subject, and that must count as success,
        // not as a failure.
        addSubject(QStringLiteral("6"), QStringLiteral("رضا"), QStringLiteral("نوري"), QStringLiteral("D"), false);
        openWindow();
        m_shell->prompts.expectQuestion(true);
        deleteCode(QStringLiteral("6"));
        QCOMPARE(m_notices->texts(), QStringList{QStringLiteral("حذف با موفقيت انجام گرفت")});
        QCOMPARE(storedCodes(QStringLiteral("IDE")), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(storedCodes(QStringLiteral("Answer")), (QStringList{"1", "2", "3", "4", "5"}));
    }

    // The first click has no group chosen, so it must give the notice and leave the callback
    // alone. After B is chosen the same button calls it exactly once.
    void printByGroupNeedsAGroup() {
        openWindow();
        auto* print = control<QPushButton>("Command1");
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(m_notices->texts(), QStringList{QStringLiteral("شما بايد گروه آزمودني مورد نظر را انتخاب كنيد")});
        QVERIFY(m_printed.isEmpty());
        typeInto("Combo3", QStringLiteral("B"));
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(m_printed, QStringList{QStringLiteral("B")});
        // value(0) gives null on an empty list where plain indexing would be invalid, so a missing
        // parent shows up as a failed comparison.
        QCOMPARE(m_printParents.value(0), m_window.get());
    }

    void leavingShowsTheMainWindowAgain_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("exit button") << false;
        QTest::newRow("Escape") << true;
    }
    void leavingShowsTheMainWindowAgain() {
        QFETCH(bool, escape);
        openWindow();
        // The key is sent to the code box, not to the window, so it also shows that a focused
        // field does not swallow Escape.
        if (escape) QTest::keyClick(control<QLineEdit>("Text5"), Qt::Key_Escape);
        else QTest::mouseClick(control<QPushButton>("Command6"), Qt::LeftButton);
        QVERIFY(!m_window->isVisible());
        // Counts the calls that bring the main window back: 0 would strand the examiner and 2
        // would mean the exit ran twice.
        QCOMPARE(m_shell->mainWindowShown, 1);
    }

    void directoryTakesTheMainWindowsPlace() {
        // Not held by a smart pointer: with WA_DeleteOnClose, Qt deletes the window when it
        // closes, and a second owner would delete it again. The QPointer turns null at that
        // moment.
        auto* main = new MainWindow(m_shell->shell);
        main->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<MainWindow> mainAlive(main);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton);
        // Deletion on close waits for the event loop, so the check retries until the pointer is
        // null.
        QTRY_VERIFY(!mainAlive);
        SubjectDirectory* directory = nullptr;
        // The main window makes the directory itself, so the test has no pointer to it and looks
        // through the top-level windows for a visible one.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<SubjectDirectory*>(window); found && found->isVisible()) directory = found;
        QVERIFY(directory);
        QPointer<SubjectDirectory> directoryAlive(directory);
        QCOMPARE(directory->findChild<QTableView*>(QStringLiteral("DataGrid1"))->model()->rowCount(), 5);
        // The main window hands the directory its export; the save dialog is where it begins.
        auto* exportButton = directory->findChild<QPushButton*>(QStringLiteral("CommandExport"));
        QVERIFY(exportButton && exportButton->isVisible());
        // An empty file name stands for a cancelled dialog, so the export begins but has nowhere
        // to write.
        m_shell->prompts.expectSaveFileName(QString());
        exportButton->click();
        QVERIFY(m_shell->prompts.lastFilter.contains(QStringLiteral("(*.sav)")));
        // Closing the main window to make room for the directory must not count as leaving the
        // program.
        QCOMPARE(m_shell->programEnded, 0);
        directory->close();
        QCOMPARE(m_shell->mainWindowShown, 1);
        QTRY_VERIFY(!directoryAlive);
    }
};

ZORV_TEST_MAIN_ON_BOTH_ENGINES(tst_SubjectDirectory)
#include "tst_SubjectDirectory.moc"
