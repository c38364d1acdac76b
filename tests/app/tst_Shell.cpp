/*
 * Exercises what the program does around its windows: applying a skin, taking the lock that allows
 * one running copy, and checking the two database files at the start. The tests build a
 * TestProgramFolder, plant a skin name, a lock file or a damaged database in it, and call the
 * shell function on an Installation for that folder. They then judge the return value, the files
 * left behind and what ScriptedPrompts recorded in place of a user. The one state that reaches
 * beyond a test is the process's effective user, which one test lowers and has to restore before
 * it repairs its folder's permissions.
 */
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "ScriptedPrompts.h"
#include "shell/Installation.h"
#include "shell/SingleInstance.h"
#include "shell/Skin.h"
#include "shell/Startup.h"
#include "store/AccountTables.h"
#include "store/CodeRuns.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/SchemaText.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>

#include <optional>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs as the user "nobody" while it lives (the process must be a superuser's).
class OrdinaryUser final {
public:
    // Only the effective user id changes, which is what lets the destructor switch back. Where the
    // system has no entry for the name, the number 65534 is used. A failed switch ends the run,
    // because a test that went on as superuser would not be stopped by permission bits.
    OrdinaryUser() {
        const passwd* nobody = getpwnam("nobody");
        if (seteuid(nobody ? nobody->pw_uid : 65534) != 0) qFatal("cannot leave the superuser");
    }
    // Ending the run is better than going on: every later test would otherwise work as "nobody"
    // without any sign of it.
    ~OrdinaryUser() {
        if (seteuid(0) != 0) qFatal("cannot return to the superuser");
    }
    // A copy's destructor would bring the superuser back while the first object still promises an
    // ordinary user.
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;
};

// The shell pieces around every window: the skin step and the single running copy.
class tst_Shell final : public QObject {
    Q_OBJECT

    static void writeFile(const QString& path, const QByteArray& contents) {
        // A failed QVERIFY in a helper marks the test as failed but returns from the helper only,
        // so the calling test still runs on.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        // An unreadable file gives a marker instead of an empty array, so it cannot pass for an
        // empty file when contents are compared.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // The number of a process that has ended: what a crashed copy leaves in its lock.
    static qint64 endedProcessId() {
        // The child leaves through _exit, which skips the exit handlers and buffered output it
        // inherited from the test process.
        const pid_t child = fork();
        if (child == 0) _exit(0);
        // Until it is waited for, an ended child remains as a zombie and its number still counts
        // as a living process. The lock would then look held, not stale.
        waitpid(child, nullptr, 0);
        return child;
    }
    // isLocked() speaks only for this object, so the lock file is read back as well: it must carry
    // this process's number and this computer's name. The application name is fetched because
    // getLockInfo() wants a place for it, and is not compared.
    static bool lockIsOurs(const QLockFile& lock) {
        qint64 pid = 0;
        QString host, application;
        return lock.isLocked() && lock.getLockInfo(&pid, &host, &application) && pid == getpid() &&
               host == QSysInfo::machineHostName();
    }

    static void writeSkinName(const Installation& installation, const QByteArray& contents) {
        QFile file(installation.skinNameFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

private slots:
    void skinNameIsTheFirstItemOfTheFile_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QByteArray("7") << QStringLiteral("7");
        // Line ends, surrounding blanks and everything from the first comma on are dropped: "  33
        // ,x\n" gives "33".
        QTest::newRow("line end") << QByteArray("12\r\n") << QStringLiteral("12");
        QTest::newRow("comma and blanks") << QByteArray("  33 ,x\n") << QStringLiteral("33");
        // QString compares null and empty as equal, so this row accepts either from
        // ReadSkinName().
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void skinNameIsTheFirstItemOfTheFile() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, name);
        TestProgramFolder folder;
        writeSkinName(folder.installation(), contents);
        QCOMPARE(ReadSkinName(folder.installation()), name);
    }

    void currentSkinIsAppliedAndAMissingOneIsSilentlyAbsent() {
        TestProgramFolder folder;
        const Installation installation = folder.installation();
        writeSkinName(installation, "5\n");
        QWidget window;
        QCOMPARE(ApplyCurrentSkin(&window, installation), QStringLiteral("5"));
        QFile sheet(installation.skinFile(QStringLiteral("5")));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        // The expected text is read from the sheet itself, so the skin may be restyled without
        // touching this test.
        QCOMPARE(window.styleSheet(), QString::fromUtf8(sheet.readAll()));

        QWidget bare;
        // The name is returned even when no sheet belongs to it, so the return value alone does
        // not tell whether a skin was applied; the style sheet does.
        writeSkinName(installation, "99\n");
        QCOMPARE(ApplyCurrentSkin(&bare, installation), QStringLiteral("99"));
        QVERIFY(bare.styleSheet().isEmpty());
        // With no name file there is no name either: the result is empty and the window stays as
        // it was.
        QFile::remove(installation.skinNameFile());
        QCOMPARE(ApplyCurrentSkin(&bare, installation), QString());
        QVERIFY(bare.styleSheet().isEmpty());
    }

    void skinNameCannotLeaveTheSkinFolder() {
        TestProgramFolder folder;
        const Installation installation = folder.installation();
        // The sheet outside is really written, so a name followed literally has a file to find and
        // the empty style sheet below means something.
        QFile outside(folder.path(QStringLiteral("evil.skn")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("QWidget { background: red; }");
        // Closing flushes the text to disk before the skin step could read it.
        outside.close();
        writeSkinName(installation, "../evil\n");
        QWidget window;
        ApplyCurrentSkin(&window, installation);
        QVERIFY(window.styleSheet().isEmpty());
    }

    void secondCopyIsRefusedAndTheFirstKeepsItsLock() {
        TestProgramFolder folder;
        ScriptedPrompts prompts;
        QLockFile first(folder.installation().lockFile());
        QVERIFY(AcquireSingleInstance(first, prompts));
        QVERIFY(prompts.shown().isEmpty());

        // QLockFile works through the file and not per process, so two objects in one process
        // stand in well for two running copies.
        QLockFile second(folder.installation().lockFile());
        QVERIFY(!AcquireSingleInstance(second, prompts));
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.last()->text, QStringLiteral("برنامه در حال اجراست"));
        QCOMPARE(prompts.last()->title, QStringLiteral("Warnnig"));
        QCOMPARE(prompts.last()->icon, Prompts::Icon::Information);
        QVERIFY(first.isLocked());
        // Unlocking removes the file. The same second object then succeeds, which shows that a
        // refusal does not spoil it for another try.
        first.unlock();
        QVERIFY(AcquireSingleInstance(second, prompts));
    }

    void staleLockIsTakenOverWithoutAsking_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("garbled") << QByteArray("\xff\xfe\x00garbage\nZorv\n");
        // QLockFile keeps the process number, the application name and the host name on a line
        // each, for example "4711\nZorv\nmypc\n". Here the host is this computer, so the number
        // can be checked, and its process has ended.
        QTest::newRow("crashed copy on this computer")
            << QStringLiteral("%1\nZorv\n%2\n").arg(endedProcessId()).arg(QSysInfo::machineHostName()).toUtf8();
    }
    void staleLockIsTakenOverWithoutAsking() {
        QFETCH(QByteArray, contents);
        TestProgramFolder folder;
        ScriptedPrompts prompts;
        // The file has to lie there before the lock is tried, as it would after a crash.
        writeFile(folder.installation().lockFile(), contents);
        QLockFile lock(folder.installation().lockFile());
        QVERIFY(AcquireSingleInstance(lock, prompts));
        QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.shownTexts().join(QLatin1Char('|'))));
        QVERIFY(lockIsOurs(lock));
    }

    // The folder was copied, or is shared, while a copy ran on another computer: only the user
    // can know whether that copy still runs.
    void lockFromAnotherComputerIsTakenOnlyWhenTheUserConfirms_data() {
        // The one value serves twice: it is the user's scripted answer and also the result
        // expected from AcquireSingleInstance().
        QTest::addColumn<bool>("confirm");
        QTest::newRow("no copy runs there") << true;
        QTest::newRow("a copy may run there") << false;
    }
    void lockFromAnotherComputerIsTakenOnlyWhenTheUserConfirms() {
        QFETCH(bool, confirm);
        TestProgramFolder folder;
        ScriptedPrompts prompts;
        const QString host = QStringLiteral("reception-pc");
        // On a computer of that very name the lock would count as a local one and the test would
        // prove nothing.
        QVERIFY(host != QSysInfo::machineHostName());
        // The number is that of a process alive here, this one. Judged by number alone the copy
        // would seem to run on this computer, so only the host name can lead to the question.
        const QByteArray contents = QStringLiteral("%1\nZorv\n%2\n").arg(getpid()).arg(host).toUtf8();
        writeFile(folder.installation().lockFile(), contents);

        QLockFile lock(folder.installation().lockFile());
        // The answer must be queued before the call, which asks while it runs.
        prompts.expectQuestion(confirm);
        QCOMPARE(AcquireSingleInstance(lock, prompts), confirm);
        QVERIFY(prompts.allAnswersUsed());
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.last()->kind, ScriptedPrompts::Kind::Question);
        QVERIFY2(prompts.last()->text.contains(QStringLiteral("«reception-pc»")), qPrintable(prompts.last()->text));
        if (confirm) {
            QVERIFY(lockIsOurs(lock));
        } else {
            QVERIFY(!lock.isLocked());
            // After a no the file is unchanged byte for byte, so a copy that does run elsewhere
            // keeps its lock.
            QCOMPARE(readFile(folder.installation().lockFile()), contents);
        }
    }

    void lockThatCannotBeMadeNamesTheFolderInsteadOfARunningCopy_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder is a file") << "file";
        QTest::newRow("folder does not exist") << "missing";
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("read-only folder with a crashed copy's lock") << "read-only stale";
    }
    void lockThatCannotBeMadeNamesTheFolderInsteadOfARunningCopy() {
        QFETCH(QString, kind);
        TestProgramFolder base;
        // The program folder lies one level inside the test's own folder, so it can be a file, be
        // absent or lose its write permission. The "missing" row enters neither branch below and
        // simply leaves it unmade.
        const QString folder = base.path(QStringLiteral("program"));
        // Filled only when the run is a superuser's. Being declared after base, it is destroyed
        // first, so the test folder is cleaned up under the original user even on an early return.
        std::optional<OrdinaryUser> asOrdinaryUser;
        if (kind == QLatin1String("file")) {
            writeFile(folder, "not a folder");
        } else if (kind.startsWith(QLatin1String("read-only"))) {
            QVERIFY(QDir().mkdir(folder));
            // The old lock is written while the folder still accepts files. The name is spelled
            // out here because the Installation for this folder is made further down.
            if (kind.endsWith(QLatin1String("stale")))
                writeFile(folder + QStringLiteral("/Zorv.lock"),
                          QStringLiteral("%1\nZorv\n%2\n").arg(endedProcessId()).arg(QSysInfo::machineHostName()).toUtf8());
            // Reading and entering are allowed but nobody may write, not even the owner, so no
            // lock file can be created or replaced.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
            // The permission bits do not stop a superuser: it looks at the folder as an ordinary user.
            QVERIFY(QFile::setPermissions(base.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                             QFile::ReadOther | QFile::ExeOther));
            // From here to the reset() everything in the process runs as "nobody". A run that is
            // not a superuser's is already bound by the permission bits.
            if (geteuid() == 0) asOrdinaryUser.emplace();
        }
        const Installation installation(folder);
        ScriptedPrompts prompts;
        QLockFile lock(installation.lockFile());
        // The result is kept and checked only after the clean-up, since a failing QVERIFY returns
        // at once and would skip it.
        const bool taken = AcquireSingleInstance(lock, prompts);
        // The superuser must be back first, because "nobody" does not own the folder and could not
        // change its permissions. The write permission is then returned so the folder can be
        // deleted. That result is ignored, as the "missing" row has nothing to change.
        asOrdinaryUser.reset();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!taken);
        QCOMPARE(prompts.shown().size(), 1);
        // A plain message and no question: the user has nothing to confirm when the folder itself
        // refuses the lock.
        QCOMPARE(prompts.last()->kind, ScriptedPrompts::Kind::Message);
        QCOMPARE(prompts.last()->icon, Prompts::Icon::Critical);
        QVERIFY2(prompts.last()->text.contains(QDir::toNativeSeparators(folder)), qPrintable(prompts.last()->text));
        QVERIFY(prompts.last()->text.contains(QStringLiteral("نمی‌توان نوشت")));
    }

    void missingOrBrokenDatabaseIsNamedAndNothingIsCreated_data() {
        QTest::addColumn<QString>("file");
        // The damage column is a small command: "remove", "text" and "empty" replace the file,
        // "drop X" drops table X, and "sql ..." runs the rest as a statement.
        QTest::addColumn<QString>("damage");
        QTest::newRow("subjects missing") << "DBZorv.mdb" << "remove";
        QTest::newRow("settings missing") << "Theme.adz" << "remove";
        QTest::newRow("subjects not a database") << "DBZorv.mdb" << "text";
        QTest::newRow("subjects empty file") << "DBZorv.mdb" << "empty";
        QTest::newRow("settings empty file") << "Theme.adz" << "empty";
        QTest::newRow("settings without its Theme table") << "Theme.adz" << "drop Theme";
        QTest::newRow("subjects without Answer") << "DBZorv.mdb" << "drop Answer";
        // A file that brings behaviour of someone else's is refused like a damaged one.
        QTest::newRow("subjects with a trigger on Answer")
            << "DBZorv.mdb" << "sql CREATE TRIGGER Planted AFTER UPDATE ON Answer BEGIN UPDATE Answer SET \"1\" = '3'; END";
        QTest::newRow("subjects with a trigger on QU")
            << "DBZorv.mdb" << "sql CREATE TRIGGER Reword AFTER UPDATE ON QU BEGIN UPDATE QU SET QUs = 'x'; END";
        QTest::newRow("subjects with a view") << "DBZorv.mdb" << "sql CREATE VIEW Everyone AS SELECT * FROM IDE";
        QTest::newRow("settings with a trigger on Theme")
            << "Theme.adz" << "sql CREATE TRIGGER Relogo AFTER UPDATE ON Theme BEGIN UPDATE Theme SET Name = 'x'; END";
        QTest::newRow("settings with a view") << "Theme.adz" << "sql CREATE VIEW Clinic AS SELECT Name FROM Theme";
    }
    void missingOrBrokenDatabaseIsNamedAndNothingIsCreated() {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        TestProgramFolder folder;
        ScriptedPrompts prompts;
        // The untouched folder must pass first, so the refusal further down can only come from the
        // damage.
        QVERIFY(CheckDatabases(folder.installation(), prompts));
        QVERIFY(prompts.shown().isEmpty());
        const QString path = folder.path(file);
        if (damage.startsWith(QLatin1String("drop "))) {
            // mid(5) cuts off "drop ", so "drop Answer" becomes DROP TABLE Answer.
            QVERIFY(execSql(path, QStringLiteral("DROP TABLE ") + damage.mid(5)));
        } else if (damage.startsWith(QLatin1String("sql "))) {
            QVERIFY(execSql(path, damage.mid(4)));
        } else {
            // The file goes in all three cases; "text" and "empty" put another in its place, and
            // "remove" leaves the gap.
            QVERIFY(QFile::remove(path));
            if (damage == QLatin1String("text")) writeFile(path, "not a database");
            if (damage == QLatin1String("empty")) writeFile(path, QByteArray());
        }
        // Taken after the damage, to show that the check itself changes nothing, not even in a
        // file it refuses.
        const QByteArray before = QFile::exists(path) ? readFile(path) : QByteArray();

        QVERIFY(!CheckDatabases(folder.installation(), prompts));
        QCOMPARE(prompts.shown().size(), 1);
        // The two characters are Unicode's left-to-right isolate and its end. They keep the path
        // in reading order inside a right-to-left message.
        QVERIFY2(prompts.last()->text.contains(QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069)), qPrintable(prompts.last()->text));
        // SQLite by default creates a missing file when it opens one, so a careless check would
        // leave an empty database where none was.
        QCOMPARE(QFile::exists(path), damage != QLatin1String("remove"));
        if (QFile::exists(path)) QCOMPARE(readFile(path), before);
        if (damage.startsWith(QLatin1String("sql "))) {
            // Named, the way the database holds it.
            const QString name = damage.section(QLatin1Char(' '), 3, 3);
            QVERIFY2(prompts.last()->text.contains(QChar(0x2068) + name + QChar(0x2069)), qPrintable(prompts.last()->text));
            QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        }
    }

    // What the program itself adds to its files over time passes the start: the code runs, the
    // history and norm tables, the export's preferences, the accounts, SQLite's planner figures.
    // A table of no use to the program brings no behaviour and does not stop it either.
    void programsOwnAdditionsPassTheStart() {
        TestProgramFolder folder;
        const QString subjects = folder.subjectDatabase();
        const QString settings = folder.settingsDatabase();
        QVERIFY(store::AddCodeRuns(subjects) && store::AddHistoryTables(subjects) && store::AddNormTables(settings));
        {
            // The block ends this connection's life before execSql() works on the same file.
            store::Database db;
            QVERIFY(db.open(settings) && store::AddAccountTables(db));
        }
        QVERIFY(execSql(settings, QString::fromUtf8(store::kPreferenceSchema)));
        // ANALYZE stores its figures in sqlite_stat tables inside the database, so it adds tables
        // that no schema of the program names.
        QVERIFY(execSql(subjects, QStringLiteral("ANALYZE")) && execSql(settings, QStringLiteral("ANALYZE")));
        QVERIFY(execSql(subjects, QStringLiteral("CREATE TABLE Notes (x)")));
        ScriptedPrompts prompts;
        QVERIFY(CheckDatabases(folder.installation(), prompts));
        QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.shownTexts().join('\n')));
    }
};

ZORV_TEST_MAIN(tst_Shell)
#include "tst_Shell.moc"
