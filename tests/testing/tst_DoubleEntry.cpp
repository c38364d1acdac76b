/*
 * Takes a paper sheet through its whole course in the program's windows: keyed once in the answer
 * sheet, keyed again blind when scoring asks for it, compared, resolved and scored. The windows
 * open one another, so mainWindow installs a modal runner that plays the examiner, and
 * m_secondKeying holds what a test wants done in the second keying. A test therefore keys the
 * first sheet, sets m_secondKeying, calls openScoring and score, and then checks the database, the
 * prompts and the audit records. init registers subject 7, on which the helpers work, and switches
 * double entry on.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "NoticeCatcher.h"
#include "PdfPages.h"
#include "TestMain.h"
#include "TestShell.h"
#include "accounts/AccountBook.h"
#include "accounts/AuditTrail.h"
#include "accounts/Session.h"
#include "app/MainWindow.h"
#include "records/Administrations.h"
#include "history/HistoryWindow.h"
#include "scoring/ScoringWindow.h"
#include "store/Schema.h"
#include "testing/AnswerSheetCheck.h"
#include "testing/DoubleEntry.h"
#include "testing/KeyingReport.h"

namespace {

// The signed-in person, as the accounts give it: everything allowed, each record kept.
class SignedIn final : public Access {
public:
    // Changed between the two keyings to let another person sit down at the same shell.
    QString name;
    // How many people may key sheets. With 1 the first keyer is let through to the second keying
    // as well.
    int keyers = 2;
    QStringList records;
    bool may(Action) const override { return true; }
    // Kept as "action | detail", the form in which the trail is compared below.
    void record(const QString& action, const QString& detail) override { records << action + QLatin1String(" | ") + detail; }
    QString signedInName() const override { return name; }
    int sheetKeyers() const override { return keyers; }
};

// Item n holds (n - 1) % 4, so item 5 is 0, item 18 is 1 and item 30 is 1. The differences and
// scores expected below follow from this.
const QString kSheet = QStringLiteral("012301230123012301230123012301");

// The keys of the map are item numbers counted from 1, so {5, '3'} sets index 4; a key must lie
// between 1 and the length of the sheet. The sheet is taken by value, which leaves kSheet as it
// is.
QString changed(QString sheet, const QMap<int, QChar>& items) {
    for (auto it = items.cbegin(); it != items.cend(); ++it) sheet[it.key() - 1] = it.value();
    return sheet;
}

}  // namespace

// A paper sheet keyed twice: the answer sheet's keying, the refused scoring, the blind second keying
// typed into its grid, the comparison, the resolution and the scoring after it; the setting in the
// settings frame; the same examiner refused; the administrator's report. On the file and on a server.
class tst_DoubleEntry final : public QObject {
    Q_OBJECT

    const bool m_onServer;
    std::unique_ptr<TestShell> m_test;
    std::unique_ptr<NoticeCatcher> m_notices;
    SignedIn m_person;
    // What the examiner does in the second keying's window, when it opens.
    std::function<void(AnswerSheetCheck&)> m_secondKeying;
    // Counts how often the window of the second keying was opened, which tells a declined or
    // refused keying from one that was opened and abandoned.
    int m_secondKeyings = 0;

    QString db() const { return m_test->folder.subjectDatabase(); }

    // The scores are left NULL, so scores() gives "//" until the subject has been scored.
    void addSubject(const QString& code) {
        QVERIFY(execSql(db(),
                        QStringLiteral("INSERT INTO IDE (Code, FName, LName, Sen, Jens, Taahol, Tahsil, \"Date\", "
                                       "\"Time\", \"Group\") VALUES (?, 'سارا', 'احمدي', '27', 'زن', 'مجرد', "
                                       "'ليسانس', '1403/05/09', '10:20:30', 'C')"),
                        {code}));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES (?)"), {code}));
    }
    // Writes the thirty items of one row as thirty characters, with a dot for NULL or empty, so
    // that a gap keeps its place: a sheet without item 30 ends in a dot. The extra condition
    // narrows the choice in AnswerKeying, which can hold several rows for the subject; ORDER BY
    // rowid settles which comes first if more than one matches.
    QString stored(const QString& table, const QString& extra = QString()) const {
        QString text;
        for (int item = 1; item <= 30; ++item) {
            // The item number is put in first; table and extra then go in together in one pass, so
            // neither is searched for place markers.
            const QString v = queryValue(db(), QStringLiteral("SELECT \"%1\" FROM %2 WHERE Code = '7' %3 ORDER BY rowid")
                                                   .arg(item)
                                                   .arg(table, extra))
                                  .toString();
            text += v.isEmpty() ? QStringLiteral(".") : v;
        }
        return text;
    }
    // Joining NULL with || gives NULL, so without COALESCE one missing score would hide the other
    // two. A scored sheet reads like "22/7/15".
    QString scores() const {
        return queryValue(db(), QStringLiteral("SELECT COALESCE(Raftar, '') || '/' || COALESCE(Fekr, '') || '/' || "
                                               "COALESCE(Ehsas, '') FROM IDE WHERE Code = '7'"))
            .toString();
    }

    // Shows a modal window of ours and types each key into the box that has the focus.
    static void show(QDialog& window) {
        // Shown with show() and not exec(), so that the code playing the examiner can go on at
        // once. Waiting for the activation makes the focus reliable for the keys that follow.
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    static void type(QDialog& window, QLineEdit* first, const QString& keys) {
        first->setFocus();
        first->selectAll();
        // The focus is asked for before each key, since the boxes pass it on as they fill. An
        // empty string types nothing.
        for (const QChar key : keys) QTest::keyClicks(window.focusWidget(), QString(key));
    }

    // The main window with the modal runner the examiner works through.
    std::unique_ptr<MainWindow> mainWindow(const QString& firstKeying = {}) {
        auto main = std::make_unique<MainWindow>(m_test->shell);
        // The runner takes the place of the modal loop: it does the examiner's work and returns.
        // It captures this and a copy of the keying but not the main window, because it is still
        // used from the scoring window after openScoring has destroyed the main window.
        main->setModalRunner([this, firstKeying](QDialog& window) {
            if (window.objectName() == QLatin1String("Frmpas2")) {
                show(window);
                // The answer sheet's part: enter the code, select the subject, type the digits and
                // leave by the exit button, which stores them.
                window.findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("7"));
                window.findChild<QPushButton*>(QStringLiteral("Command3"))->click();
                type(window, window.findChild<QLineEdit*>(QStringLiteral("Txt1_1")), firstKeying);
                window.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
            } else if (auto* check = qobject_cast<AnswerSheetCheck*>(&window)) {
                // Counted before the test's function runs, so a window that is opened and then
                // abandoned counts too.
                ++m_secondKeyings;
                show(window);
                if (m_secondKeying) m_secondKeying(*check);
                // A window still visible here was not finished by the test's function, so it is
                // cancelled, as by an examiner who gives up.
                if (check->isVisible()) check->reject();
            }
        });
        return main;
    }
    void keyFirst(const QString& sheet) {
        // The main window is a temporary that lives to the end of this statement; the click runs
        // the complete keying through the runner before it returns.
        mainWindow(sheet)->findChild<QPushButton*>(QStringLiteral("CmdPasokh"))->click();
        QCOMPARE(stored(QStringLiteral("Answer")), sheet);
    }
    // The scoring window as the main window opens it, in place of itself.
    ScoringWindow* openScoring() {
        // Destroyed when this function returns, while the scoring window lives on. The caller gets
        // a plain pointer and does not delete it; cleanup does.
        std::unique_ptr<MainWindow> main = mainWindow();
        main->findChild<QPushButton*>(QStringLiteral("Command3"))->click();
        // The click gives no window back, so it is sought among the visible top-level widgets. A
        // null result means that none was opened.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* scoring = qobject_cast<ScoringWindow*>(window); scoring && scoring->isVisible()) return scoring;
        return nullptr;
    }
    // Queues the answers before the click, in the order in which they are asked: the code, then
    // whether to key the sheet a second time. With offered false no question is expected, as for a
    // sheet already checked or an examiner who is refused; with accepted false the offer is
    // declined. An answer that is not used makes cleanup fail.
    void score(ScoringWindow* scoring, bool offered = true, bool accepted = true) {
        m_test->prompts.expectText(QStringLiteral("7"));
        if (offered) m_test->prompts.expectQuestion(accepted);
        scoring->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    }
    // Reads the second grid as it stands, which lets a test prove that it opens blind.
    static QStringList gridBoxes(AnswerSheetCheck& check) {
        QStringList texts;
        for (int item = 1; item <= 30; ++item)
            texts << check.findChild<QLineEdit*>(QStringLiteral("Txt1_%1").arg(item))->text();
        return texts;
    }
    // A full sheet of thirty keys brings the comparison by itself, so the tests go straight on to
    // its result. A shorter sheet is compared with CommandCompare.
    static void typeSecond(AnswerSheetCheck& check, const QString& sheet) {
        type(check, check.findChild<QLineEdit*>(QStringLiteral("Txt1_1")), sheet);
    }
    // The columns are the item, the first keying's value and the second's.
    static QStringList differenceRow(AnswerSheetCheck& check, int row) {
        auto* grid = check.findChild<QTableWidget*>(QStringLiteral("GridDifferences"));
        return {grid->item(row, 0)->text(), grid->item(row, 1)->text(), grid->item(row, 2)->text()};
    }

public:
    // Chooses the database for the tests of this instance: the file when false, the server when
    // true.
    explicit tst_DoubleEntry(bool onServer) : m_onServer(onServer) {}

private slots:
    void init() {
        m_test = std::make_unique<TestShell>(m_onServer);
        QVERIFY2(m_test->folder.isValid(), qPrintable(m_test->folder.error()));
        m_notices = std::make_unique<NoticeCatcher>();
        // The function of the previous test may have captured that test's locals by reference, so
        // it must not be carried over into the next one.
        m_secondKeying = {};
        m_secondKeyings = 0;
        m_person = SignedIn();
        addSubject(QStringLiteral("7"));
        // Double entry is on from here, so a test about the setting being off has to switch it off
        // itself.
        QVERIFY(doubleentry::SetOn(m_test->folder.installation(), true));
    }
    void cleanup() {
        // The scoring windows found by openScoring have no other owner in the tests. They go
        // before m_test, on whose shell they were built.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<ScoringWindow*>(window)) delete window;
        m_notices.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void settingIsOffUntilTickedAndSaysWhatItDoes() {
        QVERIFY(doubleentry::SetOn(m_test->folder.installation(), false));
        // With the rows removed there is no stored choice at all, so the checks below see the
        // default and not a stored "off".
        execSql(m_test->folder.settingsDatabase(), QStringLiteral("DELETE FROM Preference"));
        MainWindow main(m_test->shell);
        main.show();
        main.findChild<QPushButton*>(QStringLiteral("Command9"))->click();
        auto* box = main.findChild<QCheckBox*>(QStringLiteral("CheckDoubleEntry"));
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("ورود دوباره پاسخنامه"));
        QVERIFY(box->toolTip().contains(QStringLiteral("دو بار")));
        QVERIFY(!box->isChecked());
        QVERIFY(!doubleentry::IsOn(m_test->folder.installation()));
        box->click();
        // The click alone stores the setting; no save button is pressed.
        QVERIFY(doubleentry::IsOn(m_test->folder.installation()));
        QCOMPARE(queryValue(m_test->folder.settingsDatabase(),
                            QStringLiteral("SELECT Value FROM Preference WHERE Name = 'DoubleEntry'"))
                     .toString(),
                 QStringLiteral("1"));
    }

    void identicalKeyingsAreCheckedAndScore() {
        keyFirst(kSheet);
        QStringList shownInSecond;
        QString shownCode;
        m_secondKeying = [&](AnswerSheetCheck& check) {
            // Read before a key is typed, since afterwards the boxes would show the second keying
            // itself.
            shownInSecond = gridBoxes(check);
            shownCode = check.findChild<QLineEdit*>(QStringLiteral("TxtCode"))->text() + QLatin1Char(' ') +
                        check.findChild<QLineEdit*>(QStringLiteral("TxtName"))->text();
            typeSecond(check, kSheet);
            // No button was pressed: thirty keys that agree with the first keying complete the
            // check. A failed QVERIFY here leaves just the lambda, not the test.
            QVERIFY(check.isChecked());
            QVERIFY(check.differingItems().isEmpty());
        };
        ScoringWindow* scoring = openScoring();
        QVERIFY(scoring);
        score(scoring);
        QCOMPARE(m_secondKeyings, 1);
        // The second grid shows the subject, never the first keying's values.
        QCOMPARE(shownInSecond, QStringList(30, QString()));
        QCOMPARE(shownCode, QStringLiteral("7 سارا احمدي"));
        QCOMPARE(m_notices->last(), QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"));
        QCOMPARE(scores(), QStringLiteral("22/7/15"));
        QCOMPARE(stored(QStringLiteral("Answer")), kSheet);
        // CheckKey ties a keying to a check, and both keyings have to carry one.
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM AnswerKeying WHERE Code = '7' AND CheckKey IS NOT NULL")).toInt(), 2);
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT Differing FROM AnswerCheck WHERE Code = '7'")).toInt(), 0);
        // Checked once, the sheet scores again without a second keying.
        score(scoring, false);
        QCOMPARE(m_secondKeyings, 1);
        const QVector<history::Administration> kept = history::LoadHistory(db(), QStringLiteral("7"));
        // Scoring the same checked sheet twice keeps one entry in the history.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].way, history::kKeyedTwice);
        history::ShowHistory(nullptr, m_test->shell, QStringLiteral("7"));
        // ShowHistory returns no window, so it is sought by its object name. The QPointer turns
        // null should the window be deleted.
        QPointer<QWidget> historyWindow;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("FrmHistory") && window->isVisible()) historyWindow = window;
        QVERIFY(historyWindow);
        auto* table = historyWindow->findChild<QTableWidget*>(QStringLiteral("TableHistory"));
        bool keyedTwice = false;
        // Searches every column, so the check does not depend on where the table puts this text.
        for (int column = 0; column < table->columnCount(); ++column)
            keyedTwice = keyedTwice || table->item(0, column)->text().contains(QStringLiteral("دو بار وارد شده"));
        QVERIFY(keyedTwice);
        historyWindow->close();
    }

    void threeDifferencesAreListedAndScoreOnlyOnceAllAreResolved() {
        keyFirst(kSheet);
        // Items 5, 18 and 30 keyed otherwise the second time; item 30 left empty.
        const QString second = changed(kSheet, {{5, '3'}, {18, '0'}});
        // Twenty-nine keys leave item 30 empty, so the comparison is started with the button.
        const QString secondTyped = second.left(29);
        QVector<int> listed;
        QList<QStringList> rows;
        // Starts as true, so that the check further down fails if the lambda did not get as far as
        // reading the button.
        bool resolvable = true;
        m_secondKeying = [&](AnswerSheetCheck& check) {
            QCOMPARE(gridBoxes(check), QStringList(30, QString()));
            typeSecond(check, secondTyped);
            check.findChild<QPushButton*>(QStringLiteral("CommandCompare"))->click();
            // The window is at hand only while the runner works on it, so the list and the rows
            // are copied out for the checks after score.
            listed = check.differingItems();
            for (int row = 0; row < listed.size(); ++row) rows << differenceRow(check, row);
            auto* resolve = check.findChild<QPushButton*>(QStringLiteral("CommandResolve"));
            QVERIFY(resolve->isVisible());
            // Two of three resolved: the sheet cannot be stored yet.
            check.findChild<QPushButton*>(QStringLiteral("First_5"))->click();
            // First_5 took the first keying's value and Second_18 takes the second's. Item 30
            // stays open, which has to keep CommandResolve disabled; the runner then cancels the
            // window.
            check.findChild<QPushButton*>(QStringLiteral("Second_18"))->click();
            resolvable = resolve->isEnabled();
        };
        ScoringWindow* scoring = openScoring();
        QVERIFY(scoring);
        score(scoring);
        QCOMPARE(listed, (QVector<int>{5, 18, 30}));
        QCOMPARE(rows[0], (QStringList{"5", "0", "3"}));
        QCOMPARE(rows[1], (QStringList{"18", "1", "0"}));
        // The first keying has 1 for item 30. The missing second value is shown as a word and not
        // as a blank cell, so it can't be taken for a display error.
        QCOMPARE(rows[2], (QStringList{"30", "1", "بی‌پاسخ"}));
        QVERIFY(!resolvable);
        // Left unresolved: nothing scored, the sheet unchanged and still unchecked.
        QVERIFY(!scoring->findChild<QWidget*>(QStringLiteral("Frame3"))->isVisible());
        QCOMPARE(scores(), QStringLiteral("//"));
        QCOMPARE(stored(QStringLiteral("Answer")), kSheet);
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM AnswerCheck")).toInt(), 0);

        // Keyed again; the paper says 0 for item 5, 0 for item 18 and 2 for item 30.
        m_secondKeying = [&](AnswerSheetCheck& check) {
            // The abandoned keying must not show when the window opens again, any more than the
            // first keying may.
            QCOMPARE(gridBoxes(check), QStringList(30, QString()));
            typeSecond(check, secondTyped);
            check.findChild<QPushButton*>(QStringLiteral("CommandCompare"))->click();
            QCOMPARE(check.differingItems(), (QVector<int>{5, 18, 30}));
            auto* resolve = check.findChild<QPushButton*>(QStringLiteral("CommandResolve"));
            check.findChild<QPushButton*>(QStringLiteral("First_5"))->click();
            check.findChild<QPushButton*>(QStringLiteral("Second_18"))->click();
            QVERIFY(!resolve->isEnabled());
            // Where neither keying is right, the value is typed into the Chosen box: item 30 was 1
            // the first time and empty the second, and the paper says 2.
            auto* third = check.findChild<QLineEdit*>(QStringLiteral("Chosen_30"));
            third->setFocus();
            QTest::keyClicks(third, QStringLiteral("4"));  // not an answer code: refused
            QVERIFY(!resolve->isEnabled());
            QTest::keyClicks(third, QStringLiteral("2"));
            QVERIFY(resolve->isEnabled());
            resolve->click();
            QVERIFY(check.isChecked());
        };
        score(scoring);
        QCOMPARE(m_secondKeyings, 2);
        // Item 5 keeps its first value 0 and so needs no entry here; item 18 turns from 1 to 0 and
        // item 30 from 1 to 2.
        const QString resolved = changed(kSheet, {{18, '0'}, {30, '2'}});
        QCOMPARE(stored(QStringLiteral("Answer")), resolved);
        QCOMPARE(stored(QStringLiteral("AnswerCheck")), resolved);
        QCOMPARE(stored(QStringLiteral("AnswerKeying"), QStringLiteral("AND Keying = 1")), kSheet);
        // CheckKey IS NOT NULL picks the keying that belongs to the finished check. The dot added
        // to the 29 typed values stands for the empty item 30.
        QCOMPARE(stored(QStringLiteral("AnswerKeying"), QStringLiteral("AND Keying = 2 AND CheckKey IS NOT NULL")),
                 secondTyped + QLatin1Char('.'));
        // A row reads item:first:second:chosen, so "30:1::2" means 1 at first, nothing the second
        // time and 2 chosen.
        QCOMPARE(queryColumn(db(), QStringLiteral("SELECT Item || ':' || COALESCE(FirstValue, '') || ':' || "
                                                  "COALESCE(SecondValue, '') || ':' || Chosen FROM AnswerResolution "
                                                  "ORDER BY Item")),
                 (QVariantList{"5:0:3:0", "18:1:0:0", "30:1::2"}));
        QCOMPARE(m_notices->last(), QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"));
        // Item 18 is reverse-keyed: 0 counts 3 where 1 counted 2; item 30 (behaviour) counts 2, not 1.
        QCOMPARE(scores(), QStringLiteral("23/8/15"));
        QCOMPARE(history::LoadHistory(db(), QStringLiteral("7")).value(0).answers[17], QStringLiteral("0"));

        // The administrator's figures: one sheet, three items; the first keying missed two items
        // (18, 30), the second keying two (5, 30).
        const doubleentry::KeyingFigures figures = doubleentry::ReadKeyingFigures(db());
        QVERIFY(figures.ok);
        QCOMPARE(figures.checks, 1);
        QCOMPARE(figures.differing, 3);
        // Nobody is signed in, so both keyings fall to a single keyer, and 2 + 2 wrong items make
        // 4. The abandoned keying is not counted, or there would be three keyings.
        QCOMPARE(figures.keyers.size(), 1);
        QCOMPARE(figures.keyers[0].keyings, 2);
        QCOMPARE(figures.keyers[0].wrong, 4);
    }

    void editingTheSheetAfterItsCheckAsksForAnotherCheck() {
        keyFirst(kSheet);
        m_secondKeying = [&](AnswerSheetCheck& check) { typeSecond(check, kSheet); };
        ScoringWindow* scoring = openScoring();
        score(scoring);
        QCOMPARE(scores(), QStringLiteral("22/7/15"));
        // The answer sheet opened on the subject again: its keying is the first of a new check.
        keyFirst(changed(kSheet, {{1, '3'}}));
        // The changed sheet brings the question again, and the scripted No declines it: no second
        // keying is opened and the old scores stay.
        score(scoring, true, false);
        QCOMPARE(m_secondKeyings, 1);
        QCOMPARE(scores(), QStringLiteral("22/7/15"));
    }

    void sameExaminerIsRefusedTheSecondKeying_data() {
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("keyers");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same examiner") << "sara" << 2 << true;
        // The same name is refused while someone else could key the sheet. With a single keyer
        // there is nobody else, so the keying is allowed.
        QTest::newRow("same examiner, the clinic's only one") << "sara" << 1 << false;
        QTest::newRow("another examiner") << "reza" << 2 << false;
    }
    void sameExaminerIsRefusedTheSecondKeying() {
        QFETCH(QString, second);
        QFETCH(int, keyers);
        QFETCH(bool, refused);
        m_person.name = QStringLiteral("sara");
        m_person.keyers = keyers;
        m_test->shell.access = &m_person;
        // Item 2 is 0 here and 1 in kSheet, which gives the second keying exactly one difference
        // to resolve.
        keyFirst(changed(kSheet, {{2, '0'}}));
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT KeyedBy FROM AnswerKeying WHERE Keying = 1")).toString(),
                 QStringLiteral("sara"));
        m_person.name = second;
        m_secondKeying = [&](AnswerSheetCheck& check) {
            typeSecond(check, kSheet);
            // Taking the first value leaves item 2 at 0, which is why the last score is 14 here
            // and not the 15 of kSheet.
            check.findChild<QPushButton*>(QStringLiteral("First_2"))->click();
            check.findChild<QPushButton*>(QStringLiteral("CommandResolve"))->click();
        };
        ScoringWindow* scoring = openScoring();
        // Emptied so that records made before the scoring do not count among the three checked at
        // the end.
        m_person.records.clear();
        // A refused examiner gets a warning in place of the question, so no answer is queued for
        // one.
        score(scoring, !refused);
        if (refused) {
            QCOMPARE(m_secondKeyings, 0);
            const ScriptedPrompts::Shown* notice = m_test->prompts.last();
            QCOMPARE(notice->icon, Prompts::Icon::Warning);
            QVERIFY2(notice->text.contains(QStringLiteral("آزمونگر دیگری")), qPrintable(notice->text));
            QCOMPARE(scores(), QStringLiteral("//"));
            return;
        }
        QCOMPARE(m_secondKeyings, 1);
        QCOMPARE(scores(), QStringLiteral("22/7/14"));
        QCOMPARE(queryColumn(db(), QStringLiteral("SELECT KeyedBy FROM AnswerKeying ORDER BY Keying")),
                 (QVariantList{QStringLiteral("sara"), second}));
        // The trail holds the second keying and the resolution, in the second examiner's name.
        QCOMPARE(m_person.records.size(), 3);
        QCOMPARE(m_person.records[0], doubleentry::SecondKeyingAction() + QStringLiteral(" | کد 7"));
        QVERIFY2(m_person.records[1].startsWith(doubleentry::ResolutionAction() +
                                                QStringLiteral(" | کد 7، سؤال 2: ورود اول 0، ورود دوم 1، پاسخنامه 0")),
                 qPrintable(m_person.records[1]));
        // The scoring is recorded last, after the two steps it had to wait for.
        QCOMPARE(m_person.records[2].section(QLatin1Char('|'), 0, 0).trimmed(), audit::Score());
    }

    // The clinic's own accounts: the administrator may key sheets too, so an examiner is not the
    // only one; the trail keeps the second keying and the resolution in the second keyer's name.
    void accountsTellTheKeyersAndTheTrailKeepsTheCheck() {
        AccountBook book(HashCost::minimal());
        QVERIFY(book.open(m_test->folder.settingsDatabase()));
        QVERIFY(book.turnOn(QStringLiteral("admin"), QStringLiteral("password-1")));
        QVERIFY(book.addAccount(QStringLiteral("sara"), Role::Examiner, QStringLiteral("password-2")));
        QVERIFY(book.addAccount(QStringLiteral("ali"), Role::Receptionist, QStringLiteral("password-3")));
        Session session(book);
        session.signIn(QStringLiteral("sara"), Role::Examiner);
        // The administrator and the examiner count as keyers; the receptionist does not.
        QCOMPARE(session.sheetKeyers(), 2);
        m_test->shell.access = &session;
        keyFirst(changed(kSheet, {{2, '0'}}));
        ScoringWindow* scoring = openScoring();
        // With two keyers counted, the examiner who keyed first is refused, so no question is
        // expected.
        score(scoring, false);
        QCOMPARE(m_secondKeyings, 0);
        QVERIFY(m_test->prompts.last()->text.contains(QStringLiteral("آزمونگر دیگری")));

        session.signIn(QStringLiteral("admin"), Role::Administrator);
        m_secondKeying = [&](AnswerSheetCheck& check) {
            typeSecond(check, kSheet);
            check.findChild<QPushButton*>(QStringLiteral("Second_2"))->click();
            check.findChild<QPushButton*>(QStringLiteral("CommandResolve"))->click();
        };
        score(scoring);
        QCOMPARE(m_secondKeyings, 1);
        // Taking the second value puts item 2 back to 1, so the sheet equals kSheet and gets the
        // same scores.
        QCOMPARE(scores(), QStringLiteral("22/7/15"));
        AuditFilter byAdmin;
        // With just the administrator's rows left, finding the two steps proves in whose name they
        // were recorded.
        byAdmin.userName = QStringLiteral("admin");
        QStringList trail;
        for (const AuditRow& row : session.trail().rows(byAdmin)) trail << row.action + QLatin1String(" | ") + row.detail;
        QVERIFY2(trail.contains(doubleentry::SecondKeyingAction() + QStringLiteral(" | کد 7")), qPrintable(trail.join('\n')));
        QVERIFY2(trail.contains(doubleentry::ResolutionAction() +
                                QStringLiteral(" | کد 7، سؤال 2: ورود اول 0، ورود دوم 1، پاسخنامه 1")),
                 qPrintable(trail.join('\n')));
        // The session is a local of this test, while the shell lives on into cleanup, so the
        // pointer is cleared before the session goes.
        m_test->shell.access = nullptr;
    }

    void withoutTheSettingOrOnScreenNothingIsAsked_data() {
        QTest::addColumn<bool>("settingOn");
        QTest::addColumn<bool>("onScreen");
        QTest::newRow("setting off, paper sheet") << false << false;
        QTest::newRow("setting on, on-screen test") << true << true;
    }
    void withoutTheSettingOrOnScreenNothingIsAsked() {
        QFETCH(bool, settingOn);
        QFETCH(bool, onScreen);
        QVERIFY(doubleentry::SetOn(m_test->folder.installation(), settingOn));
        if (onScreen) {
            // Puts one answer on the sheet directly, since the runner types nothing into the
            // on-screen test.
            QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET \"1\" = '2' WHERE Code = '7'")));
            std::unique_ptr<MainWindow> main = mainWindow();
            m_test->prompts.expectText(QStringLiteral("7"));
            main->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        } else {
            keyFirst(kSheet);
        }
        ScoringWindow* scoring = openScoring();
        // Only the code is queued. If a second keying were offered, no scripted answer would be
        // waiting for the question.
        m_test->prompts.expectText(QStringLiteral("7"));
        scoring->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        QCOMPARE(m_secondKeyings, 0);
        QCOMPARE(m_notices->last(), QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"));
        // A leading slash would mean that the first score is still missing.
        QVERIFY(!scores().startsWith(QLatin1Char('/')));
        // Without the setting the answer sheet writes nothing of double entry.
        if (!settingOn) QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM AnswerKeying")).toInt(), 0);
    }

    void reportCountsEachExaminerAndIsSavedAsPdf() {
        m_test->shell.access = &m_person;
        m_person.name = QStringLiteral("sara");
        // The first keying has 0 for items 2 and 3, where kSheet has 1 and 2.
        keyFirst(changed(kSheet, {{2, '0'}, {3, '0'}}));
        m_person.name = QStringLiteral("reza");
        m_secondKeying = [&](AnswerSheetCheck& check) {
            typeSecond(check, kSheet);
            // For item 2 the second value is chosen, which puts the mistake on the first keyer.
            // For item 3, on the next line, the first value is chosen, which puts it on the second
            // keyer.
            check.findChild<QPushButton*>(QStringLiteral("Second_2"))->click();
            check.findChild<QPushButton*>(QStringLiteral("First_3"))->click();
            check.findChild<QPushButton*>(QStringLiteral("CommandResolve"))->click();
        };
        ScoringWindow* scoring = openScoring();
        score(scoring);
        QVERIFY(m_secondKeying);
        MainWindow main(m_test->shell);
        main.show();
        main.findChild<QPushButton*>(QStringLiteral("Command9"))->click();
        main.findChild<QPushButton*>(QStringLiteral("CmdDoubleEntryReport"))->click();
        QPointer<KeyingReportWindow> window = main.findChild<KeyingReportWindow*>();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("LabelTotals"))->text(),
                 QStringLiteral("پاسخنامه‌های بررسی‌شده: 1    سؤال‌های ناهمسان: 2"));
        auto* grid = window->findChild<QTableWidget*>(QStringLiteral("GridKeyers"));
        QCOMPARE(grid->rowCount(), 2);
        QStringList rows;
        for (int row = 0; row < 2; ++row) {
            QStringList cells;
            for (int column = 0; column < 5; ++column) cells << grid->item(row, column)->text();
            rows << cells.join(QLatin1Char(' '));
        }
        // sara keyed item 2 wrong, reza item 3: one item in thirty each.
        QCOMPARE(rows, (QStringList{"reza 1 2 1 3.3٪", "sara 1 2 1 3.3٪"}));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keyings.pdf"));
        // Scripted before the click, because the prompts answer for the save dialog while the
        // click is still running.
        m_test->prompts.expectSaveFileName(path);
        window->findChild<QPushButton*>(QStringLiteral("CommandPdf"))->click();
        QCOMPARE(m_notices->last(), QStringLiteral("ذخيره شد"));
        const QString text = pdf::Text(path, 1);
        // The title, both names and the heading are looked for in text read back from the saved
        // file, so the check covers what was written and not what the window shows.
        for (const QString& expected : {KeyingReport::title(), QStringLiteral("reza"), QStringLiteral("sara"),
                                        QStringLiteral("نرخ خطا")})
            QVERIFY2(pdf::HasWords(text, expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
        window->close();
    }

    void reportIsRefusedToAnExaminer() {
        class Examiner final : public Access {
        public:
            // Everything but Accounts is allowed, so the refusal can come from that one right
            // alone.
            bool may(Action action) const override { return action != Action::Accounts; }
            void record(const QString&, const QString&) override {}
        } examiner;
        m_test->shell.access = &examiner;
        // Called directly and not through the settings frame, so the function has to refuse by
        // itself, whatever the buttons allow.
        doubleentry::ShowKeyingReport(nullptr, m_test->shell);
        QCOMPARE(m_test->prompts.last()->text, RefusedText());
        // Looks for a window of any visibility: the refusal has to come before one is made, not
        // just keep it hidden.
        for (QWidget* window : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<KeyingReportWindow*>(window));
        m_test->shell.access = nullptr;
    }

    void startUpAddsTheTablesToAnOlderDatabase() {
        // Without these three tables the database looks as it did before double entry was added.
        for (const char* table : {"AnswerKeying", "AnswerCheck", "AnswerResolution"})
            QVERIFY(execSql(db(), QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
        QString error;
        QVERIFY2(store::AddDoubleEntryTables(db(), &error), qPrintable(error));
        // The second call finds the tables in place and has to succeed all the same, because the
        // step can meet its own earlier work.
        QVERIFY2(store::AddDoubleEntryTables(db(), &error), qPrintable(error));
        // Selecting from a table fails if it was not made again, so this proves all three by name.
        for (const char* table : {"AnswerKeying", "AnswerCheck", "AnswerResolution"})
            QVERIFY(execSql(db(), QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))));
    }
};

// Runs the tests for the file and for the server, through the constructor's flag.
ZORV_TEST_MAIN_ON_BOTH_ENGINES(tst_DoubleEntry)
#include "tst_DoubleEntry.moc"
