/*
 * Runs the store's migration, snapshot and restore functions against a real server and checks the
 * outcome through separate connections. Each test begins with a new program folder and a fresh
 * server database, fills the SQLite file (and, for accounts, the settings file), makes the call,
 * then reads both sides with plain SQL, RecordSet or AccountBook. Tests that move accounts use a
 * second database prepared by SetUpClinicDatabase in place of m_server. Refusals and cancellations
 * are judged by what is left on the server as well as by the returned result.
 */
#include "ClinicServer.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "TestServer.h"
#include "accounts/AccountBook.h"
#include "accounts/AuditTrail.h"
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
    // Address of the database made fresh in init(). Tests that need the account tables leave it
    // alone and build another address with clinicAddress().
    QString m_server;

    QString file() const { return m_folder->subjectDatabase(); }
    // The table name is pasted into the SQL because an identifier cannot be bound as a value, so
    // pass only fixed names.
    int serverCount(const QString& table) const {
        return queryValue(m_server, QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
    }
    // Codes go in one by one in list order, which sets their stored order, and repeats are passed
    // on as they are. The name carries single quotes to show that values survive quoting, and
    // Group, an SQL keyword that must be quoted, gets NULL.
    void addSubjects(const QStringList& codes) {
        for (const QString& code : codes)
            QVERIFY(execSql(file(), QStringLiteral("INSERT INTO IDE (Code, FName, \"Group\") VALUES (?, ?, ?)"),
                            {code, QStringLiteral("نام '%1'").arg(code), QVariant()}));
    }

    // The seat's own accounts, turned on, and a trail of three rows in its settings file.
    void fillSeatAccounts() {
        // turnOn makes the first account and addAccount the second, which is why later tests
        // expect two. The trail writes through the book's own database, so the book has to outlive
        // it. Only the three appends below add trail rows; later counts of 3 rely on that.
        AccountBook local(HashCost::minimal());
        QVERIFY(local.open(m_folder->settingsDatabase()));
        QVERIFY(local.turnOn(QStringLiteral("مدير"), QStringLiteral("admin-pass")));
        QVERIFY(local.addAccount(QStringLiteral("sara"), Role::Examiner, QStringLiteral("sara-pass")));
        AuditTrail trail(local.database());
        for (const char* action : {"ورود", "ثبت نام آزمودني", "پشتيبان"})
            QVERIFY(trail.append(QStringLiteral("مدير"), QString::fromUtf8(action), QStringLiteral("جزئيات 'x'")));
    }
    // Uses a password file of its own, clinic.pgpass, so that this address and m_server, which
    // uses server.pgpass, do not share one.
    QString clinicAddress(const store::ServerSettings& settings) {
        return TestServer::shared().address(settings, m_folder->path(QStringLiteral("clinic.pgpass")));
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row sees
    // tables or files left by the one before.
    void init() {
        m_folder = std::make_unique<TestProgramFolder>();
        QVERIFY(m_folder->isValid());
        TestServer& server = TestServer::shared();
        const store::ServerSettings settings = server.freshDatabase();
        QVERIFY2(settings.isComplete(), qPrintable(server.error()));
        m_server = server.address(settings, m_folder->path(QStringLiteral("server.pgpass")));
    }

    void copiesEveryTableInStoredOrderWithItsValues() {
        // Once 4 is deleted, the stored order is 30, 100. A copy sorted by code as text would give
        // 100, 30 and fail the order check below.
        addSubjects({QStringLiteral("30"), QStringLiteral("4"), QStringLiteral("100")});
        // A hole in the rowids, as a deleted subject leaves: stored order must hold across it.
        QVERIFY(execSql(file(), QStringLiteral("DELETE FROM IDE WHERE Code = '4'")));
        // Answer has columns whose names are numbers, so they need double quotes. Without them,
        // the later SELECT 30 would return the constant 30 instead of the stored 5.
        QVERIFY(execSql(file(), QStringLiteral("INSERT INTO Answer (Code, \"1\", \"30\") VALUES ('30', '1', '5')")));
        QList<qint64> progress;
        // The callback's return value decides whether the copy goes on; true lets it run to the
        // end.
        const store::MigrationResult result = store::MigrateToServer(file(), m_server, [&](qint64 done, qint64 total) {
            progress << done << total;
            return true;
        });
        QVERIFY2(result.ok, qPrintable(result.message));
        QVERIFY(!result.alreadyDone);
        QVERIFY(!progress.isEmpty());
        // The list holds done, total pairs, so its last two entries are the final report.
        // Comparing both with the last one demands done == total: an ending of 9, 10 would fail
        // against 10, 10.
        QCOMPARE(progress.mid(progress.size() - 2), (QList<qint64>{progress.last(), progress.last()}));

        // Counts are compared with the file rather than with fixed numbers, so the check holds
        // whatever rows the test folder's database brings in QU and Theme.
        for (const char* table : {"IDE", "Answer", "QU", "Theme"})
            QCOMPARE(serverCount(QLatin1String(table)), queryValue(file(), QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt());
        QCOMPARE(queryColumn(m_server, QStringLiteral("SELECT Code FROM IDE ORDER BY rowid")),
                 (QVariantList{QStringLiteral("30"), QStringLiteral("100")}));
        QCOMPARE(queryValue(m_server, QStringLiteral("SELECT FName FROM IDE WHERE Code = '100'")).toString(),
                 QStringLiteral("نام '100'"));
        // NULL must arrive as NULL, not as an empty string.
        QVERIFY(queryValue(m_server, QStringLiteral("SELECT \"Group\" FROM IDE WHERE Code = '100'")).isNull());
        QCOMPARE(queryValue(m_server, QStringLiteral("SELECT \"30\" FROM Answer WHERE Code = '30'")).toString(),
                 QStringLiteral("5"));

        // The windows see the same table: columns spelled as in the file, new rows after the old.
        RecordSet set;
        QVERIFY2(set.open(m_server, QStringLiteral("SELECT * FROM IDE ")), qPrintable(set.lastError()));
        QCOMPARE(set.table(), QStringLiteral("IDE"));
        // PostgreSQL folds unquoted names to lower case, so the names are compared with the file's
        // own list; a column that came back as code instead of Code fails here.
        store::Database original;
        QVERIFY(original.open(file()));
        QCOMPARE(set.fieldNames(), original.columns(QStringLiteral("IDE")));
        set.addNew();
        set.setValue(QStringLiteral("Code"), QStringLiteral("101"));
        QVERIFY2(set.update(), qPrintable(set.lastError()));
        // The set is read again so that the position of 101 comes from the server. It is last only
        // if the server numbers new rows after the copied ones; numbering that began again at 1
        // would clash with them or put it first.
        set.refresh();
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
        // Leaving the table out must not fail the run or cost any subjects, hence the count of 2
        // as well.
        QVERIFY(!server.hasTable(QStringLiteral("CodeRun")));
        QCOMPARE(serverCount(QStringLiteral("IDE")), 2);
    }

    // A server filled from a file made before the test history (a restored old backup) gets the
    // history tables at start, as the file does, and the record sets write to them there.
    void historyTablesAreAddedOnAServer() {
        // Both tables are dropped before the copy, so the server starts without them and
        // AddHistoryTables has real work to do.
        QVERIFY(execSql(file(), QStringLiteral("DROP TABLE History")));
        QVERIFY(execSql(file(), QStringLiteral("DROP TABLE HistoryWay")));
        QVERIFY(store::MigrateToServer(file(), m_server).ok);
        QString error;
        QVERIFY2(store::AddHistoryTables(m_server, &error), qPrintable(error));
        // The second call finds the tables in place and must still succeed, since the step is
        // repeated at later starts.
        QVERIFY2(store::AddHistoryTables(m_server, &error), qPrintable(error));
        for (const char* table : {"History", "HistoryWay"}) {
            RecordSet set;
            QVERIFY2(set.open(m_server, QStringLiteral("SELECT * FROM %1 ").arg(QLatin1String(table))),
                     qPrintable(set.lastError()));
            set.addNew();
            set.setValue(QStringLiteral("Code"), QStringLiteral("7"));
            QVERIFY2(set.update(), qPrintable(set.lastError()));
            set.refresh();
            // Exactly one row shows that the table was added empty and that the new row reached
            // the server.
            QCOMPARE(set.recordCount(), 1);
            QCOMPARE(set.text(QStringLiteral("Code")), QStringLiteral("7"));
        }
    }

    // A seat's accounts and trail go over with its subjects, into the tables the set-up made; the
    // chain goes on on the server, and the passwords still open the accounts there.
    void carriesTheSeatsAccountsAndTrail() {
        fillSeatAccounts();
        addSubjects({QStringLiteral("5")});
        // A database made by the set-up is needed here: the one from init() has no account tables,
        // and a seat with accounts is refused there, as refusesAccountsTheServerCannotKeep shows.
        const ClinicDatabase clinic = SetUpClinicDatabase();
        QVERIFY2(clinic.isValid(), qPrintable(clinic.error));
        const QString server = clinicAddress(clinic.app);
        const store::MigrationResult result = store::MigrateSeatToServer(file(), m_folder->settingsDatabase(), server);
        QVERIFY2(result.ok, qPrintable(result.message));

        // A separate book opened on the server reads the accounts from there, so a successful
        // login proves that the password hash came over in usable form.
        AccountBook shared(HashCost::minimal());
        QVERIFY2(shared.open(server), qPrintable(shared.lastError()));
        QVERIFY(shared.enabled());
        QCOMPARE(shared.accounts().size(), 2);
        QCOMPARE(shared.logIn(QStringLiteral("sara"), QStringLiteral("sara-pass")).outcome,
                 LoginResult::Outcome::Accepted);
        AuditTrail trail(shared.database());
        const AuditVerification check = trail.verify();
        QVERIFY(check.intact);
        QVERIFY(!check.rewritable);
        QCOMPARE(check.rows, 3);
        // The new row has to link to the third copied one for verify() to stay intact, and it must
        // get seq 4. Numbering that started afresh on the server would give 1.
        QVERIFY(trail.append(QStringLiteral("sara"), QStringLiteral("ورود")));
        QVERIFY(trail.verify().intact);
        QCOMPARE(trail.rows().last().seq, qint64(4));
        QCOMPARE(queryValue(server, QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 1);
    }

    // With setUp false the target is the plain database from init(); with true it is a prepared
    // one that already holds one account. The reason is the part of the message that tells the two
    // refusals apart.
    void refusesAccountsTheServerCannotKeep_data() {
        QTest::addColumn<bool>("setUp");
        QTest::addColumn<QString>("reason");
        QTest::newRow("server not made by the set-up file") << false << QStringLiteral("zorv-server-setup.sql");
        QTest::newRow("server already holds accounts") << true << QStringLiteral("حساب‌ها یا دفتر رویدادهای دیگری");
    }
    void refusesAccountsTheServerCannotKeep() {
        QFETCH(bool, setUp);
        QFETCH(QString, reason);
        fillSeatAccounts();
        QString server = m_server;
        if (setUp) {
            const ClinicDatabase clinic = SetUpClinicDatabase();
            QVERIFY2(clinic.isValid(), qPrintable(clinic.error));
            server = clinicAddress(clinic.app);
            // Nobody logs in to this account, so its hash need not be a real one; the row's
            // presence alone must cause the refusal.
            QVERIFY(execSql(server, QStringLiteral("INSERT INTO Accounts (UserName, Role, PasswordHash, Active) "
                                                   "VALUES ('other', 'admin', 'x', 1)")));
        }
        const store::MigrationResult result = store::MigrateSeatToServer(file(), m_folder->settingsDatabase(), server);
        QVERIFY(!result.ok);
        QVERIFY2(result.message.contains(reason), qPrintable(result.message));
        store::Database db;
        QVERIFY(db.open(server));
        // The subjects must not go over without their accounts, so a refusal leaves no IDE table
        // behind.
        QVERIFY(!db.hasTable(QStringLiteral("IDE")));
    }

    // A backup of a clinic server carries the subjects, not the password hashes or the trail; it
    // is restored onto the server without touching them, and a file that brings tables of their
    // names is refused.
    void accountsStayOnTheServerThroughBackupAndRestore() {
        fillSeatAccounts();
        addSubjects({QStringLiteral("8")});
        const ClinicDatabase clinic = SetUpClinicDatabase();
        QVERIFY2(clinic.isValid(), qPrintable(clinic.error));
        const QString server = clinicAddress(clinic.app);
        QVERIFY(store::MigrateSeatToServer(file(), m_folder->settingsDatabase(), server).ok);
        const QString backup = m_folder->path(QStringLiteral("server.mdbB"));
        const store::MigrationResult snapshot = store::SnapshotServer(server, backup);
        QVERIFY2(snapshot.ok, qPrintable(snapshot.message));
        store::Database copy;
        QVERIFY(copy.open(backup));
        QVERIFY(copy.hasTable(QStringLiteral("IDE")));
        for (const QString& table : store::AccountTableNames()) QVERIFY2(!copy.hasTable(table), qPrintable(table));
        // The copy is closed before the next snapshot replaces the file, so that the later open
        // reads the new file and not the old one through a held handle.
        copy.close();
        // A second copy under the same name takes the first one's place.
        const store::MigrationResult again = store::SnapshotServer(server, backup);
        QVERIFY2(again.ok, qPrintable(again.message));
        QVERIFY(!QFile::exists(backup + QStringLiteral(".part")));
        QVERIFY(copy.open(backup));
        QVERIFY(copy.hasTable(QStringLiteral("IDE")));
        copy.close();

        // Restoring works on a server that already holds subjects, where MigrateToServer would
        // refuse. The three trail rows from the seat must still be there afterwards.
        const store::MigrationResult restored = store::RestoreToServer(backup, server);
        QVERIFY2(restored.ok, qPrintable(restored.message));
        QCOMPARE(queryValue(server, QStringLiteral("SELECT count(*) FROM AuditTrail")).toInt(), 3);

        // Even a table with one column and no rows is refused by its name, and the message has to
        // name it. The two accounts on the server stay as they were.
        QVERIFY(execSql(backup, QStringLiteral("CREATE TABLE Accounts (UserName TEXT)")));
        const store::MigrationResult foreign = store::RestoreToServer(backup, server);
        QVERIFY(!foreign.ok);
        QVERIFY2(foreign.message.contains(QStringLiteral("Accounts")), qPrintable(foreign.message));
        QCOMPARE(queryValue(server, QStringLiteral("SELECT count(*) FROM Accounts")).toInt(), 2);
    }

    void secondRunFindsTheWorkDone() {
        QVERIFY(store::MigrateToServer(file(), m_server).ok);
        // Added after the first run, this subject shows that a repeated run copies nothing: it
        // reports success with alreadyDone set, and the server's count stays 0.
        addSubjects({QStringLiteral("1")});
        const store::MigrationResult again = store::MigrateToServer(file(), m_server);
        QVERIFY(again.ok);
        QVERIFY(again.alreadyDone);
        QCOMPARE(serverCount(QStringLiteral("IDE")), 0);
    }

    void cancelledRunLeavesTheServerEmptyAndCanBeRunAgain() {
        addSubjects({QStringLiteral("1"), QStringLiteral("2")});
        // The callback lets a report of 0 done pass and stops at the first one above 0, so the
        // cancellation falls after copying has begun and there is something to undo.
        const store::MigrationResult cancelled =
            store::MigrateToServer(file(), m_server, [](qint64 done, qint64) { return done == 0; });
        QVERIFY(!cancelled.ok);
        store::Database server;
        QVERIFY(server.open(m_server));
        QVERIFY(!server.hasTable(QStringLiteral("IDE")));
        // The migration's own table must vanish along with the subjects. If it stayed, the next
        // run might not start from an empty server.
        QVERIFY(!server.hasTable(QString::fromLatin1(store::kMigrationTable)));
        // The next run copies from the beginning; a count of 2 shows that no row was lost or
        // doubled.
        const store::MigrationResult resumed = store::MigrateToServer(file(), m_server);
        QVERIFY2(resumed.ok, qPrintable(resumed.message));
        QCOMPARE(serverCount(QStringLiteral("IDE")), 2);
    }

    void refusesWhatWouldBreakTheServer_data() {
        QTest::addColumn<QString>("serverSql");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("reason");
        // The table is empty and its name is in lower case, yet it is enough for the server to
        // count as not empty.
        QTest::newRow("server already holds a subject table")
            << QStringLiteral("CREATE TABLE ide (code text)") << QStringList() << QStringLiteral("خالی نیست");
        // The file itself accepts the second 7, so the clash has to be caught by the migration.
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
        // QU is checked rather than IDE because the first data row creates an ide table itself, so
        // finding one would prove nothing about the copy.
        QVERIFY(!server.hasTable(QStringLiteral("QU")));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it for the test to link.
ZORV_TEST_MAIN(tst_ServerMigration)
#include "tst_ServerMigration.moc"
