#include "TestMain.h"
#include "TestProgramFolder.h"

#include <QProcess>

// An answer that was clicked is in the database file before anything else happens: a process
// killed right after the click leaves it stored.
class tst_AnswerSurvivesKill final : public QObject {
    Q_OBJECT

private slots:
    void answerClickedJustBeforeAKillIsStored() {
        TestProgramFolder folder;
        QVERIFY(folder.isValid());
        const QString db = folder.subjectDatabase();
        QVERIFY(execSql(db, QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('12', 'نيما')")));
        QVERIFY(execSql(db, QStringLiteral("INSERT INTO Answer (Code) VALUES ('12')")));

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral(ZORV_KILL_HELPER), {folder.folder(), QStringLiteral("12")});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()).trimmed(), QStringLiteral("clicked"));
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);

        QCOMPARE(queryValue(db, QStringLiteral("SELECT \"7\" FROM Answer WHERE Code = '12'")).toString(),
                 QStringLiteral("2"));
        QVERIFY(queryValue(db, QStringLiteral("SELECT \"6\" FROM Answer WHERE Code = '12'")).isNull());
        // The killed process left no journal behind to roll the answer back.
        QVERIFY(!QFile::exists(db + QStringLiteral("-journal")));
    }
};

ZORV_TEST_MAIN(tst_AnswerSurvivesKill)
#include "tst_AnswerSurvivesKill.moc"
