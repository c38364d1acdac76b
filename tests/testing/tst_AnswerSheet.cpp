/*
 * Drives the answer sheet window with simulated key presses and button clicks and checks both
 * sides of it: what the boxes, the focus and the counter show, and what the database file holds. A
 * test opens the window, selects a subject, types from a given box on and then reads the thirty
 * answer columns back. init gives each test a fresh folder with subjects 5 and 6, so stored
 * answers that a test wants to see loaded must be written before select. cleanup fails a test that
 * left prompt errors or an unused scripted answer behind.
 */
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "TypeText.h"
#include "testing/AnswerSheet.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

// Keying in a paper answer sheet: a subject is selected by code, digits typed into the thirty
// boxes go into the subject's Answer row, which reaches the file on Save, every ten digits or so
// and when the window closes. The file is read back through a connection of the test's own.
class tst_AnswerSheet final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Built on the shell inside m_test, so it has to be destroyed before it. Being declared later,
    // it also goes first if the fixture itself is torn down.
    std::unique_ptr<AnswerSheet> m_window;
    std::unique_ptr<NoticeCatcher> m_notices;

    QString db() const { return m_test->folder.subjectDatabase(); }
    template <typename T = QLineEdit>
    T* control(const QString& name) const {
        // A missing control ends the whole run here instead of giving back null, so the callers
        // use the result without a check.
        T* found = m_window->findChild<T*>(name);
        if (!found) qFatal("no control %s", qPrintable(name));
        return found;
    }
    QLineEdit* box(int item) const { return control(QStringLiteral("Txt1_%1").arg(item)); }
    QPushButton* button(const char* name) const { return control<QPushButton>(QLatin1String(name)); }
    QWidget* focus() const { return m_window->focusWidget(); }
    // Reads the columns "1" to "30" with one query each. The column name is quoted because a bare
    // 1 in SQL is the number 1, not the column. NULL and an empty text both come back as an empty
    // string, so a test that cares about the difference has to ask queryValue itself.
    QStringList stored(const QString& code = QStringLiteral("5")) const {
        QStringList answers;
        for (int item = 1; item <= 30; ++item)
            answers << queryValue(db(), QStringLiteral("SELECT \"%1\" FROM Answer WHERE Code = ?").arg(item),
                                  {code})
                           .toString();
        return answers;
    }
    // Builds the list that stored() is compared with: sheet("0123") gives "0", "1", "2", "3" and
    // then 26 empty strings. A gap in the middle is made by editing the list afterwards, as
    // tenDigitsInARowReachTheFileBeforeSave does.
    static QStringList sheet(const QString& firstAnswers) {
        QStringList answers;
        for (int item = 0; item < 30; ++item)
            answers << (item < firstAnswers.size() ? QString(firstAnswers[item]) : QString());
        return answers;
    }
    // A failed QVERIFY in this helper returns from the helper alone; the calling test runs on,
    // already marked as failed. Without the Answer row the subject is registered but has nowhere
    // to keep answers yet.
    void addSubject(const QString& code, const QString& firstName, bool withAnswerRow = true) {
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName, LName) VALUES (?, ?, 'محمدي')"),
                        {code, firstName}));
        if (withAnswerRow)
            QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES (?)"), {code}));
    }
    // The tests depend on the keyboard focus, so this waits until the window is active before a
    // key is sent.
    void openWindow() {
        m_window = std::make_unique<AnswerSheet>(m_test->shell);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    // Replaces the code and presses the selection button. An empty code needs the Backspace,
    // because typing nothing over the selected text would leave the old code standing.
    void select(const QString& code) {
        auto* codeBox = control(QStringLiteral("Text4"));
        codeBox->setFocus();
        codeBox->selectAll();
        if (code.isEmpty()) QTest::keyClick(codeBox, Qt::Key_Backspace);
        TypeText(codeBox, code);
        button("Command3")->click();
    }
    // Types the keys into the box that has the focus, starting in the box given.
    void typeFrom(int item, const QString& keys) {
        box(item)->setFocus();
        // With the old digit selected, the new one replaces it in a box that already holds an
        // answer.
        box(item)->selectAll();
        // The focus is looked up again for every key, since an accepted digit moves it on:
        // typeFrom(1, "0123") fills boxes 1 to 4. A refused key leaves it, and the next key goes
        // to the same box.
        for (const QChar key : keys) TypeText(focus(), QString(key));
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        m_notices = std::make_unique<NoticeCatcher>();
        addSubject(QStringLiteral("5"), QStringLiteral("علي"));
        addSubject(QStringLiteral("6"), QStringLiteral("زهرا"));
    }
    void cleanup() {
        // The order matters: the window goes before the shell it was built on, and the prompts are
        // checked before m_test, which owns them, is gone.
        m_window.reset();
        m_notices.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void selectingNeedsTheCodeOfARegisteredSubject_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty") << QString() << "شما بايد شماره آزمودني مورد نظر را وارد كنيد";
        QTest::newRow("unknown") << "55"
                                 << "فردي با اين مشخصات وجود ندارد";
        // Pasted into the SQL text this would match every subject; taken as a plain value it
        // matches none.
        QTest::newRow("quoted condition") << "5' OR '1'='1"
                                          << "فردي با اين مشخصات وجود ندارد";
        // The code is matched exactly, so the trailing blank is not trimmed away to find subject
        // 5.
        QTest::newRow("blank after the code") << "5 "
                                              << "فردي با اين مشخصات وجود ندارد";
    }
    void selectingNeedsTheCodeOfARegisteredSubject() {
        QFETCH(QString, code);
        QFETCH(QString, notice);
        openWindow();
        select(code);
        // The notice may arrive after the click has returned, so the comparison is retried for a
        // while.
        QTRY_COMPARE(m_notices->texts(), QStringList{notice});
        QVERIFY(!control<QGroupBox>(QStringLiteral("Frame1"))->isVisible());
        QVERIFY(control(QStringLiteral("Text10"))->text().isEmpty());
    }

    void selectingShowsTheStoredAnswersAndTheName() {
        QVERIFY(execSql(
            db(), QStringLiteral("UPDATE Answer SET \"1\"='0', \"2\"='1', \"3\"='2', \"4\"='3', \"5\"='0' "
                                 "WHERE Code = '5'")));
        openWindow();
        // Enter in the code box selects, as the button does.
        auto* codeBox = control(QStringLiteral("Text4"));
        codeBox->setFocus();
        TypeText(codeBox, QStringLiteral("5"));
        QTest::keyClick(codeBox, Qt::Key_Return);
        QVERIFY(control<QGroupBox>(QStringLiteral("Frame1"))->isVisible());
        QCOMPARE(control(QStringLiteral("Text10"))->text(), QStringLiteral("علي محمدي"));
        // The stored 0 of items 1 and 5 has to show as "0", while items 6 to 30, which are NULL,
        // show empty.
        for (int item = 1; item <= 30; ++item) QCOMPARE(box(item)->text(), sheet("01230")[item - 1]);
        // Loading is not typing: the focus stays and the counter does not move.
        QCOMPARE(focus(), codeBox);
        QCOMPARE(m_window->advanceCounter(), 0);
        // The loading state outlasts the selection. As otherKeysOnlyBeep shows, the first key
        // pressed in a box ends it, even a refused one.
        QVERIFY(m_window->isLoading());
        QVERIFY(m_notices->texts().isEmpty());
    }

    void digitsAreStoredAndTheFocusMovesOn() {
        openWindow();
        select(QStringLiteral("5"));
        typeFrom(1, QStringLiteral("0123"));
        QCOMPARE(focus(), box(5));
        // A digit that moves the focus on counts two, so four digits make 8.
        QCOMPARE(m_window->advanceCounter(), 8);
        button("Command1")->click();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("تغييرات با موفقيت ذخيره گرديد")});
        QCOMPARE(stored(), sheet("0123"));
        QCOMPARE(m_window->advanceCounter(), 0);
        // The save must be limited to the selected code: subject 6 keeps thirty empty items.
        QCOMPARE(stored(QStringLiteral("6")), sheet(QString()));
    }

    void digitsOfAPersianKeyboardAreStoredAsDigits() {
        openWindow();
        // The code box holds the digit 5 for the Persian key "۵".
        select(QStringLiteral("۵"));
        QCOMPARE(control(QStringLiteral("Text4"))->text(), QStringLiteral("5"));
        QCOMPARE(control(QStringLiteral("Text10"))->text(), QStringLiteral("علي محمدي"));
        // The third key is a Persian 4, which is refused and leaves the focus in box 3. The two
        // keys after it fill boxes 3 and 4, which gives "0123" and the focus in box 5.
        typeFrom(1, QStringLiteral("۰۱۴۲۳"));
        QCOMPARE(focus(), box(5));
        button("Command1")->click();
        QTRY_COMPARE(m_notices->texts(), QStringList{QStringLiteral("تغييرات با موفقيت ذخيره گرديد")});
        QCOMPARE(stored(), sheet("0123"));
    }

    void theLastBoxKeepsTheFocus() {
        openWindow();
        select(QStringLiteral("5"));
        typeFrom(30, QStringLiteral("2"));
        QCOMPARE(focus(), box(30));
        // There is no box to move on to, so the digit adds nothing to the counter. The 3 typed
        // next does not replace the 2 already there.
        QCOMPARE(m_window->advanceCounter(), 0);
        TypeText(focus(), QStringLiteral("3"));
        QCOMPARE(box(30)->text(), QStringLiteral("2"));
        button("Command1")->click();
        QCOMPARE(stored().at(29), QStringLiteral("2"));
    }

    void backspaceEmptiesAnItemAndMovesOn() {
        QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET \"12\" = '3' WHERE Code = '5'")));
        openWindow();
        select(QStringLiteral("5"));
        box(12)->setFocus();
        // Puts the cursor behind the digit without selecting it, so that Backspace has a character
        // to delete.
        box(12)->end(false);
        QTest::keyClick(box(12), Qt::Key_Backspace);
        QVERIFY(box(12)->text().isEmpty());
        QCOMPARE(focus(), box(13));
        // An erase counts one, half as much as a digit that moves on.
        QCOMPARE(m_window->advanceCounter(), 1);
        button("Command1")->click();
        // The erased item is stored as NULL, not as an empty text; stored() could not tell the two
        // apart.
        QVERIFY(queryValue(db(), QStringLiteral("SELECT \"12\" FROM Answer WHERE Code = '5'")).isNull());
    }

    void otherKeysOnlyBeep_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("4") << "4";
        QTest::newRow("letter") << "a";
        QTest::newRow("Persian 4") << QStringLiteral("۴");
        QTest::newRow("Enter") << "\r";
        QTest::newRow("blank") << " ";
    }
    void otherKeysOnlyBeep() {
        QFETCH(QString, key);
        openWindow();
        select(QStringLiteral("5"));
        box(3)->setFocus();
        QVERIFY(m_window->isLoading());
        // Return is sent as a key press, since it is not a character to type.
        if (key == QLatin1String("\r"))
            QTest::keyClick(box(3), Qt::Key_Return);
        else
            TypeText(box(3), key);
        QVERIFY(box(3)->text().isEmpty());
        QCOMPARE(focus(), box(3));
        QVERIFY(!m_window->isLoading());
        QCOMPARE(m_window->advanceCounter(), 0);
        // Leaves time for a late notice before checking that none came.
        QTest::qWait(30);
        QVERIFY(m_notices->texts().isEmpty());
        // Return in a box must not set off a button that closes the window.
        QVERIFY(m_window->isVisible());
    }

    void tenDigitsInARowReachTheFileBeforeSave() {
        openWindow();
        select(QStringLiteral("5"));
        typeFrom(1, QStringLiteral("012301230"));
        // Nine digits count 18 and nothing is in the file yet. The tenth brings 20, which writes
        // the pending answers and sets the counter back to 0.
        QCOMPARE(stored(), sheet(QString()));
        TypeText(focus(), QStringLiteral("1"));
        QCOMPARE(stored(), sheet("0123012301"));
        QCOMPARE(m_window->advanceCounter(), 0);
        QVERIFY(m_notices->texts().isEmpty());
        // An erase counts one: after it, nine digits stay below the mark and a tenth passes it.
        box(5)->setFocus();
        box(5)->end(false);
        QTest::keyClick(box(5), Qt::Key_Backspace);
        typeFrom(12, QStringLiteral("333333333"));
        // One for the erase and 18 for nine digits make 19. The next digit makes 21, so the write
        // must also happen when the mark of 20 is passed without being hit.
        QCOMPARE(m_window->advanceCounter(), 19);
        QCOMPARE(stored(), sheet("0123012301"));
        TypeText(focus(), QStringLiteral("3"));
        QStringList expected = sheet("0123012301");
        // Index 4 is item 5, erased above; items 12 to 21 took the ten threes.
        expected[4].clear();
        for (int item = 12; item <= 21; ++item) expected[item - 1] = QStringLiteral("3");
        QCOMPARE(stored(), expected);
        QCOMPARE(m_window->advanceCounter(), 0);
    }

    void saveWithoutACodeCommitsNothing() {
        openWindow();
        select(QStringLiteral("5"));
        typeFrom(1, QStringLiteral("21"));
        select(QString());
        // Selecting with an empty code raises a notice of its own, which is dropped so that just
        // the one from the save is compared.
        m_notices->clear();
        button("Command1")->click();
        QTRY_COMPARE(m_notices->texts(),
                     QStringList{QStringLiteral(
                         "ابتدا کدآزمودني مورد نظر را وارد نموده سپس روي انتخاب آزمودني کليک كنيد")});
        // The two digits count 4, far below the automatic write, and neither the empty selection
        // nor the refused save puts them in the file.
        QCOMPARE(stored(), sheet(QString()));
    }

    void aStoredTextThatIsNoCodeShowsEmpty() {
        QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET \"4\" = '2' WHERE Code = '5'")));
        QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET \"4\" = '7' WHERE Code = '6'")));
        openWindow();
        select(QStringLiteral("5"));
        // Box 4 is filled from subject 5 first, so a value left over from the previous subject
        // would be noticed after the switch to 6.
        QCOMPARE(box(4)->text(), QStringLiteral("2"));
        select(QStringLiteral("6"));
        QVERIFY(box(4)->text().isEmpty());
        QCOMPARE(control(QStringLiteral("Text10"))->text(), QStringLiteral("زهرا محمدي"));
        button("Command1")->click();
        // The save does not write over the 7: an item that was shown empty but not keyed keeps its
        // stored text.
        QCOMPARE(stored(QStringLiteral("6")).at(3), QStringLiteral("7"));
    }

    // Registration writes the Answer row under the code without its surrounding blanks; the
    // sheet fills that row, and makes one under the same trimmed code, only once an answer is
    // keyed, when the subject has none.
    void aSubjectWithoutAnAnswerRowGetsOneWithTheFirstAnswer_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("answerCode");
        QTest::newRow("plain code") << "7" << "7";
        QTest::newRow("blanks and a quote") << " 9'x " << "9'x";
    }
    void aSubjectWithoutAnAnswerRowGetsOneWithTheFirstAnswer() {
        QFETCH(QString, code);
        QFETCH(QString, answerCode);
        addSubject(code, QStringLiteral("رضا"), false);
        const auto rows = [this] { return queryValue(db(), QStringLiteral("SELECT count(*) FROM Answer")).toInt(); };
        // Two rows exist at this point, those of subjects 5 and 6.
        const int before = rows();
        openWindow();
        select(code);
        QVERIFY(control<QGroupBox>(QStringLiteral("Frame1"))->isVisible());
        QCOMPARE(control(QStringLiteral("Text10"))->text(), QStringLiteral("رضا محمدي"));
        // Selecting, a refused key and leaving a box make no row.
        box(1)->setFocus();
        TypeText(box(1), QStringLiteral("4"));
        QTest::keyClick(box(1), Qt::Key_Backspace);
        select(QStringLiteral("6"));
        select(code);
        QCOMPARE(rows(), before);

        typeFrom(1, QStringLiteral("3"));
        // The row is there as soon as the first digit is accepted, before any save, and another
        // connection can already see it.
        QCOMPARE(rows(), before + 1);
        typeFrom(2, QStringLiteral("۱"));
        button("Command1")->click();
        QCOMPARE(stored(answerCode), sheet("31"));
        // Selecting it again finds the row made the first time.
        select(code);
        QCOMPARE(box(1)->text(), QStringLiteral("3"));
        typeFrom(3, QStringLiteral("2"));
        button("Command2")->click();
        // Leaving by the exit button puts the third answer into the row made earlier and adds no
        // other.
        QCOMPARE(rows(), before + 1);
        QCOMPARE(stored(answerCode), sheet("312"));
    }

    void theRowRegistrationMadeUnderTheTrimmedCodeIsFilled() {
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName, LName) VALUES (' 9''x ', 'رضا', 'نوري')")));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code, \"1\") VALUES ('9''x', '2')")));
        openWindow();
        select(QStringLiteral(" 9'x "));
        QCOMPARE(box(1)->text(), QStringLiteral("2"));
        typeFrom(2, QStringLiteral("30"));
        button("Command1")->click();
        QCOMPARE(stored(QStringLiteral("9'x")), sheet("230"));
        // The pattern matches the code with and without its blanks, so a second row under the
        // untrimmed code would make the count 2.
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM Answer WHERE Code LIKE '%9''x%'")).toInt(), 1);
    }

    void aRowThatCannotBeMadeTakesNoAnswer() {
        addSubject(QStringLiteral("7"), QStringLiteral("رضا"), false);
        // The trigger makes inserts into Answer fail, while reading and updating go on working.
        QVERIFY(execSql(db(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Answer BEGIN "
                                             "SELECT RAISE(ABORT, 'disk full'); END")));
        openWindow();
        select(QStringLiteral("7"));
        typeFrom(1, QStringLiteral("2"));
        QCOMPARE(m_test->prompts.shown().size(), 1);
        QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::Warning);
        // The digit is taken back and the focus stays, so the sheet does not show an answer that
        // has no row to go to.
        QVERIFY(box(1)->text().isEmpty());
        QCOMPARE(focus(), box(1));
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM Answer WHERE Code = '7'")).toInt(), 0);
        // Once the file takes it, the same key makes the row and stores the answer.
        QVERIFY(execSql(db(), QStringLiteral("DROP TRIGGER refuse")));
        typeFrom(1, QStringLiteral("2"));
        button("Command1")->click();
        QCOMPARE(stored(QStringLiteral("7")), sheet("2"));
    }

    void entriesAreStoredWhenAnotherSubjectIsSelected() {
        openWindow();
        select(QStringLiteral("5"));
        typeFrom(1, QStringLiteral("312"));
        select(QStringLiteral("6"));
        // Three digits count 6, so it is the change of subject that wrote them and not the
        // counter.
        QCOMPARE(stored(), sheet("312"));
        for (int item = 1; item <= 3; ++item) QVERIFY(box(item)->text().isEmpty());
    }

    void leavingStoresWhatWasTyped_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("exit button") << "exit";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    void leavingStoresWhatWasTyped() {
        QFETCH(QString, way);
        openWindow();
        select(QStringLiteral("5"));
        // Four digits count 8 and the save button is not pressed, so the way of leaving has to do
        // the writing.
        typeFrom(1, QStringLiteral("0321"));
        if (way == QLatin1String("exit"))
            button("Command2")->click();
        else if (way == QLatin1String("escape"))
            QTest::keyClick(focus(), Qt::Key_Escape);
        else
            m_window->close();
        QVERIFY(!m_window->isVisible());
        QCOMPARE(stored(), sheet("0321"));
    }

    void aFailedCommitIsTold() {
        QVERIFY(execSql(db(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Answer BEGIN "
                                             "SELECT RAISE(ABORT, 'disk full'); END")));
        openWindow();
        select(QStringLiteral("5"));
        typeFrom(1, QStringLiteral("1"));
        button("Command1")->click();
        QTest::qWait(30);
        // A failed save gives one warning and no notice of success.
        QVERIFY(m_notices->texts().isEmpty());
        QCOMPARE(m_test->prompts.shown().size(), 1);
        QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::Warning);
        // Leaving asks first; No keeps the window and what was typed.
        m_test->prompts.expectQuestion(false);
        button("Command2")->click();
        QVERIFY(m_window->isVisible());
        QCOMPARE(box(1)->text(), QStringLiteral("1"));
        QVERIFY(execSql(db(), QStringLiteral("DROP TRIGGER refuse")));
        // The pending answer is still held after the failure, so with the trigger gone this
        // attempt stores it and closes without a question.
        button("Command2")->click();
        QVERIFY(!m_window->isVisible());
        QCOMPARE(stored(), sheet("1"));
    }
};

// The moc file included below carries the meta-object code of the Q_OBJECT class, which has to be
// compiled here because the class is defined in this .cpp.
ZORV_TEST_MAIN(tst_AnswerSheet)
#include "tst_AnswerSheet.moc"
