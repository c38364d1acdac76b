#include "DamagedDatabases.h"
#include "TestMain.h"
#include "backup/DatabaseCheck.h"
#include "store/CodeRuns.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The check a copy passes before it may replace the subject database or a backup: sound
// SQLite, every table and column of the shipped schema, no schema of anyone else's, and nothing
// written to the file checked.
class tst_DatabaseCheck final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;

    QString db() const { return m_folder->subjectDatabase(); }
    QString file(const QString& name) const { return m_folder->path(QStringLiteral("Back/") + name); }

private slots:
    void init() {
        m_folder = std::make_unique<TestProgramFolder>();
        QVERIFY(m_folder->isValid());
        QVERIFY(AddSubjects(db(), 3000));
    }

    void verdicts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sql");  // run on a copy of the shipped database; "" for none
        // 0 the copy as it is, 1 pages overwritten, 2 torn, 3 text, 4 empty, 5 none, 6 with code runs
        QTest::addColumn<int>("fixture");
        QTest::addColumn<DatabaseCheck::Verdict>("verdict");
        using V = DatabaseCheck::Verdict;
        QTest::newRow("shipped database with subjects") << "a.mdbB" << "" << 0 << V::Sound;
        QTest::newRow("name SQLite or a URL could misread") << "Zorv-در تاريخ1402.5.9 ساعت)14.30) #?%20&x.mdbB" << ""
                                                            << 0 << V::Sound;
        QTest::newRow("further columns") << "b.mdbB" << "ALTER TABLE IDE ADD COLUMN Note TEXT" << 0 << V::Sound;
        // What the program makes in the file itself: code runs (fixture 6), history tables, and
        // SQLite's own planner figures.
        QTest::newRow("code runs, history, planner figures") << "cr.mdbB" << "ANALYZE" << 6 << V::Sound;
        QTest::newRow("a column called check") << "ck.mdbB" << "ALTER TABLE IDE ADD COLUMN \"check\" TEXT" << 0
                                               << V::Sound;
        // Anything else of a schema is someone else's, however it is dressed.
        QTest::newRow("a further table") << "b2.mdbB" << "CREATE TABLE Extra (x)" << 0 << V::Foreign;
        QTest::newRow("a trigger named as ours on Answer")
            << "t1.mdbB" << "CREATE TRIGGER CodeRun_insert AFTER UPDATE ON Answer BEGIN SELECT 1; END" << 0 << V::Foreign;
        QTest::newRow("our trigger with another body")
            << "t2.mdbB"
            << "DROP TRIGGER CodeRun_delete; CREATE TRIGGER CodeRun_delete AFTER DELETE ON IDE BEGIN "
               "UPDATE QU SET QUs = 'x'; END"
            << 6 << V::Foreign;
        QTest::newRow("an index of someone else's") << "i1.mdbB" << "CREATE INDEX Mine ON IDE (FName)" << 0 << V::Foreign;
        QTest::newRow("our index on another column")
            << "i2.mdbB" << "DROP INDEX IDE_FName; CREATE INDEX IDE_FName ON IDE (LName)" << 0 << V::Foreign;
        QTest::newRow("our index on an expression")
            << "i3.mdbB" << "DROP INDEX QU_ID; CREATE INDEX QU_ID ON QU (lower(ID))" << 0 << V::Foreign;
        QTest::newRow("a check in our table")
            << "k1.mdbB"
            << "DROP TABLE QU; CREATE TABLE QU (ID TEXT, QUs TEXT CHECK (QUs <> '')); CREATE INDEX QU_ID ON QU (ID)" << 0
            << V::Foreign;
        QTest::newRow("a default in our table")
            << "k2.mdbB" << "ALTER TABLE Answer ADD COLUMN Planted TEXT DEFAULT '3'" << 0 << V::Foreign;
        QTest::newRow("a generated column in our table")
            << "k3.mdbB" << "ALTER TABLE IDE ADD COLUMN Shown TEXT AS (FName || '!')" << 0 << V::Foreign;
        QTest::newRow("columns in another case") << "c.mdbB" << "ALTER TABLE QU RENAME COLUMN QUs TO qus" << 0
                                                 << V::Sound;
        QTest::newRow("tables with other columns")
            << "d.mdbB" << "DROP TABLE IDE; CREATE TABLE IDE (x); DROP TABLE Answer; CREATE TABLE Answer (Code)" << 0
            << V::NotSubjectDatabase;
        QTest::newRow("one answer column missing") << "e.mdbB" << "ALTER TABLE Answer DROP COLUMN \"30\"" << 0
                                                   << V::NotSubjectDatabase;
        QTest::newRow("Theme table missing") << "f.mdbB" << "DROP TABLE Theme" << 0 << V::NotSubjectDatabase;
        QTest::newRow("a view in place of a table")
            << "g.mdbB" << "DROP TABLE QU; CREATE VIEW QU AS SELECT '' AS ID, '' AS QUs" << 0 << V::Foreign;
        QTest::newRow("pages overwritten by random bytes") << "h.mdbB" << "" << 1 << V::Damaged;
        QTest::newRow("copy taken during a write") << "i.mdbB" << "" << 2 << V::Damaged;
        QTest::newRow("text file") << "j.mdbB" << "" << 3 << V::NotSubjectDatabase;
        QTest::newRow("empty file") << "k.mdbB" << "" << 4 << V::NotSubjectDatabase;
        QTest::newRow("no such file") << "l.mdbB" << "" << 5 << V::NotSubjectDatabase;
    }
    void verdicts() {
        QFETCH(QString, name);
        QFETCH(QString, sql);
        QFETCH(int, fixture);
        QFETCH(DatabaseCheck::Verdict, verdict);
        const QString path = file(name);
        if (fixture <= 1 || fixture == 6) QVERIFY(QFile::copy(db(), path));
        if (fixture == 6) QVERIFY(store::AddCodeRuns(path) && store::AddHistoryTables(path));
        if (!sql.isEmpty()) QVERIFY(RunScript(path, sql));
        if (fixture == 1) QVERIFY(OverwritePages(path, 50));
        if (fixture == 2) {
            const QString error = KillWriterMidTransaction(db(), path);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        if (fixture == 3 || fixture == 4) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            if (fixture == 3) out.write("this is not a database\n");
        }
        const QByteArray before = FileBytes(path);

        int passes = 0;
        const DatabaseCheck check = CheckSubjectDatabase(path, [&passes] { ++passes; });
        QVERIFY2(check.verdict == verdict, qPrintable(QStringLiteral("%1: %2").arg(int(check.verdict)).arg(check.detail)));
        // A check that reads 3,000 subjects and their indexes lets the window in on the way.
        if (verdict == DatabaseCheck::Verdict::Sound) QVERIFY(passes > 0);
        QCOMPARE(check.sound(), check.detail.isEmpty());
        QCOMPARE(FileBytes(path), before);
        QCOMPARE(QDir(file({})).entryList(QDir::Files), fixture == 5 ? QStringList() : QStringList{name});
    }

    // The file with a hot journal is checked as it lies: the journal is neither played back into
    // it nor removed. Played back into a copy, it gives the last committed state.
    void hotJournalIsOnlyReadFromTheSource() {
        const QVariant committed = queryValue(db(), "SELECT group_concat(FName) FROM IDE");
        const QString error = KillWriterMidTransaction(db());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString journal = db() + "-journal";
        const QByteArray source = FileBytes(db());
        const QByteArray sourceJournal = FileBytes(journal);

        CheckSubjectDatabase(db());
        QCOMPARE(FileBytes(db()), source);
        QCOMPARE(FileBytes(journal), sourceJournal);

        const QString copy = file("copy");
        QVERIFY(QFile::copy(db(), copy));
        const JournalPlayback played = PlayBackJournalInto(db(), copy);
        QVERIFY2(played.outcome == JournalPlayback::Outcome::Done, qPrintable(played.detail));
        QCOMPARE(FileBytes(db()), source);
        QCOMPARE(FileBytes(journal), sourceJournal);
        QVERIFY(!QFile::exists(copy + "-journal"));
        QVERIFY2(CheckSubjectDatabase(copy).sound(), qPrintable(CheckSubjectDatabase(copy).detail));
        QCOMPARE(queryValue(copy, "SELECT group_concat(FName) FROM IDE"), committed);
    }

    // A journal that does not fit beside the copy is a failed copy, said in the system's words;
    // the copy is left as it was for the caller to throw away.
    void journalThatDoesNotFitSaysWhy() {
        QVERIFY(KillWriterMidTransaction(db()).isEmpty());
        const qint64 size = QFileInfo(db()).size();
        QVERIFY(QFileInfo(db() + "-journal").size() > 64 * 1024);
        TinyDisk disk(size + 32 * 1024);
        if (!disk.isMounted()) QSKIP(qPrintable("no tiny disk: " + disk.error()));
        const QString copy = disk.path("copy");
        QVERIFY(QFile::copy(db(), copy));
        const QByteArray copied = FileBytes(copy);

        const JournalPlayback played = PlayBackJournalInto(db(), copy);
        QVERIFY(played.outcome == JournalPlayback::Outcome::NotCopied);
        QCOMPARE(played.detail, QStringLiteral("No space left on device"));
        QCOMPARE(FileBytes(copy), copied);
        QCOMPARE(QDir(disk.path({})).entryList(QDir::Files), QStringList{"copy"});
    }
};

ZORV_TEST_MAIN(tst_DatabaseCheck)
#include "tst_DatabaseCheck.moc"
