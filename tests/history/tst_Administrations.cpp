/*
 * Drives scoring, retest, deletion and registration editing through the program's windows and the
 * history functions, then reads the tables back with plain SQL. Each test gets a new TestShell and
 * NoticeCatcher from init(), puts its rows straight into the tables, and queues the replies the
 * prompts will need before clicking the button that asks. Scoring opens a History row or rewrites
 * the open one, a retest closes it and empties the Answer row, and the next scoring adds a row.
 * cleanup() then requires that no prompt errors were noted and no queued reply is left over.
 */
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "app/MainWindow.h"
#include "records/Administrations.h"
#include "history/Retest.h"
#include "history/SubjectEditDialog.h"
#include "scoring/ScoringWindow.h"
#include "store/Schema.h"
#include "subjects/SubjectDirectory.h"

namespace {

// Makes one list entry per character, so "1.3" gives "1", a null string and "3". The dot means an
// unanswered item; storedAnswers() uses the same sign, which lets whole sheets be compared as
// strings.
QStringList spelled(const QString& answers) {
    QStringList list;
    for (QChar c : answers) list << (c == QLatin1Char('.') ? QString() : QString(c));
    return list;
}

}  // namespace

// A subject's administrations kept over time: scoring records the sheet, scoring it again
// rewrites it, a retest keeps it and empties the Answer row, deleting the subject removes them;
// an old database gets the tables at start; a registration is corrected in a dialog.
// Runs on the embedded file and on a server.
class tst_Administrations final : public QObject {
    Q_OBJECT

    const bool m_onServer;
    // Holds the shell, the scripted prompts and the folder that names the databases. init()
    // replaces it, so queued replies do not carry over into the next test.
    std::unique_ptr<TestShell> m_test;
    // Declared after m_test so that plain member destruction keeps the order of cleanup(): the
    // catcher goes first, the shell last.
    std::unique_ptr<NoticeCatcher> m_notices;

    // Goes through m_test on every call, so it may be used only between init() and cleanup().
    QString db() const { return m_test->folder.subjectDatabase(); }

    // The registration values are fixed because the edit dialog tests expect this name, sex,
    // education and date back. The score columns are left out, so a test that finds a value in
    // Raftar knows something else wrote it. A failed QVERIFY leaves only this helper; the calling
    // test goes on with the failure recorded.
    void addSubject(const QString& code, const QString& answers) {
        QVERIFY(execSql(
            db(),
            QStringLiteral("INSERT INTO IDE (Code, FName, LName, Sen, Jens, Taahol, Tahsil, \"Date\", "
                           "\"Time\", \"Group\") VALUES (?, 'سارا', 'احمدي', '27', 'زن', 'مجرد', "
                           "'ليسانس', '1403/05/09', '10:20:30', 'C')"),
            {code}));
        // The row has to exist before setAnswers(), which only updates and would change nothing
        // without it.
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES (?)"), {code}));
        setAnswers(code, answers);
    }
    // Rewrites as many leading items as the string has characters: thirty replace the whole sheet,
    // and an empty string touches no item at all.
    void setAnswers(const QString& code, const QString& answers) {
        const QStringList items = spelled(answers);
        // The item columns are named from 1 while the list counts from 0, so entry 0 goes to
        // column "1". A column name cannot be a bound parameter and is therefore written into the
        // statement; the answer and the code are bound. An empty entry is bound as a null QVariant
        // and stored as NULL.
        for (int i = 0; i < items.size(); ++i)
            QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET \"%1\" = ? WHERE Code = ?").arg(i + 1),
                            {items[i].isEmpty() ? QVariant() : QVariant(items[i]), code}));
    }
    // Reads the sheet back one column at a time in the notation of spelled(). The extra condition
    // goes into the WHERE clause after the code and must start with AND; History needs it once a
    // subject has more than one row there.
    QString storedAnswers(const QString& table, const QString& code, const QString& extra = QString()) const {
        QString text;
        for (int item = 1; item <= 30; ++item) {
            // The first arg() fills %1 with the item number, and the two-string arg() then fills
            // %2 and %3 together, so a percent sign in either string would not be taken for a
            // place to fill.
            const QVariant v =
                queryValue(db(),
                           QStringLiteral("SELECT \"%1\" FROM %2 WHERE Code = ? %3 ORDER BY rowid")
                               .arg(item)
                               .arg(table, extra),
                           {code});
            // NULL and an empty text both read back as a dot, so this comparison does not tell
            // them apart.
            text += v.toString().isEmpty() ? QStringLiteral(".") : v.toString();
        }
        return text;
    }
    // Compares the code exactly, blanks included: '9' and ' 9 ' are different here, so callers
    // must pass the form the History row carries.
    int historyRows(const QString& code) const {
        return queryValue(db(), QStringLiteral("SELECT count(*) FROM History WHERE Code = ?"), {code})
            .toInt();
    }

    // Scores one subject in the scoring window, with the retest action of the program.
    std::unique_ptr<ScoringWindow> scoringWindow() {
        auto window = std::make_unique<ScoringWindow>(m_test->shell);
        // The action keeps a reference to the shell inside m_test. That holds because the tests
        // keep the window in a local variable, which is gone before cleanup() destroys the shell.
        Shell& shell = m_test->shell;
        window->setSubjectActions(
            [&shell](QWidget* parent, const QString& code) {
                // OfferRetest() returns false when there is no scored sheet to keep, and the
                // action hands that result on to the window.
                return history::OfferRetest(parent, shell, code);
            },
            {});
        window->show();
        return window;
    }
    // The code is queued before the click because the button asks for it while click() is still
    // running. The window must come from scoringWindow() or be set up the same way if the retest
    // button is to work afterwards.
    void score(ScoringWindow& window, const QString& code) {
        m_test->prompts.expectText(code);
        window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    }

public:
    // The engine is fixed for the life of the object, and init() passes it to every TestShell it
    // builds.
    explicit tst_Administrations(bool onServer) : m_onServer(onServer) {}

private slots:
    void init() {
        m_test = std::make_unique<TestShell>(m_onServer);
        QVERIFY(m_test->folder.isValid());
        m_notices = std::make_unique<NoticeCatcher>();
    }
    void cleanup() {
        m_notices.reset();
        // Errors are joined into the failure text, so a wrong or unexpected prompt is named in the
        // test output.
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        // A queued reply that nobody asked for fails the test. This is what makes expectQuestion()
        // also prove that the question was put.
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void scoringRecordsTheSheetAndRescoringRewritesTheSameRow() {
        addSubject(QStringLiteral("7"), QString(30, QLatin1Char('1')));
        // Noted before scoring, because the administration takes its way from what is noted for
        // the subject at that time.
        QVERIFY(history::NoteWay(db(), QStringLiteral("7"), history::kKeyedSheet));
        auto window = scoringWindow();
        score(*window, QStringLiteral("7"));
        QCOMPARE(historyRows(QStringLiteral("7")), 1);
        QVector<history::Administration> kept = history::LoadHistory(db(), QStringLiteral("7"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].number, 1);
        QCOMPARE(kept[0].way, history::kKeyedSheet);
        // Still open: only a retest closes an administration, and an open one is what the second
        // scoring below rewrites.
        QVERIFY(!kept[0].closed);
        QCOMPARE(kept[0].scores, (history::Scores{"12", "8", "11"}));  // item 18 reversed: 1 counts 2
        QVERIFY(!kept[0].date.isEmpty());
        const QString firstDate = kept[0].date;

        // A corrected sheet scored again is the same administration, not a second one.
        setAnswers(QStringLiteral("7"), QString(30, QLatin1Char('3')));
        score(*window, QStringLiteral("7"));
        kept = history::LoadHistory(db(), QStringLiteral("7"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].number, 1);
        // With every answer 3, twelve items give 36 and eleven give 33. The middle scale has six
        // plain items worth 18, and its reversed item 18 adds 0, so the sum is 18 and not 21.
        QCOMPARE(kept[0].scores, (history::Scores{"36", "18", "33"}));
        QCOMPARE(kept[0].date, firstDate);
        // The row holds a copy of the answers, so rescoring has to replace the thirty items as
        // well as the three scores.
        QCOMPARE(storedAnswers(QStringLiteral("History"), QStringLiteral("7")),
                 QString(30, QLatin1Char('3')));
        QCOMPARE(m_notices->last(), QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"));
    }

    void retestKeepsTheSheetEmptiesTheAnswerRowAndTheNextScoringIsANewAdministration() {
        addSubject(QStringLiteral("7"), QString(30, QLatin1Char('1')));
        addSubject(QStringLiteral("8"), QString(30, QLatin1Char('2')));
        auto window = scoringWindow();
        score(*window, QStringLiteral("7"));
        // The retest button keeps clear of the window's edge and of the buttons above it.
        for (const char* name : {"CommandRetest"}) {
            // QRect::bottom() is the last row inside the rectangle, not the one after it. In a
            // window 400 high the button may therefore reach row 384 at most.
            const QRect place = window->findChild<QPushButton*>(QLatin1String(name))->geometry();
            QVERIFY2(place.bottom() <= window->height() - 16, name);
            QVERIFY2(place.top() >= window->findChild<QPushButton*>(QStringLiteral("Command4"))->geometry().bottom() + 4,
                     name);
        }
        // Queues a yes for the confirmation. Without it the click below would meet a question that
        // has no scripted answer.
        m_test->prompts.expectQuestion(true);
        window->findChild<QPushButton*>(QStringLiteral("CommandRetest"))->click();
        QCOMPARE(m_test->prompts.last()->kind, ScriptedPrompts::Kind::Question);
        QVERIFY(m_test->prompts.last()->text.contains(QStringLiteral("آزمون مجدد")));
        QCOMPARE(storedAnswers(QStringLiteral("Answer"), QStringLiteral("7")), QString(30, QLatin1Char('.')));
        // Nothing of another subject, nor the subject's registration and scores, is touched.
        QCOMPARE(storedAnswers(QStringLiteral("Answer"), QStringLiteral("8")), QString(30, QLatin1Char('2')));
        // addSubject() writes no Raftar, so this 12 came from the scoring above and shows that the
        // retest leaves the scores in IDE alone.
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT Raftar FROM IDE WHERE Code = '7'")).toString(),
                 QStringLiteral("12"));
        // The frame is hidden once the sheet is emptied; declinedRetestChangesNothing() checks
        // that it stays visible when the answer is no.
        QVERIFY(!window->findChild<QWidget*>(QStringLiteral("Frame3"))->isVisible());
        QVector<history::Administration> kept = history::LoadHistory(db(), QStringLiteral("7"));
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept[0].closed);

        // The new sheet is answered, taken on screen this time, and scored.
        setAnswers(QStringLiteral("7"), QString(30, QLatin1Char('2')));
        // The way is noted after the retest, so it belongs to the new sheet. The closed
        // administration keeps what was recorded with it.
        QVERIFY(history::NoteWay(db(), QStringLiteral("7"), history::kOnScreen));
        score(*window, QStringLiteral("7"));
        kept = history::LoadHistory(db(), QStringLiteral("7"));
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].number, 1);
        QCOMPARE(kept[1].number, 2);
        QCOMPARE(kept[0].scores, (history::Scores{"12", "8", "11"}));
        // All twos: 12 x 2 = 24, 11 x 2 = 22, and in the middle scale 6 x 2 plus 1 for the
        // reversed item makes 13.
        QCOMPARE(kept[1].scores, (history::Scores{"24", "13", "22"}));
        QCOMPARE(kept[1].way, history::kOnScreen);
        // The index counts from 0, so 1 is the second administration. Each change is its score
        // less the first one, with the sign written out: 24 - 12, 13 - 8 and 22 - 11.
        QCOMPARE(history::ChangeSinceFirst(kept, 1), (std::array<QString, 3>{"+12", "+5", "+11"}));
        // Two rows now carry this code, so the number picks the first; its answers must still be
        // the ones given before the retest.
        QCOMPARE(
            storedAnswers(QStringLiteral("History"), QStringLiteral("7"), QStringLiteral("AND Number = 1")),
            QString(30, QLatin1Char('1')));
    }

    void theWindowThatTakesTheSheetNamesHowItWasTaken() {
        addSubject(QStringLiteral("7"), QString());
        MainWindow main(m_test->shell);
        QString shownWindow;
        // Stands in for running the dialog modally, which would block the test. It notes which
        // window was opened and does the examiner's part while that window still exists.
        main.setModalRunner([&shownWindow](QDialog& window) {
            shownWindow = window.objectName();
            // The examiner keys the subject's code into the answer sheet and loads him.
            if (window.objectName() == QLatin1String("Frmpas2")) {
                window.findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("7"));
                window.findChild<QPushButton*>(QStringLiteral("Command3"))->click();
            }
        });
        m_test->prompts.expectText(QStringLiteral("7"));
        main.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        QCOMPARE(shownWindow, QStringLiteral("FrmTest"));
        const QString way = QStringLiteral("SELECT Way FROM HistoryWay WHERE Code = '7'");
        // Comparing the whole column also checks the number of rows: the subject has exactly one
        // noted way, and the keyed sheet below replaces it instead of adding a second.
        QCOMPARE(queryColumn(db(), way), QVariantList{history::kOnScreen});
        main.findChild<QPushButton*>(QStringLiteral("CmdPasokh"))->click();
        QCOMPARE(shownWindow, QStringLiteral("Frmpas2"));
        QCOMPARE(queryColumn(db(), way), QVariantList{history::kKeyedSheet});
        setAnswers(QStringLiteral("7"), QString(30, QLatin1Char('1')));
        // RecordScoring() stores the scores it is handed and does not work them out from the
        // sheet, so 1, 2 and 3 serve as well as true sums here.
        QVERIFY(history::RecordScoring(db(), QStringLiteral("7"), {}, {"1", "2", "3"}));
        QCOMPARE(history::LoadHistory(db(), QStringLiteral("7")).at(0).way, history::kKeyedSheet);
    }

    void declinedRetestChangesNothing() {
        addSubject(QStringLiteral("7"), QString(30, QLatin1Char('1')));
        auto window = scoringWindow();
        score(*window, QStringLiteral("7"));
        // Queues a no. The question must still be asked, or cleanup() finds the reply unused.
        m_test->prompts.expectQuestion(false);
        window->findChild<QPushButton*>(QStringLiteral("CommandRetest"))->click();
        QCOMPARE(storedAnswers(QStringLiteral("Answer"), QStringLiteral("7")), QString(30, QLatin1Char('1')));
        QVERIFY(!history::LoadHistory(db(), QStringLiteral("7")).at(0).closed);
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("Frame3"))->isVisible());
    }

    void retestNeedsAScoredSheet_data() {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<bool>("scoredThenRetested");
        QTest::newRow("nothing answered yet") << QString(30, QLatin1Char('.')) << false;
        QTest::newRow("answered, never scored") << QString(30, QLatin1Char('1')) << false;
        // Here a closed administration exists, but the sheet in the Answer row has not been scored
        // since. An earlier scoring does not count for the new sheet.
        QTest::newRow("new sheet not scored yet") << QString(30, QLatin1Char('2')) << true;
    }
    void retestNeedsAScoredSheet() {
        QFETCH(QString, answers);
        QFETCH(bool, scoredThenRetested);
        addSubject(QStringLiteral("7"), QString(30, QLatin1Char('1')));
        if (scoredThenRetested) {
            QVERIFY(history::RecordScoring(db(), QStringLiteral("7"), {}, {"1", "2", "3"}));
            // StartRetest() does the work without asking, so no reply is queued; OfferRetest() is
            // the one that talks to the examiner.
            QCOMPARE(history::StartRetest(db(), QStringLiteral("7")), history::RetestOutcome::Started);
        }
        setAnswers(QStringLiteral("7"), answers);
        // Counted before the offer because the cases start differently: no History row in the
        // first two, one closed row in the third.
        const int rows = historyRows(QStringLiteral("7"));
        QVERIFY(!history::OfferRetest(nullptr, m_test->shell, QStringLiteral("7")));
        // Told why, and not asked.
        QCOMPARE(m_test->prompts.last()->kind, ScriptedPrompts::Kind::Message);
        QCOMPARE(storedAnswers(QStringLiteral("Answer"), QStringLiteral("7")), answers);
        QCOMPARE(historyRows(QStringLiteral("7")), rows);
    }

    void retestOfASubjectScoredBeforeTheHistoryKeepsHisStoredScores() {
        addSubject(QStringLiteral("7"), QString(30, QLatin1Char('2')));
        // Puts scores into IDE without a History row, the state of a subject scored before the
        // history tables existed. The values are those of a sheet of twos.
        QVERIFY(execSql(
            db(),
            QStringLiteral("UPDATE IDE SET Raftar = '24', Fekr = '13', Ehsas = '22' WHERE Code = '7'")));
        // With no open administration to close, StartRetest() builds the row from the scores in
        // IDE and the answers in the Answer row, and closes it at once.
        QCOMPARE(history::StartRetest(db(), QStringLiteral("7")), history::RetestOutcome::Started);
        const QVector<history::Administration> kept = history::LoadHistory(db(), QStringLiteral("7"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].scores, (history::Scores{"24", "13", "22"}));
        QCOMPARE(kept[0].answers[0], QStringLiteral("2"));
        QVERIFY(kept[0].closed);
        QCOMPARE(storedAnswers(QStringLiteral("Answer"), QStringLiteral("7")), QString(30, QLatin1Char('.')));
    }

    void deletingASubjectDeletesHisHistoryWithHim() {
        addSubject(QStringLiteral("7"), QString(30, QLatin1Char('1')));
        addSubject(QStringLiteral("8"), QString(30, QLatin1Char('1')));
        for (const char* code : {"7", "8"}) {
            QVERIFY(history::RecordScoring(db(), QLatin1String(code), {}, {"1", "2", "3"}));
            QVERIFY(history::NoteWay(db(), QLatin1String(code), history::kOnScreen));
        }
        QCOMPARE(history::StartRetest(db(), QStringLiteral("7")), history::RetestOutcome::Started);
        // Gives subject 7 a closed and an open administration, so the deletion has to remove more
        // than the latest row.
        QVERIFY(history::RecordScoring(db(), QStringLiteral("7"), {}, {"4", "5", "6"}));
        SubjectDirectory directory(m_test->shell, {});
        directory.findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(QStringLiteral("7"));
        m_test->prompts.expectQuestion(true);
        directory.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        QCOMPARE(m_notices->last(), QStringLiteral("حذف با موفقيت انجام گرفت"));
        QCOMPARE(historyRows(QStringLiteral("7")), 0);
        QCOMPARE(historyRows(QStringLiteral("8")), 1);
        // Both subjects had a way noted, so the one row left is that of subject 8.
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM HistoryWay")).toInt(), 1);
    }

    void codeRegisteredWithBlanksKeepsOneHistory() {
        // Registration keeps the blanks in IDE and drops them from the Answer row.
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, Raftar) VALUES (' 9 ', '5')")));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code, \"1\") VALUES ('9', '1')")));
        QVERIFY(history::RecordScoring(db(), QStringLiteral("9"), {}, {"5", "0", "0"}));
        // The directory names him by his IDE code.
        QCOMPARE(history::LoadHistory(db(), QStringLiteral(" 9 ")).size(), 1);
        QCOMPARE(history::StartRetest(db(), QStringLiteral(" 9 ")), history::RetestOutcome::Started);
        QCOMPARE(storedAnswers(QStringLiteral("Answer"), QStringLiteral("9")), QString(30, QLatin1Char('.')));
        SubjectDirectory directory(m_test->shell, {});
        directory.findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(QStringLiteral(" 9 "));
        m_test->prompts.expectQuestion(true);
        directory.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        QCOMPARE(historyRows(QStringLiteral("9")), 0);
    }

    void directoryActionsTakeTheSelectedSubject() {
        addSubject(QStringLiteral("7"), QString());
        addSubject(QStringLiteral("8"), QString());
        SubjectDirectory directory(m_test->shell, {});
        QStringList asked;
        // Builds an action that writes its label and the code it was given. The inner lambda
        // copies the pointer, which stays valid because the labels are string literals, and refers
        // to the list in the test.
        const auto record = [&asked](const char* what) {
            return [&asked, what](QWidget*, const QString& code) {
                asked << QLatin1String(what) + code;
                return true;
            };
        };
        directory.setSubjectActions({record("edit "), record("retest "), record("history ")});
        directory.show();
        // The click is aimed by the cell's place on screen, so the grid must be laid out before
        // visualRect() is asked for it.
        QVERIFY(QTest::qWaitForWindowExposed(&directory));
        auto* grid = directory.findChild<QTableView*>(QStringLiteral("DataGrid1"));
        // Row 1 is the second row, counting from 0, and holds subject 8.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(1, 1)).center());
        directory.findChild<QPushButton*>(QStringLiteral("CommandEditSubject"))->click();
        directory.findChild<QPushButton*>(QStringLiteral("CommandRetest"))->click();
        grid->clearSelection();
        // With no row selected, the code typed in the delete box; with none typed, a notice.
        directory.findChild<QPushButton*>(QStringLiteral("CommandHistory"))->click();
        // The notice takes the place of the action. The list checked at the end has one history
        // entry, not two, so this click called nothing.
        QCOMPARE(m_notices->last(), QStringLiteral("ابتدا آزمودني را در جدول انتخاب کنيد"));
        directory.findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(QStringLiteral("7"));
        directory.findChild<QPushButton*>(QStringLiteral("CommandHistory"))->click();
        QCOMPARE(asked.join(","), QStringLiteral("edit 8,retest 8,history 7"));
    }

    void oldDatabaseGetsTheNewTablesAndNothingElseChanges() {
        if (m_onServer) QSKIP("the file's own schema is compared");
        QTemporaryDir dir;
        const QString subjects = dir.filePath(QStringLiteral("DBZorv.mdb"));
        const QString settings = dir.filePath(QStringLiteral("Theme.adz"));
        QVERIFY(QFile::copy(QStringLiteral(ZORV_OLD_DATABASES "/DBZorv.mdb"), subjects));
        QVERIFY(QFile::copy(QStringLiteral(ZORV_OLD_DATABASES "/Theme.adz"), settings));
        // QFile::copy() carries the permissions over, so a copy of a read-only file has to be made
        // writable before anything is inserted.
        QFile::setPermissions(subjects, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(execSql(subjects, QStringLiteral("INSERT INTO IDE (Code, Raftar) VALUES ('5', '9')")));
        // sqlite_master lists the tables and indexes of an SQLite file with the statements that
        // made them. group_concat() skips NULL, so automatic indexes, which have no statement, do
        // not appear.
        const QString schemaQuery = QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master");
        const QString before = queryValue(subjects, schemaQuery).toString();
        // Guards the premise: if the old file already had the tables, the checks below would prove
        // nothing.
        QVERIFY(!before.contains(QStringLiteral("History")));

        QString error;
        QVERIFY2(store::AddHistoryTables(subjects, &error), qPrintable(error));
        QVERIFY2(store::AddNormTables(settings, &error), qPrintable(error));
        const QString after = queryValue(subjects, schemaQuery).toString();
        // The old schema must be an unchanged beginning of the new one, so existing statements
        // stay as they were and new ones come after them.
        QVERIFY(after.startsWith(before));
        // The blank and bracket after the name keep HistoryWay from passing for History.
        QVERIFY(after.contains(QStringLiteral("CREATE TABLE History (")));
        QVERIFY(after.contains(QStringLiteral("CREATE TABLE HistoryWay")));
        QVERIFY(queryValue(settings, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Norm'"))
                    .toInt() == 1);
        QCOMPARE(queryValue(subjects, QStringLiteral("SELECT Raftar FROM IDE WHERE Code = '5'")).toString(),
                 QStringLiteral("9"));
        QCOMPARE(queryValue(subjects, QStringLiteral("SELECT count(*) FROM QU")).toInt(), 30);
        // A second start finds them and changes nothing; the old copy now keeps a history.
        QVERIFY(store::AddHistoryTables(subjects));
        QCOMPARE(queryValue(subjects, schemaQuery).toString(), after);
        QVERIFY(execSql(subjects, QStringLiteral("INSERT INTO Answer (Code, \"1\") VALUES ('5', '1')")));
        QVERIFY(history::RecordScoring(subjects, QStringLiteral("5"), {}, {"9", "0", "0"}));
    }

    void tablesThatCannotAllBeAddedLeaveTheFileAsItWas() {
        if (m_onServer) QSKIP("the file's own schema is compared");
        QTemporaryDir dir;
        const QString subjects = dir.filePath(QStringLiteral("DBZorv.mdb"));
        QVERIFY(QFile::copy(QStringLiteral(ZORV_OLD_DATABASES "/DBZorv.mdb"), subjects));
        QFile::setPermissions(subjects, QFile::ReadOwner | QFile::WriteOwner);
        // A name the step's last index needs is taken, so the step fails after the first table.
        QVERIFY(execSql(subjects, QStringLiteral("CREATE TABLE HistoryWay_Code (x TEXT)")));
        QString error;
        QVERIFY(!store::AddHistoryTables(subjects, &error));
        QVERIFY(!error.isEmpty());
        // Leaves out the table made above, whose name also begins with History. A count of 0 means
        // that the first table, already created when the step failed, was taken back.
        QCOMPARE(queryValue(subjects,
                            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'History%' "
                                           "AND name <> 'HistoryWay_Code'"))
                     .toInt(),
                 0);
        QVERIFY(!history::RecordScoring(subjects, QStringLiteral("5"), {}, {"1", "1", "1"}));
    }

    void editDialogCorrectsTheRegistrationInOneWrite() {
        addSubject(QStringLiteral("7"), QString());
        addSubject(QStringLiteral("8"), QString());
        // The dialog reads the registration while it is being built, so the subject must be in the
        // database first.
        SubjectEditDialog dialog(m_test->shell, QStringLiteral("7"));
        QVERIFY(dialog.isLoaded());
        auto* code = dialog.findChild<QLineEdit*>(QStringLiteral("Text11"));
        QCOMPARE(code->text(), QStringLiteral("7"));
        // The code ties the rows of one subject together across the tables, so the dialog shows it
        // but does not let it be changed.
        QVERIFY(code->isReadOnly());
        QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("Combo2"))->currentText(), QStringLiteral("زن"));
        dialog.findChild<QLineEdit*>(QStringLiteral("Text6"))->setText(QStringLiteral("مريم"));
        dialog.findChild<QComboBox*>(QStringLiteral("Combo3"))->setCurrentText(QStringLiteral("F"));
        dialog.findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentText(QStringLiteral("مرد"));
        dialog.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("1403/12/29"));
        QVERIFY(dialog.save());
        // Joining the columns checks four edits with one value. Group and Date are quoted because
        // they are SQL keywords, and a NULL in any of the four would make the whole result NULL.
        QCOMPARE(
            queryValue(db(), QStringLiteral(
                                 "SELECT FName || Jens || \"Group\" || \"Date\" FROM IDE WHERE Code = '7'"))
                .toString(),
            QStringLiteral("مريممردF1403/12/29"));
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT FName FROM IDE WHERE Code = '8'")).toString(),
                 QStringLiteral("سارا"));
        QCOMPARE(m_notices->last(), QStringLiteral("ذخيره شد"));
    }

    void editDialogRefusesWhatRegistrationRefuses_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no first name") << "Text6"
                                       << ""
                                       << "نام آزمودني را وارد کنيد";
        QTest::newRow("no education") << "Text7"
                                      << ""
                                      << "ميزان تحصيلات آزمودني را وارد کنيد";
        // Month 12 of this calendar has at most 30 days, so day 31 has the right form and still
        // names no date.
        QTest::newRow("no such day") << "Text8"
                                     << "1403/12/31"
                                     << "این تاریخ در تقویم وجود ندارد؛ تاریخ را مانند 1403/05/09 وارد کنید";
    }
    void editDialogRefusesWhatRegistrationRefuses() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, notice);
        addSubject(QStringLiteral("7"), QString());
        SubjectEditDialog dialog(m_test->shell, QStringLiteral("7"));
        auto* edit = dialog.findChild<QLineEdit*>(box);
        edit->setText(text);
        QVERIFY(!dialog.save());
        QCOMPARE(m_notices->last(), notice);
        // Read back after the refusal to show that nothing was written, neither the field at fault
        // nor the others.
        QCOMPARE(
            queryValue(db(), QStringLiteral("SELECT FName || Tahsil || \"Date\" FROM IDE WHERE Code = '7'"))
                .toString(),
            QStringLiteral("ساراليسانس1403/05/09"));
        // The age box takes two digits and digits only, as at registration.
        auto* age = dialog.findChild<QLineEdit*>(QStringLiteral("Text5"));
        QCOMPARE(age->maxLength(), 2);
    }

    void editThatCannotBeWrittenIsAWarningAndChangesNothing() {
        addSubject(QStringLiteral("7"), QString());
        SubjectEditDialog dialog(m_test->shell, QStringLiteral("7"));
        dialog.findChild<QLineEdit*>(QStringLiteral("Text6"))->setText(QStringLiteral("مريم"));
        // The database refuses the write.
        QVERIFY(addRefusal(db(), QStringLiteral("IDE"), QStringLiteral("UPDATE"), QStringLiteral("refused")));
        QVERIFY(!dialog.save());
        QCOMPARE(m_test->prompts.last()->kind, ScriptedPrompts::Kind::Message);
        // A failed write is a message box with a warning icon, while a refused entry is only a
        // notice. cleanup() accepts it because it does not count among the prompt errors.
        QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::Warning);
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT FName FROM IDE WHERE Code = '7'")).toString(),
                 QStringLiteral("سارا"));
        // The typed name stays in the box, so the examiner can try again without keying it a
        // second time.
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("Text6"))->text(), QStringLiteral("مريم"));
    }
};

// The class has no default constructor; the engine must be passed in when the test object is made.
ZORV_TEST_MAIN_ON_BOTH_ENGINES(tst_Administrations)
#include "tst_Administrations.moc"
