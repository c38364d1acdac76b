/*
 * Fills a temporary subject file, has store::MigrateToServer copy it to a server database, and
 * reads both sides back to compare them. init() asks for a new folder and a fresh database before
 * each test, so tests may leave rows and tables behind. A test prepares the file first, since the
 * migration copies what it finds at that moment, then judges the result by its flags, its message
 * and what the server holds. The refused and cancelled runs are followed by a look for leftover
 * tables, because a half-filled server would count as a failure too.
 */
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "TestServer.h"
#include "store/Database.h"
#include "store/CodeRuns.h"
#include "store/RecordSet.h"
#include "store/Schema.h"
#include "store/ServerMigration.h"

// Moving a clinic's subject file to a server: all or nothing, checked, and never onto a database
// that already holds data.
class tst_ServerMigration final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;
    // Address of the server database. It goes to the same helpers and classes that take the file's
    // path, so one query text can be put to both sides.
    QString m_server;

    QString file() const { return m_folder->subjectDatabase(); }
    // The table name is put into the SQL text because a name cannot be bound as a value. It goes
    // in unquoted, so pass plain names only.
    int serverCount(const QString& table) const {
        return queryValue(m_server, QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
    }
    // Rows go in one by one in list order, which makes that the stored order the migration has to
    // keep. Repeated codes are accepted here, and the refusal test needs that. The name carries
    // Persian letters and single quotes and the group is null, three things a careless copy would
    // change. A failing QVERIFY leaves only this helper; the calling test goes on, already marked
    // as failed.
    void addSubjects(const QStringList& codes) {
        for (const QString& code : codes)
            QVERIFY(execSql(file(), QStringLiteral("INSERT INTO IDE (Code, FName, \"Group\") VALUES (?, ?, ?)"),
                            {code, QStringLiteral("نام '%1'").arg(code), QVariant()}));
    }

private slots:
    // The folder comes first because the server's password file is placed in it. The settings are
    // checked before an address is built from them, so a server that did not start is reported
    // with its own error text.
    void init() {
        m_folder = std::make_unique<TestProgramFolder>();
        QVERIFY(m_folder->isValid());
        TestServer& server = TestServer::shared();
        const store::ServerSettings settings = server.freshDatabase();
        QVERIFY2(settings.isComplete(), qPrintable(server.error()));
        m_server = server.address(settings, m_folder->path(QStringLiteral("server.pgpass")));
    }

    void copiesEveryTableInStoredOrderWithItsValues() {
        // After the delete below, 30 and 100 remain. Sorted as text they would come out as 100,
        // 30, so the later query by rowid tells stored order from text order.
        addSubjects({QStringLiteral("30"), QStringLiteral("4"), QStringLiteral("100")});
        // A hole in the rowids, as a deleted subject leaves: stored order must hold across it.
        QVERIFY(execSql(file(), QStringLiteral("DELETE FROM IDE WHERE Code = '4'")));
        QVERIFY(execSql(file(), QStringLiteral("INSERT INTO Answer (Code, \"1\", \"30\") VALUES ('30', '1', '5')")));
        QList<qint64> progress;
        // The callback's return value steers the run: true lets it go on, false cancels it.
        const store::MigrationResult result = store::MigrateToServer(file(), m_server, [&](qint64 done, qint64 total) {
            progress << done << total;
            return true;
        });
        QVERIFY2(result.ok, qPrintable(result.message));
        QVERIFY(!result.alreadyDone);
        QVERIFY(!progress.isEmpty());
        // Each report added two entries, done and then total. The last two must be equal, so a run
        // may not finish on a report such as 90 of 100.
        QCOMPARE(progress.mid(progress.size() - 2), (QList<qint64>{progress.last(), progress.last()}));

        // Counts are compared with the file, not with fixed numbers, because this test puts no
        // rows into QU and Theme itself.
        for (const char* table : {"IDE", "Answer", "QU", "Theme"})
            QCOMPARE(serverCount(QLatin1String(table)), queryValue(file(), QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt());
        QCOMPARE(queryColumn(m_server, QStringLiteral("SELECT Code FROM IDE ORDER BY rowid")),
                 (QVariantList{QStringLiteral("30"), QStringLiteral("100")}));
        QCOMPARE(queryValue(m_server, QStringLiteral("SELECT FName FROM IDE WHERE Code = '100'")).toString(),
                 QStringLiteral("نام '100'"));
        // A null has to arrive as a null; an empty string would fail here.
        QVERIFY(queryValue(m_server, QStringLiteral("SELECT \"Group\" FROM IDE WHERE Code = '100'")).isNull());
        // The quotes make 30 a column name. Without them the query would return the number 30
        // whatever the row holds.
        QCOMPARE(queryValue(m_server, QStringLiteral("SELECT \"30\" FROM Answer WHERE Code = '30'")).toString(),
                 QStringLiteral("5"));

        // The windows see the same table: columns spelled as in the file, new rows after the old.
        RecordSet set;
        QVERIFY2(set.open(m_server, QStringLiteral("SELECT * FROM IDE ")), qPrintable(set.lastError()));
        QCOMPARE(set.table(), QStringLiteral("IDE"));
        store::Database original;
        QVERIFY(original.open(file()));
        // The whole lists are compared, so order counts as well as spelling. PostgreSQL turns
        // unquoted names into lower case, which would show up here.
        QCOMPARE(set.fieldNames(), original.columns(QStringLiteral("IDE")));
        set.addNew();
        set.setValue(QStringLiteral("Code"), QStringLiteral("101"));
        QVERIFY2(set.update(), qPrintable(set.lastError()));
        set.refresh();
        // In text order 30 would be last, after 100 and 101. Landing on 101 shows that the new row
        // follows the copied ones in stored order.
        set.moveLast();
        QCOMPARE(set.text(QStringLiteral("Code")), QStringLiteral("101"));
        QCOMPARE(set.recordCount(), 3);
    }

    // The file's runs of taken codes, kept by its triggers, stay behind: on the server nothing
    // would keep them.
    void runsOfTakenCodesStayInTheFile() {
        addSubjects({QStringLiteral("1"), QStringLiteral("2")});
        QVERIFY(store::AddCodeRuns(file()));
        const store::MigrationResult result = store::MigrateToServer(file(), m_server);
        QVERIFY2(result.ok, qPrintable(result.message));
        store::Database server;
        QVERIFY(server.open(m_server));
        QVERIFY(!server.hasTable(QStringLiteral("CodeRun")));
        QCOMPARE(serverCount(QStringLiteral("IDE")), 2);
    }

    // A server filled from a file made before the test history (a restored old backup) gets the
    // history tables at start, as the file does, and the record sets write to them there.
    void historyTablesAreAddedOnAServer() {
        // Dropped before the migration, so the server cannot receive these tables from the file.
        QVERIFY(execSql(file(), QStringLiteral("DROP TABLE History")));
        QVERIFY(execSql(file(), QStringLiteral("DROP TABLE HistoryWay")));
        QVERIFY(store::MigrateToServer(file(), m_server).ok);
        QString error;
        QVERIFY2(store::AddHistoryTables(m_server, &error), qPrintable(error));
        // The repeated call must succeed as well: tables already in place are no error, which
        // matters for a step taken at each start.
        QVERIFY2(store::AddHistoryTables(m_server, &error), qPrintable(error));
        for (const char* table : {"History", "HistoryWay"}) {
            RecordSet set;
            QVERIFY2(set.open(m_server, QStringLiteral("SELECT * FROM %1 ").arg(QLatin1String(table))),
                     qPrintable(set.lastError()));
            set.addNew();
            set.setValue(QStringLiteral("Code"), QStringLiteral("7"));
            QVERIFY2(set.update(), qPrintable(set.lastError()));
            set.refresh();
            QCOMPARE(set.recordCount(), 1);
            QCOMPARE(set.text(QStringLiteral("Code")), QStringLiteral("7"));
        }
    }

    void secondRunFindsTheWorkDone() {
        QVERIFY(store::MigrateToServer(file(), m_server).ok);
        // Added after the first run, which copied an empty subject table. A count of 1 at the end
        // would mean that the second run had copied again.
        addSubjects({QStringLiteral("1")});
        const store::MigrationResult again = store::MigrateToServer(file(), m_server);
        QVERIFY(again.ok);
        QVERIFY(again.alreadyDone);
        QCOMPARE(serverCount(QStringLiteral("IDE")), 0);
    }

    void cancelledRunLeavesTheServerEmptyAndCanBeRunAgain() {
        addSubjects({QStringLiteral("1"), QStringLiteral("2")});
        // The callback agrees only while nothing is done, so the first report of copied rows stops
        // the run after work has begun.
        const store::MigrationResult cancelled =
            store::MigrateToServer(file(), m_server, [](qint64 done, qint64) { return done == 0; });
        QVERIFY(!cancelled.ok);
        store::Database server;
        QVERIFY(server.open(m_server));
        QVERIFY(!server.hasTable(QStringLiteral("IDE")));
        // The migration's own table has to be gone along with the copied ones. The count of 2
        // below then shows that the next run did the copying in full.
        QVERIFY(!server.hasTable(QString::fromLatin1(store::kMigrationTable)));
        const store::MigrationResult resumed = store::MigrateToServer(file(), m_server);
        QVERIFY2(resumed.ok, qPrintable(resumed.message));
        QCOMPARE(serverCount(QStringLiteral("IDE")), 2);
    }

    // Each row sets up one obstacle: serverSql acts on the server, codes fill the file, and an
    // empty value leaves that side as it was. The reason is a piece of the expected message, so a
    // refusal on other grounds fails the test.
    void refusesWhatWouldBreakTheServer_data() {
        QTest::addColumn<QString>("serverSql");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("server already holds a subject table")
            << QStringLiteral("CREATE TABLE ide (code text)") << QStringList() << QStringLiteral("خالی نیست");
        QTest::newRow("two subjects share a code")
            << QString() << QStringList{QStringLiteral("7"), QStringLiteral("7")} << QStringLiteral("کد یکسان");
    }
    void refusesWhatWouldBreakTheServer() {
        QFETCH(QString, serverSql);
        QFETCH(QStringList, codes);
        QFETCH(QString, reason);
        if (!serverSql.isEmpty()) QVERIFY(execSql(m_server, serverSql));
        addSubjects(codes);
        const store::MigrationResult result = store::MigrateToServer(file(), m_server);
        QVERIFY(!result.ok);
        QVERIFY2(result.message.contains(reason), qPrintable(result.message));
        store::Database server;
        QVERIFY(server.open(m_server));
        // QU is looked for because no row creates it. The subject table would prove nothing, as
        // the first row makes one itself.
        QVERIFY(!server.hasTable(QStringLiteral("QU")));
    }
};

ZORV_TEST_MAIN(tst_ServerMigration)
#include "tst_ServerMigration.moc"
