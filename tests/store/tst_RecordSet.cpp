/*
 * Drives a RecordSet through opening, moving, filtering, editing, deleting and refreshing, and
 * compares what it shows with what the database holds. Each test starts on a new program folder:
 * rows are put in by SQL from outside the set, the set is opened on the IDE table and worked on,
 * and the results are read from the set and, where a write matters, back through the query
 * helpers. The same tests serve both engines; m_onServer picks the expected value where they
 * differ and skips tests that concern one of them. The server tests at the end also stop and start
 * the shared test server, so they have to bring it back up before a check can end them early.
 */
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "TestServer.h"
#include "store/RecordSet.h"
#include "store/ServerSettings.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>

// The record-set behaviour every window relies on, checked against the database through a
// connection of its own; the whole suite runs on the embedded file and on a server.
class tst_RecordSet final : public QObject {
    Q_OBJECT

    const bool m_onServer;
    // Replaced before each test and each data row, so no rows carry over from one to the next.
    std::unique_ptr<TestProgramFolder> m_folder;

    QString db() const { return m_folder->subjectDatabase(); }
    // FName is derived from the code ("4" gives "4-name"), which lets tests filter on a second
    // column with a known value. A failed QVERIFY in a helper returns from the helper alone: the
    // failure is recorded, but the calling test goes on.
    void addSubject(const QString& code) {
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName) VALUES (?, ?)"), {code, code + "-name"}));
    }
    // Codes run from 1 to count in insertion order, and the remainder by 3 gives the group: 1 is
    // B, 2 is C, 3 is A, 4 is B again. The first row of the recursion has no condition, so count
    // must be at least 1; 0 would still insert one row.
    void addSubjects(int count) {
        QVERIFY(execSql(db(),
                        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                       "INSERT INTO IDE (Code, FName, \"Group\") "
                                       "SELECT i, 'name' || i, CASE i % 3 WHEN 0 THEN 'A' WHEN 1 THEN 'B' ELSE 'C' END FROM n"),
                        {count}));
    }
    // Goes by rowCount(), so it lists the rows the model has handed out so far and fetches no
    // more. It suits sets of a few rows; a long one has to be fetched to its end first.
    static QStringList modelCodes(const QAbstractItemModel& model, int column) {
        QStringList codes;
        for (int row = 0; row < model.rowCount(); ++row) codes << model.index(row, column).data().toString();
        return codes;
    }
    // Walks with the set's own cursor and leaves it past the last row. A caller that needs a
    // current row afterwards must move again.
    static QStringList codesInOrder(RecordSet& set) {
        QStringList codes;
        for (set.moveFirst(); set.hasCurrent(); set.moveNext()) codes << set.text(QStringLiteral("Code"));
        return codes;
    }
    void openIde(RecordSet& set) { QVERIFY2(set.open(db(), QStringLiteral("SELECT * FROM IDE ")), qPrintable(set.lastError())); }

public:
    explicit tst_RecordSet(bool onServer) : m_onServer(onServer) {}

private slots:
    // QtTest calls this before every test function and every data row. The new folder is made
    // before the old one is destroyed, because the assignment releases the old pointer last.
    void init() {
        m_folder = std::make_unique<TestProgramFolder>(m_onServer);
        QVERIFY2(m_folder->isValid(), qPrintable(m_folder->error()));
    }

    void opensInStoredOrderWithFirstRowCurrent() {
        // These codes are in neither numeric order (4, 30, 100) nor text order (100, 30, 4), so a
        // set that sorted by code would fail the checks below.
        for (const char* code : {"30", "4", "100"}) addSubject(QString::fromLatin1(code));
        RecordSet set;
        openIde(set);
        QCOMPARE(set.recordCount(), 3);
        QCOMPARE(set.text(QStringLiteral("Code")), QStringLiteral("30"));
        set.moveNext();
        // Asked for in lower case on purpose: field names match whatever their case.
        QCOMPARE(set.text(QStringLiteral("code")), QStringLiteral("4"));
        set.moveLast();
        QCOMPARE(set.text(QStringLiteral("Code")), QStringLiteral("100"));
        QCOMPARE(set.currentRow(), 2);
        // One step past the last row is a state of its own: eof() holds and there is no current
        // row.
        set.moveNext();
        QVERIFY(set.eof());
        QVERIFY(!set.hasCurrent());
        // Reading by index does not depend on the cursor, so row 1 still answers while the set
        // stands past its end.
        QCOMPARE(set.data(set.index(1, set.columnIndex(QStringLiteral("FName")))).toString(), QStringLiteral("4-name"));
    }

    void emptyTableIsBothBeginningAndEnd() {
        RecordSet set;
        openIde(set);
        QVERIFY(set.isEmpty());
        QVERIFY(set.bof());
        QVERIFY(set.eof());
        QCOMPARE(set.recordCount(), 0);
        // With no current row a value reads as null instead of failing.
        QVERIFY(set.value(QStringLiteral("Code")).isNull());
    }

    // Each code holds something that careless quoting, pattern matching, trimming or digit
    // conversion would change on its way into the query.
    void filterMatchesTheWholeValueLiterally_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("quote") << QStringLiteral("a'b");
        QTest::newRow("injection") << QStringLiteral("x' OR '1'='1");
        QTest::newRow("percent and underscore") << QStringLiteral("5%_");
        QTest::newRow("backslash") << QStringLiteral("c:\\x");
        QTest::newRow("blanks kept") << QStringLiteral(" 12 ");
        QTest::newRow("persian digits") << QStringLiteral("۱۲");
        QTest::newRow("200 characters") << QString(200, QLatin1Char('z'));
    }
    void filterMatchesTheWholeValueLiterally() {
        QFETCH(QString, code);
        // The plain codes are there to be matched by mistake: "12" if blanks were trimmed or
        // Persian digits converted, and all four rows if the OR in the injection row were run as
        // SQL.
        for (const QString& c : {QStringLiteral("12"), QStringLiteral("x"), QStringLiteral("5"), code}) addSubject(c);
        RecordSet set;
        openIde(set);
        QVERIFY(set.filter(QStringLiteral("code"), code));
        QCOMPARE(set.recordCount(), 1);
        QCOMPARE(set.text(QStringLiteral("Code")), code);
        // One character short must match nothing. Read as a LIKE pattern, "5%" would find both "5"
        // and "5%_"; compared literally it finds neither.
        QVERIFY(set.filter(QStringLiteral("Code"), code.left(code.size() - 1)));
        QCOMPARE(set.recordCount(), 0);
        QVERIFY(set.bof() && set.eof());
    }

    void unknownFieldShowsNothingAndNeverReachesSql_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("not a column") << QStringLiteral("31");
        // Pasted between double quotes, this name would close the identifier and add a condition
        // that is true for every row. The count of 0 below shows that it did not.
        QTest::newRow("quoted name") << QStringLiteral("Code\" OR 1=1 --");
    }
    void unknownFieldShowsNothingAndNeverReachesSql() {
        QFETCH(QString, field);
        addSubject(QStringLiteral("1"));
        RecordSet set;
        openIde(set);
        // A refused filter leaves the set empty and does not fall back to showing all rows, so a
        // caller that ignores the result cannot take the whole table for a match.
        QVERIFY(!set.filter(field, QStringLiteral("1")));
        QCOMPARE(set.recordCount(), 0);
        QVERIFY(!set.setValue(field, QStringLiteral("1")));
    }

    void refreshAfterFilterShowsEveryRowAndNewOnes() {
        addSubject(QStringLiteral("1"));
        addSubject(QStringLiteral("2"));
        RecordSet set;
        openIde(set);
        set.filter(QStringLiteral("Code"), QStringLiteral("2"));
        QCOMPARE(set.recordCount(), 1);
        // A row written through another connection stays unseen until the refresh.
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('3', '2-name')")));
        // This filter replaces the one on Code. Row 3 was given the same FName as row 2, so the
        // count would be 2 if the set already saw the other connection's row.
        set.filter(QStringLiteral("FName"), QStringLiteral("2-name"));
        QCOMPARE(set.recordCount(), 1);
        // Refresh does three things checked below: it drops the filter, reads the rows anew and
        // makes the first one current.
        set.refresh();
        QVERIFY(!set.isFiltered());
        QCOMPARE(set.recordCount(), 3);
        QCOMPARE(set.text(QStringLiteral("Code")), QStringLiteral("1"));
    }

    void pendingNewRowIsDroppedByRefresh() {
        addSubject(QStringLiteral("1"));
        RecordSet set;
        openIde(set);
        // The pending row counts as a record and is current at once, though nothing is in the
        // database until update() or a move.
        set.addNew();
        QVERIFY(set.isNewRow());
        QCOMPARE(set.recordCount(), 2);
        QVERIFY(set.text(QStringLiteral("Code")).isEmpty());
        set.setValue(QStringLiteral("Code"), QStringLiteral("2"));
        // Unlike a move, refresh gives up the pending row without writing it, so the table still
        // holds one row afterwards.
        set.refresh();
        QCOMPARE(set.recordCount(), 1);
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
    }

    void addNewAndUpdateWritesTheFileAtOnce() {
        RecordSet set;
        openIde(set);
        QSignalSpy changed(&set, &RecordSet::currentChanged);
        set.addNew();
        set.setValue(QStringLiteral("Code"), QStringLiteral("7"));
        set.setValue(QStringLiteral("Group"), QStringLiteral("A"));
        QVERIFY(set.update());
        QVERIFY(!changed.isEmpty());
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT \"Group\" FROM IDE WHERE Code = '7'")).toString(),
                 QStringLiteral("A"));
        QCOMPARE(set.recordCount(), 1);
        // After update() the set still stands on the row it wrote, so this edit changes that row
        // and does not add a second one.
        set.setValue(QStringLiteral("Group"), QStringLiteral("B"));
        QVERIFY(set.update());
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT \"Group\" FROM IDE WHERE Code = '7'")).toString(),
                 QStringLiteral("B"));
        // Code stays text even when it is all digits. The two engines name a value's type through
        // different functions, hence the two queries.
        QCOMPARE(queryValue(db(), m_onServer ? QStringLiteral("SELECT pg_typeof(Code)::text FROM IDE")
                                             : QStringLiteral("SELECT typeof(Code) FROM IDE"))
                     .toString(),
                 QStringLiteral("text"));
    }

    // A view gets the first rows at once and the rest as it fetches; every change of the rows
    // it was handed is announced, which the model tester checks at each step.
    void viewFetchesRowsAsItGoesAndSeesEveryChange() {
        addSubjects(1000);
        RecordSet set;
        openIde(set);
        QAbstractItemModelTester tester(&set, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int code = set.columnIndex(QStringLiteral("Code"));
        // rowCount() is what views have been handed so far, while recordCount() is the full number
        // of rows; the two differ until everything is fetched.
        QVERIFY(set.rowCount() < 1000);
        QVERIFY(set.canFetchMore({}));
        QCOMPARE(set.recordCount(), 1000);
        // Codes equal the row's position plus one, so with n rows handed out the last of them, at
        // index n - 1, must show code n.
        QCOMPARE(set.index(set.rowCount() - 1, code).data().toString(), QString::number(set.rowCount()));
        set.addNew();
        set.setValue(QStringLiteral("Code"), QStringLiteral("new"));
        QVERIFY(set.rowCount() < 1000);  // the new row comes after every stored one
        while (set.canFetchMore({})) set.fetchMore({});
        // 1000 stored rows and the pending one, which keeps its place at index 1000 when it is
        // saved.
        QCOMPARE(set.rowCount(), 1001);
        QCOMPARE(set.index(1000, code).data().toString(), QStringLiteral("new"));
        QVERIFY(set.update());
        QCOMPARE(set.index(1000, code).data().toString(), QStringLiteral("new"));
        // Index 499 holds code 500. Once it is deleted the cursor keeps its index, and the next
        // row, 501, moves up into it; the total goes from 1001 to 1000.
        set.setCurrentRow(499);
        QCOMPARE(set.text(QStringLiteral("Code")), QStringLiteral("500"));
        QVERIFY(set.deleteCurrent());
        QCOMPARE(set.rowCount(), 1000);
        QCOMPARE(set.recordCount(), 1000);
        QCOMPARE(set.text(QStringLiteral("Code")), QStringLiteral("501"));
        QCOMPARE(set.index(499, code).data().toString(), QStringLiteral("501"));
        QVERIFY(set.filter(QStringLiteral("Group"), QStringLiteral("B")));
        // Group B has the codes 1, 4, 7 and so on up to 1000, which makes 999 / 3 + 1 = 334.
        // Neither the deleted 500, which was in group C, nor the added row, which has no group,
        // changes that.
        QCOMPARE(set.recordCount(), 334);
        QCOMPARE(set.text(QStringLiteral("Code")), QStringLiteral("1"));
        while (set.canFetchMore({})) set.fetchMore({});
        QCOMPARE(set.rowCount(), 334);
        // The last of the 334 rows is at index 333, with code 1 + 3 * 333 = 1000.
        QCOMPARE(set.index(333, code).data().toString(), QStringLiteral("1000"));
        set.refresh();
        QCOMPARE(set.recordCount(), 1000);
    }

    // The shown rows are those read at the last open or refresh plus the rows this set wrote:
    // a row another connection adds meanwhile stays out of counts, moves and filters.
    void rowsWrittenHereAreShownRowsOfOthersAreNot() {
        addSubject(QStringLiteral("1"));
        RecordSet set;
        openIde(set);
        addSubject(QStringLiteral("other"));
        set.addNew();
        set.setValue(QStringLiteral("Code"), QStringLiteral("mine"));
        set.setValue(QStringLiteral("FName"), QStringLiteral("x"));
        QVERIFY(set.update());
        QCOMPARE(set.recordCount(), 2);
        QCOMPARE(codesInOrder(set), (QStringList{"1", "mine"}));
        // No current row, because codesInOrder() has just walked past the end.
        QCOMPARE(set.currentRow(), -1);
        set.moveLast();
        QCOMPARE(set.currentRow(), 1);
        QCOMPARE(modelCodes(set, 0), (QStringList{"1", "mine"}));
        addSubject(QStringLiteral("x"));
        QVERIFY(set.filter(QStringLiteral("FName"), QStringLiteral("x")));
        QCOMPARE(codesInOrder(set), QStringList{"mine"});
        // The row "other" has exactly this FName, so an empty result shows that filters leave out
        // rows the set has not read.
        QVERIFY(set.filter(QStringLiteral("FName"), QStringLiteral("other-name")));
        QVERIFY(set.isEmpty());
        // A filter that hid the written row does not lose it for the next one.
        QVERIFY(set.filter(QStringLiteral("FName"), QStringLiteral("x")));
        QCOMPARE(codesInOrder(set), QStringList{"mine"});
        set.refresh();
        // The refresh takes in the other connection's rows, in the order they were inserted and
        // not with this set's own row first or last.
        QCOMPARE(codesInOrder(set), (QStringList{"1", "other", "mine", "x"}));
    }

    // A new row after the last one was deleted takes the deleted row's number again in the file
    // (the server's numbers never come back): it is shown once, at the end.
    void rowWrittenAfterDeletingTheLastIsShownOnce() {
        for (const char* code : {"1", "2", "3"}) addSubject(QString::fromLatin1(code));
        RecordSet set;
        openIde(set);
        QCOMPARE(modelCodes(set, 0), (QStringList{"1", "2", "3"}));
        set.moveLast();
        QVERIFY(set.deleteCurrent());
        set.addNew();
        set.setValue(QStringLiteral("Code"), QStringLiteral("4"));
        QVERIFY(set.update());
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT max(rowid) FROM IDE")).toInt(), m_onServer ? 4 : 3);
        // On the file the new row has number 3, which was also among the numbers present when the
        // set opened. Counted once as an opened row and once as a written one, it would make 4
        // records.
        QCOMPARE(set.recordCount(), 3);
        QCOMPARE(codesInOrder(set), (QStringList{"1", "2", "4"}));
        QCOMPARE(modelCodes(set, 0), (QStringList{"1", "2", "4"}));
        set.moveLast();
        QCOMPARE(set.currentRow(), 2);
    }

    void movingOffAnEditedRowKeepsTheEdit() {
        addSubject(QStringLiteral("1"));
        addSubject(QStringLiteral("2"));
        RecordSet set;
        openIde(set);
        set.setValue(QStringLiteral("FName"), QStringLiteral("changed"));
        // There is no update() here: the move itself has to write the edit to row 1 before it
        // leaves.
        set.moveNext();
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT FName FROM IDE WHERE Code = '1'")).toString(),
                 QStringLiteral("changed"));
    }

    void twoSetsSeeEachOthersWritesAfterRefresh() {
        addSubject(QStringLiteral("1"));
        RecordSet writer, reader;
        openIde(writer);
        openIde(reader);
        writer.addNew();
        writer.setValue(QStringLiteral("Code"), QStringLiteral("2"));
        QVERIFY(writer.update());
        // The reader keeps the rows it opened with, even against a set in the same process, until
        // it is refreshed.
        QCOMPARE(reader.recordCount(), 1);
        reader.refresh();
        reader.moveLast();
        QCOMPARE(reader.text(QStringLiteral("Code")), QStringLiteral("2"));
    }

    void deleteCurrentRemovesTheRowFromTheFile() {
        for (const char* code : {"1", "2", "3"}) addSubject(QString::fromLatin1(code));
        RecordSet set;
        openIde(set);
        set.filter(QStringLiteral("Code"), QStringLiteral("2"));
        // Deletes the current row of the filtered set. The rows the filter hides must stay, which
        // is checked in the table below.
        QVERIFY(set.deleteCurrent());
        QCOMPARE(set.recordCount(), 0);
        QCOMPARE(queryColumn(db(), QStringLiteral("SELECT Code FROM IDE ORDER BY rowid")),
                 (QVariantList{QStringLiteral("1"), QStringLiteral("3")}));
        // The last-added row is the one proposals start from after a delete.
        set.refresh();
        set.moveLast();
        QCOMPARE(set.text(QStringLiteral("Code")), QStringLiteral("3"));
    }

    void failedWriteIsReportedNotSwallowed() {
        addSubject(QStringLiteral("1"));
        RecordSet set;
        openIde(set);
        // The row is removed behind the set's back. The update then has no row to change, and that
        // must come back as a failure with a message, not as a save.
        QVERIFY(execSql(db(), QStringLiteral("DELETE FROM IDE")));
        set.setValue(QStringLiteral("FName"), QStringLiteral("lost"));
        QVERIFY(!set.update());
        QVERIFY(!set.lastError().isEmpty());
    }

    void missingOrForeignFileIsNotCreated_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("missing") << QStringLiteral("none.mdb") << QByteArray();
        QTest::newRow("not a database") << QStringLiteral("text.mdb") << QByteArray("just some text, not SQLite");
    }
    void missingOrForeignFileIsNotCreated() {
        if (m_onServer) QSKIP("a matter of files");
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        const QString path = m_folder->path(name);
        // Empty contents stand for a file that is not there. The inner scope closes the written
        // file before the set tries to open it.
        if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        RecordSet set;
        QVERIFY(!set.open(path, QStringLiteral("SELECT * FROM IDE ")));
        // Covers both cases: a missing file must still be missing, since a plain SQLite open would
        // create it, and a foreign one must still be there.
        QCOMPARE(QFile::exists(path), !contents.isEmpty());
        if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), contents);
        }
    }

    void shippedDatabasesHoldTheirContents() {
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM QU")).toInt(), 30);
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 0);
        QVERIFY(queryValue(db(), QStringLiteral("SELECT length(tafsir) FROM Theme")).toInt() > 500);
        const QString settings = m_folder->settingsDatabase();
        QCOMPARE(queryValue(settings, QStringLiteral("SELECT count(*) FROM Theme")).toInt(), 1);
        QCOMPARE(queryValue(settings, QStringLiteral("SELECT T11 FROM Theme")).toString(), QStringLiteral("کد آزمودني"));
        // Type and value are joined into one string, so "integer0" proves both that Check1 is
        // stored as an integer and that it is 0.
        QCOMPARE(queryValue(settings, QStringLiteral("SELECT typeof(Check1) || Check1 FROM Theme")).toString(),
                 QStringLiteral("integer0"));
        QVERIFY(queryValue(settings, QStringLiteral("SELECT logo FROM Theme")).isNull());
        const QStringList indexed = {QStringLiteral("IDE"), QStringLiteral("Answer")};
        for (const QString& table : indexed) {
            // Both tables need an index on the code column. The server may have more than one that
            // ends in it, so at least one is asked for; the file must have exactly one.
            if (m_onServer)
                QVERIFY(queryValue(db(), QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = lower(?) "
                                                        "AND indexdef LIKE '%(code)'"), {table}).toInt() >= 1);
            else
                QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM pragma_index_list(?) l, pragma_index_info(l.name) i "
                                                         "WHERE i.name = 'Code'"), {table}).toInt(), 1);
        }
    }

    // A server keeps one code to one subject, whatever seat writes it.
    void serverRefusesASecondSubjectWithTheSameCode() {
        if (!m_onServer) QSKIP("one seat per file");
        addSubject(QStringLiteral("5"));
        RecordSet set;
        openIde(set);
        set.addNew();
        set.setValue(QStringLiteral("Code"), QStringLiteral("5"));
        QVERIFY(!set.update());
        // The constraint's name in the message shows that the server refused the duplicate, and
        // that the write did not fail for some other reason.
        QVERIFY(set.lastError().contains(QLatin1String("ide_code_unique")));
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
    }

    // The server goes away between two clicks and comes back: the write in between fails and
    // says so, naming the server; the next one reconnects by itself.
    void lostConnectionFailsTheWriteAndTheNextActionReconnects() {
        if (!m_onServer) QSKIP("a matter of servers");
        addSubject(QStringLiteral("1"));
        RecordSet set;
        openIde(set);
        // A second connection with an open transaction, started before the server stops, so that
        // the loss hits it halfway through its work.
        store::Database transaction;
        QVERIFY(transaction.open(db()));
        QVERIFY(transaction.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(transaction.prepare(QStringLiteral("INSERT INTO IDE (Code) VALUES ('lost')")).run());

        TestServer& server = TestServer::shared();
        QVERIFY(server.stop());
        set.setValue(QStringLiteral("FName"), QStringLiteral("first try"));
        // The result is kept and checked after the server is up again. A failing QVERIFY returns
        // at once, and checking earlier could leave the shared server down for the tests that
        // follow.
        const bool written = set.update();
        QVERIFY(server.start());
        QVERIFY(!written);
        QVERIFY2(set.lastError().contains(QStringLiteral("ارتباط با سرور پایگاه داده «\u2066127.0.0.1:")), qPrintable(set.lastError()));

        set.setValue(QStringLiteral("FName"), QStringLiteral("second try"));
        QVERIFY2(set.update(), qPrintable(set.lastError()));
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT FName FROM IDE WHERE Code = '1'")).toString(), QStringLiteral("second try"));

        // What a transaction wrote before the loss is gone; its commit must not pass for a save,
        // nor may its later statements land outside it.
        QVERIFY(!transaction.prepare(QStringLiteral("INSERT INTO IDE (Code) VALUES ('after')")).run());
        QVERIFY(!transaction.exec(QStringLiteral("COMMIT")));
        // The rollback ends the broken transaction. Until then the connection refuses further
        // statements; afterwards it writes again, as the insert of 'later' shows.
        QVERIFY(transaction.exec(QStringLiteral("ROLLBACK")));
        // Neither 'lost', written before the stop, nor 'after', refused after it, is in the table.
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
        QVERIFY(transaction.prepare(QStringLiteral("INSERT INTO IDE (Code) VALUES ('later')")).run());
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 2);
    }

    // A statement the seat sends again and again is parsed and planned once for its connection,
    // and made again on the new connection after the server went away.
    void repeatedStatementsArePreparedOncePerConnection() {
        if (!m_onServer) QSKIP("a matter of servers");
        RecordSet set;
        openIde(set);
        const auto save = [&set](const QString& code) {
            set.addNew();
            set.setValue(QStringLiteral("Code"), code);
            return set.update();
        };
        // PostgreSQL lists prepared statements per session, so the question goes through the set's
        // own connection. The -1 keeps a query that returned nothing from passing for a count of
        // 0.
        const auto prepared = [&set] {
            store::Statement list = set.database().prepare(
                QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE 'INSERT INTO \"ide\"%'"));
            return list.next() ? list.int64(0) : -1;
        };
        QVERIFY(save(QStringLiteral("1")));
        QCOMPARE(prepared(), 0);  // one run costs no extra round trip
        for (const char* code : {"2", "3", "4"}) QVERIFY(save(QLatin1String(code)));
        // Four inserts so far share one prepared statement; a count of 4 would mean one was made
        // for each save.
        QCOMPARE(prepared(), 1);

        TestServer& server = TestServer::shared();
        QVERIFY(server.stop());
        QVERIFY(server.start());
        // The write that finds the connection gone fails; the row stays pending and is written
        // by the next move, on the new connection.
        QVERIFY(!save(QStringLiteral("5")));
        // Saving 6 starts with addNew(), which leaves the pending 5 and so writes it first. The
        // new connection therefore runs three inserts, 5, 6 and 7, and again holds one prepared
        // statement.
        for (const char* code : {"6", "7"}) QVERIFY2(save(QLatin1String(code)), qPrintable(set.lastError()));
        QCOMPARE(prepared(), 1);
        // Ordered by rowid, the list shows that 5 was neither lost nor written twice, and that it
        // went in before 6.
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT string_agg(Code, ',' ORDER BY rowid) FROM IDE")).toString(),
                 QStringLiteral("1,2,3,4,5,6,7"));
    }

    void unreachableServerIsAnErrorNamingIt() {
        if (!m_onServer) QSKIP("a matter of servers");
        store::ServerSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        // Port 1 on the local machine stands for a server that does not answer. The message must
        // give host, port and database, as checked below.
        settings.port = 1;
        settings.database = QStringLiteral("clinic");
        settings.user = QStringLiteral("zorv");
        RecordSet set;
        QVERIFY(!set.open(settings.address(m_folder->path(QStringLiteral("none.pgpass"))), QStringLiteral("SELECT * FROM IDE ")));
        QVERIFY2(set.lastError().contains(QStringLiteral("«\u2066127.0.0.1:1/clinic\u2069»")), qPrintable(set.lastError()));
    }
};

// The suite's constructor takes the engine as an argument, so it is started through this macro.
// The moc output is included after it because the Q_OBJECT class is defined in this source file
// and not in a header.
ZORV_TEST_MAIN_ON_BOTH_ENGINES(tst_RecordSet)
#include "tst_RecordSet.moc"
