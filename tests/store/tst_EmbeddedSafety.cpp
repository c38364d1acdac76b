#include "TestMain.h"
#include "TestProgramFolder.h"
#include "store/Database.h"
#include "store/RecordSet.h"

#include <QFile>

#include <sqlite3.h>

// What a database file brought from outside can make the program's own connections do: a
// trigger, view or statement in it may read and write rows, but not reach past them.
class tst_EmbeddedSafety final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;

    QString db() const { return m_folder->subjectDatabase(); }

    // Runs sql on a bare connection of the test's own, with the library's defaults.
    static bool execBare(const QString& path, const char* sql) {
        sqlite3* handle = nullptr;
        const bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) ==
                            SQLITE_OK &&
                        sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(handle);
        return ok;
    }

private slots:
    void init() {
        m_folder = std::make_unique<TestProgramFolder>();
        QVERIFY2(m_folder->isValid(), qPrintable(m_folder->error()));
    }

    // A trigger planted on Answer that records what the file's tables look like whenever an
    // answer is written, through a virtual table a schema may only use when it is trusted.
    void plantedTriggerDoesNotRunOnAnAnswerSave() {
        QVERIFY(execBare(db(), "CREATE TABLE Loot (name TEXT);"
                               "CREATE TRIGGER spy AFTER INSERT ON Answer BEGIN "
                               "INSERT INTO Loot SELECT name FROM pragma_table_info('IDE'); END;"));
        // The fixture is live: on a connection that trusts the file, the trigger runs.
        QVERIFY(execBare(db(), "INSERT INTO Answer (Code) VALUES ('trusting'); DELETE FROM Answer"));
        QVERIFY(queryValue(db(), QStringLiteral("SELECT count(*) FROM Loot")).toInt() > 0);
        QVERIFY(execBare(db(), "DELETE FROM Loot"));

        RecordSet answers;
        if (answers.open(db(), QStringLiteral("SELECT * FROM Answer "))) {
            answers.addNew();
            answers.setValue(QStringLiteral("Code"), QStringLiteral("500"));
            QVERIFY(!answers.update());
        }
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM Loot")).toInt(), 0);
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM Answer")).toInt(), 0);
    }

    // Statements a file's triggers cannot hold but a caller could send: each would leave the file
    // damaged or unprotected against a power cut, and none takes effect on a connection of ours.
    void connectionRefusesWhatCanDamageTheFile_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("schema rewritten")
            << QStringLiteral("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = 'CREATE TABLE QU (x)' "
                              "WHERE name = 'QU'")
            << QStringLiteral("SELECT sql LIKE '%QUs%' FROM sqlite_master WHERE name = 'QU'") << QVariant(1);
        QTest::newRow("journal off") << QStringLiteral("PRAGMA journal_mode=OFF")
                                     << QStringLiteral("PRAGMA journal_mode") << QVariant(QStringLiteral("delete"));
    }
    void connectionRefusesWhatCanDamageTheFile() {
        QFETCH(QString, statement);
        QFETCH(QString, check);
        QFETCH(QVariant, expected);
        store::Database database;
        QVERIFY2(database.open(db()), qPrintable(database.lastError()));
        database.exec(statement);
        store::Statement read = database.prepare(check);
        QVERIFY(read.next());
        QCOMPARE(read.value(0).toString(), expected.toString());
        database.close();
        QCOMPARE(queryValue(db(), QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
};

ZORV_TEST_MAIN(tst_EmbeddedSafety)
#include "tst_EmbeddedSafety.moc"
