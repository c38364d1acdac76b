// Where the clinic's data live: beside a copied program folder, or in the computer's data folder
// for a copy the package installed, filled from the shipped files without ever replacing any.
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "shell/Installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// Each test builds a throwaway program folder, marks it as packaged or not, and only then calls
// Installation::locate with a data folder to choose from. The paths, fillDataFolder() and the
// files on disk are then checked against both folders. Everything lives in temporary folders, so
// no real installation is touched.
class tst_Installation : public QObject {
    Q_OBJECT

    static QByteArray readFile(const QString& path) {
        // A file that cannot be opened reads as empty, the same as one with no contents.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces any earlier contents and reports success only if all bytes were taken. It does not
    // create folders, so the parent must already exist.
    static bool writeFile(const QString& path, const QByteArray& contents) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
    }
    // Must run before Installation::locate in a test that wants a packaged copy.
    static bool markPackaged(const TestProgramFolder& program) {
        return writeFile(program.path(Installation::packageMarkerName()), "installed by the package\n");
    }

private slots:
    void dataFollowTheMarker_data() {
        QTest::addColumn<bool>("packaged");
        QTest::newRow("copied folder") << false;
        QTest::newRow("installed by the package") << true;
    }
    void dataFollowTheMarker() {
        QFETCH(bool, packaged);
        TestProgramFolder program;
        QVERIFY(program.isValid());
        if (packaged) QVERIFY(markPackaged(program));
        QTemporaryDir data;
        // The data folder is offered in both rows. The unmarked copy has to ignore it and keep to
        // the program folder.
        const Installation installation = Installation::locate(program.folder(), data.path());
        QCOMPARE(installation.isPackaged(), packaged);

        const QString dataFolder = packaged ? data.path() : program.folder();
        // absolutePath() drops the file name, so these checks fix the folder and leave the names
        // of the files open.
        QCOMPARE(QFileInfo(installation.subjectDatabase()).absolutePath(), dataFolder);
        QCOMPARE(QFileInfo(installation.settingsDatabase()).absolutePath(), dataFolder);
        QCOMPARE(QFileInfo(installation.lockFile()).absolutePath(), dataFolder);
        QCOMPARE(installation.backupFolder(), dataFolder + QStringLiteral("/Back"));
        QCOMPARE(installation.skinNameFile(), dataFolder + QStringLiteral("/skin/skin.txt"));
        // What the package ships is always read from the program folder.
        QCOMPARE(installation.skinFile(QStringLiteral("7")), program.path(QStringLiteral("skin/7.skn")));
        QCOMPARE(installation.fontsFolder(), program.path(QStringLiteral("fonts")));
        QCOMPARE(installation.translationsFolder(), program.path(QStringLiteral("translations")));
        // The updater belongs to the shipped files, so it stays in the program folder even when
        // the data live elsewhere.
        QCOMPARE(QFileInfo(installation.updaterProgram()).absolutePath(), program.folder());
    }

    void firstStartFillsTheDataFolder() {
        TestProgramFolder program;
        QVERIFY(program.isValid());
        QVERIFY(markPackaged(program));
        QTemporaryDir scratch;
        // None of these three nested folders exists yet, so filling has to create the parents as
        // well as the last one.
        const QString data = scratch.filePath(QStringLiteral("var/lib/zorv"));
        const Installation installation = Installation::locate(program.folder(), data);

        QString failed;
        QVERIFY2(installation.fillDataFolder(&failed), qPrintable(failed));
        // Two files at the top and one in a subfolder, so that making the skin folder is covered
        // too. Each must equal its shipped original byte for byte.
        for (const char* name : {"DBZorv.mdb", "Theme.adz", "skin/skin.txt"}) {
            const QString file = QString::fromLatin1(name);
            QCOMPARE(readFile(installation.dataPath(file)), readFile(program.path(file)));
            // The clinic's subjects: the owner and the folder's group, nobody else.
            const QFile::Permissions permissions = QFile::permissions(installation.dataPath(file));
            QVERIFY2(permissions & QFile::WriteGroup, name);
            QVERIFY2(!(permissions & (QFile::ReadOther | QFile::WriteOther)), name);
        }
        // Nothing is shipped for this folder, so it has to be made empty, ready for the first
        // backup.
        QVERIFY(QFileInfo(installation.backupFolder()).isDir());
        // Hidden files are listed too, so a temporary file left from copying or a copied package
        // marker would fail here. QDir sorts by name, which fixes the order of the two.
        QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), (QStringList{"DBZorv.mdb", "Theme.adz"}));
        // The shipped files stay as they were.
        QVERIFY(QFileInfo(program.subjectDatabase()).isFile());
        // Counting rows on both sides shows that the copy opens as a working database and still
        // agrees with the original.
        QCOMPARE(queryValue(installation.subjectDatabase(), QStringLiteral("SELECT count(*) FROM QU")).toInt(),
                 queryValue(program.subjectDatabase(), QStringLiteral("SELECT count(*) FROM QU")).toInt());
    }

    // Fills once, then changes the data folder the way daily use would, and fills again. What was
    // changed must survive and what was deleted must return.
    void laterStartsReplaceNothing() {
        TestProgramFolder program;
        QVERIFY(program.isValid());
        QVERIFY(markPackaged(program));
        QTemporaryDir data;
        const Installation installation = Installation::locate(program.folder(), data.path());
        QVERIFY(installation.fillDataFolder());

        QVERIFY(execSql(installation.subjectDatabase(),
                        QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('41', 'first subject')")));
        // A different skin with a different line end, so that both a fresh copy and a rewritten
        // line would show up in the byte comparison.
        QVERIFY(writeFile(installation.skinNameFile(), "31\r\n"));
        // The one file taken away, to prove that the second run still fills gaps among files that
        // are kept.
        QVERIFY(QFile::remove(installation.settingsDatabase()));
        // The Back folder exists only because the first fill made it; without that this write
        // would fail.
        QVERIFY(writeFile(installation.dataPath(QStringLiteral("Back/2026.mdbB")), "a backup"));
        // A newer package ships other databases: the clinic's own stay.
        QVERIFY(execSql(program.subjectDatabase(), QStringLiteral("DELETE FROM QU")));

        QVERIFY(installation.fillDataFolder());
        QCOMPARE(queryValue(installation.subjectDatabase(), QStringLiteral("SELECT FName FROM IDE WHERE Code = '41'")),
                 QVariant(QStringLiteral("first subject")));
        // The shipped QU table is empty by now, so a count above zero can only come from the
        // clinic's older copy.
        QVERIFY(queryValue(installation.subjectDatabase(), QStringLiteral("SELECT count(*) FROM QU")).toInt() > 0);
        QCOMPARE(readFile(installation.skinNameFile()), QByteArray("31\r\n"));
        QCOMPARE(readFile(installation.dataPath(QStringLiteral("Back/2026.mdbB"))), QByteArray("a backup"));
        // Only what was missing came back.
        QCOMPARE(readFile(installation.settingsDatabase()), readFile(program.settingsDatabase()));
    }

    // The empty name stands for the data folder itself. A name with a dot is a shipped file to be
    // taken away, and one without is a folder whose place a plain file will take.
    void failureNamesWhatCouldNotBeMade_data() {
        QTest::addColumn<QString>("blocked");
        // A plain file where a folder belongs stops even root.
        QTest::newRow("data folder") << QString();
        QTest::newRow("skin folder") << QStringLiteral("skin");
        QTest::newRow("backup folder") << QStringLiteral("Back");
        QTest::newRow("subject database") << QStringLiteral("DBZorv.mdb");
    }
    void failureNamesWhatCouldNotBeMade() {
        QFETCH(QString, blocked);
        TestProgramFolder program;
        QVERIFY(program.isValid());
        QVERIFY(markPackaged(program));
        QTemporaryDir scratch;
        const QString data = scratch.filePath(QStringLiteral("data"));
        if (blocked.isEmpty()) {
            // The file sits exactly where the data folder should be made, so creation fails at the
            // first step.
            QVERIFY(writeFile(data, "not a folder"));
        } else {
            // The data folder itself must be fine here, so that the failure comes from the blocked
            // item and not from its parent.
            QVERIFY(QDir().mkpath(data));
            if (blocked.contains(QLatin1Char('.'))) {
                // The shipped file itself is missing.
                QVERIFY(QFile::remove(program.path(blocked)));
            } else {
                QVERIFY(writeFile(data + QLatin1Char('/') + blocked, "not a folder"));
            }
        }
        const Installation installation = Installation::locate(program.folder(), data);
        QString failed;
        QVERIFY(!installation.fillDataFolder(&failed));
        if (blocked.contains(QLatin1Char('.'))) {
            // For a missing source the path reported is the one in the program folder, since that
            // is the file to restore.
            QCOMPARE(failed, program.path(blocked));
            // No empty or partial database may be left, because later starts would take it for the
            // clinic's own and keep it.
            QVERIFY(!QFileInfo::exists(installation.dataPath(blocked)));
        } else {
            // For a blocked folder the path reported lies in the data folder: "Back" gives data +
            // "/Back", and the empty name gives the data folder alone.
            QCOMPARE(failed, blocked.isEmpty() ? data : data + QLatin1Char('/') + blocked);
        }
    }

    void copiedFolderIsLeftAlone() {
        TestProgramFolder program;
        QVERIFY(program.isValid());
        QVERIFY(QFile::remove(program.settingsDatabase()));
        // No marker was written, so this second folder must be neither used nor created, and
        // filling must succeed without doing anything.
        const Installation installation = Installation::locate(program.folder(), program.path(QStringLiteral("elsewhere")));
        QVERIFY(installation.fillDataFolder());
        // A missing database of a copied folder is reported at start, never made.
        QVERIFY(!QFileInfo::exists(program.settingsDatabase()));
        QVERIFY(!QFileInfo::exists(program.path(QStringLiteral("elsewhere"))));
    }
};

// The .moc include has to follow the class: it holds the code moc generates for a Q_OBJECT class
// declared in a .cpp file.
ZORV_TEST_MAIN(tst_Installation)
#include "tst_Installation.moc"
