#include "TestMain.h"
#include "TestShell.h"
#include "backup/AutoBackup.h"
#include "backup/BackupSeal.h"
#include "backup/DatabaseCheck.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>

// Automatic backups of a clinic server: one snapshot in the file's form, made by one seat at a
// time (the server's advisory lock), and a day's backup that one seat put in a shared folder is
// not made again by the next.
class tst_AutoBackupServer final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;

    QString db() const { return m_test->folder.subjectDatabase(); }
    QString back() const { return m_test->folder.path(QStringLiteral("Back")); }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>(true);
        QVERIFY2(m_test->folder.isValid(), qPrintable(m_test->folder.error()));
        QVERIFY(m_test->shell.installation.usesServer());
        for (const char* code : {"5", "3", "9"})
            QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName) VALUES (?, 'نام')"), {QLatin1String(code)}));
    }
    void cleanup() { m_test.reset(); }

    void oneSeatAtATime() {
        const QDateTime now(QDate(2027, 1, 4), QTime(8, 30));
        const AutoBackupSettings settings;
        // Another seat is making its backup.
        store::Database otherSeat;
        QVERIFY(otherSeat.open(db()));
        store::Statement lock = otherSeat.prepare(QStringLiteral("SELECT pg_try_advisory_lock(7342021)"));
        QVERIFY(lock.next() && lock.value(0).toBool());
        AutoBackupOutcome outcome = MakeAutoBackup(m_test->shell.installation, settings, now, {}, nullptr, true);
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.busy);
        QVERIFY(AutoBackupsIn(back()).isEmpty());

        // Once it is done, this seat makes the day's backup: a sealed, sound file of the server's rows.
        QVERIFY(otherSeat.prepare(QStringLiteral("SELECT pg_advisory_unlock(7342021)")).next());
        outcome = MakeAutoBackup(m_test->shell.installation, settings, now, {}, nullptr, true);
        QVERIFY2(outcome.ok, qPrintable(outcome.reason));
        QCOMPARE(AutoBackupsIn(back()), QStringList{"Zorv-auto-1405-10-14-0830.mdbB"});
        const QString made = back() + "/Zorv-auto-1405-10-14-0830.mdbB";
        QVERIFY(CheckSubjectDatabase(made).sound());
        QCOMPARE(ReadSeal(made).seal, *SealOfFile(made));
        QCOMPARE(queryColumn(made, QStringLiteral("SELECT Code FROM IDE ORDER BY Code")),
                 queryColumn(db(), QStringLiteral("SELECT Code FROM IDE ORDER BY Code")));
        // The lock was let go.
        store::Statement again = otherSeat.prepare(QStringLiteral("SELECT pg_try_advisory_lock(7342021)"));
        QVERIFY(again.next() && again.value(0).toBool());
        QVERIFY(otherSeat.prepare(QStringLiteral("SELECT pg_advisory_unlock(7342021)")).next());

        // A second seat sharing the folder later that day makes none; a backup asked for at once does.
        outcome = MakeAutoBackup(m_test->shell.installation, settings, now.addSecs(3600), {}, nullptr, true);
        QVERIFY(outcome.ok);
        QCOMPARE(AutoBackupsIn(back()).size(), 1);
        outcome = MakeAutoBackup(m_test->shell.installation, settings, now.addSecs(3600), {}, nullptr, false);
        QVERIFY(outcome.ok);
        QCOMPARE(AutoBackupsIn(back()), QStringList{"Zorv-auto-1405-10-14-0930.mdbB"});
        QVERIFY(QDir(m_test->folder.folder()).entryList({"auto-snapshot-*"}).isEmpty());
    }
};

ZORV_TEST_MAIN(tst_AutoBackupServer)
#include "tst_AutoBackupServer.moc"
