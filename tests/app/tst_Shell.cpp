#include "TestMain.h"
#include "TestProgramFolder.h"
#include "ScriptedPrompts.h"
#include "app/Installation.h"
#include "app/SingleInstance.h"
#include "app/Skin.h"
#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

// The shell pieces around every window: the skin step and the single running copy.
class tst_Shell final : public QObject {
    Q_OBJECT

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
        QTest::newRow("line end") << QByteArray("12\r\n") << QStringLiteral("12");
        QTest::newRow("comma and blanks") << QByteArray("  33 ,x\n") << QStringLiteral("33");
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
        QCOMPARE(window.styleSheet(), QString::fromUtf8(sheet.readAll()));

        QWidget bare;
        writeSkinName(installation, "99\n");
        QCOMPARE(ApplyCurrentSkin(&bare, installation), QStringLiteral("99"));
        QVERIFY(bare.styleSheet().isEmpty());
        QFile::remove(installation.skinNameFile());
        QCOMPARE(ApplyCurrentSkin(&bare, installation), QString());
        QVERIFY(bare.styleSheet().isEmpty());
    }

    void skinNameCannotLeaveTheSkinFolder() {
        TestProgramFolder folder;
        const Installation installation = folder.installation();
        QFile outside(folder.path(QStringLiteral("evil.skn")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("QWidget { background: red; }");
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

        QLockFile second(folder.installation().lockFile());
        QVERIFY(!AcquireSingleInstance(second, prompts));
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.last()->text, QStringLiteral("برنامه در حال اجراست"));
        QCOMPARE(prompts.last()->title, QStringLiteral("Warnnig"));
        QCOMPARE(prompts.last()->icon, Prompts::Icon::Information);
        QVERIFY(first.isLocked());
        first.unlock();
        QVERIFY(AcquireSingleInstance(second, prompts));
    }

    void missingOrBrokenDatabaseIsNamedAndNothingIsCreated_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("replaceWithText");
        QTest::newRow("subjects missing") << "DBZorv.mdb" << false;
        QTest::newRow("settings missing") << "Theme.adz" << false;
        QTest::newRow("subjects not a database") << "DBZorv.mdb" << true;
    }
    void missingOrBrokenDatabaseIsNamedAndNothingIsCreated() {
        QFETCH(QString, file);
        QFETCH(bool, replaceWithText);
        TestProgramFolder folder;
        ScriptedPrompts prompts;
        QVERIFY(CheckDatabases(folder.installation(), prompts));
        QVERIFY(prompts.shown().isEmpty());
        QVERIFY(QFile::remove(folder.path(file)));
        if (replaceWithText) {
            QFile text(folder.path(file));
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a database");
        }
        QVERIFY(!CheckDatabases(folder.installation(), prompts));
        QCOMPARE(prompts.shown().size(), 1);
        // The path is isolated left to right inside the Persian sentence.
        const QString path = QDir::toNativeSeparators(folder.path(file));
        QVERIFY(prompts.last()->text.contains(QChar(0x2066) + path + QChar(0x2069)));
        QCOMPARE(QFile::exists(folder.path(file)), replaceWithText);
        if (replaceWithText) QCOMPARE(QFileInfo(folder.path(file)).size(), qint64(14));
    }
};

ZORV_TEST_MAIN(tst_Shell)
#include "tst_Shell.moc"
