/*
 * Drives the backup window through its own boxes and buttons against a server and judges the
 * outcome by SQL on the server, the files left in the folders and the prompts shown. Each test
 * starts with the same three subjects, added by init(), which also opens the window. A test fills
 * a path box, queues the answers the prompts will need, and only then clicks, because the answers
 * must be waiting when the prompts come. Restores go through a newly opened window or the one from
 * init(), and end in a comparison with the starting codes.
 */
#include "TestMain.h"
#include "TestShell.h"
#include "accounts/EncryptedBackup.h"
#include "backup/BackupSeal.h"
#include "backup/DatabaseCheck.h"
#include "backup/BackupWindow.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

// The backup window on a program folder that uses a clinic server: the backup is a file of the
// same form as DBZorv.mdb, taken in one snapshot, and a restore puts a file's data on the server.
class tst_ServerBackup final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Declared after m_test, so that default destruction also takes the window before the shell it
    // was built on, the order cleanup() follows.
    std::unique_ptr<BackupWindow> m_window;

    QString db() const { return m_test->folder.subjectDatabase(); }
    QString back(const QString& name) const { return m_test->folder.path("Back/" + name); }
    // The name must be the object name of a child button: findChild gives null for an unknown one,
    // and the result is used unchecked. The same holds for the boxes in type().
    void click(const char* name) { m_window->findChild<QPushButton*>(QLatin1String(name))->click(); }
    void type(const char* box, const QString& text) { m_window->findChild<QLineEdit*>(QLatin1String(box))->setText(text); }
    // The clock handed to the window is fixed, so no run depends on the day it is made. On a
    // second call the new window is built before the old one is destroyed, since the assignment
    // comes after the construction.
    void openWindow() {
        m_window = std::make_unique<BackupWindow>(m_test->shell, [] { return QDateTime(QDate(2023, 7, 31), QTime(14, 30)); });
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Ordered by rowid, not by Code, so that a restore which brings back the right subjects in
    // another order still fails the comparison.
    static QVariantList codes(const QString& database) {
        return queryColumn(database, QStringLiteral("SELECT Code FROM IDE ORDER BY rowid"));
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>(true);
        QVERIFY2(m_test->folder.isValid(), qPrintable(m_test->folder.error()));
        QVERIFY(m_test->shell.installation.usesServer());
        // The codes are neither ascending nor descending: 5, 3, 9 can only come back in this order
        // if the order of the rows was kept.
        for (const char* code : {"5", "3", "9"})
            QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName) VALUES (?, 'نام')"), {QLatin1String(code)}));
        // The column name is quoted because a bare 30 would be the number, not the column.
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code, \"30\") VALUES ('5', '4')")));
        openWindow();
    }
    void cleanup() {
        m_window.reset();
        // This must hold after the refused restores too, so errors() is not the place to look for
        // the program's own failure messages. An answer that was queued but never asked for fails
        // the next check.
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void backupThenRestoreBringsTheServerBack() {
        type("Text1", back("server.mdbB"));
        click("VisualButtonEx2");
        QCOMPARE(m_test->prompts.shownTexts(), QStringList{"نسخه پشتيبان تهيه گرديد"});
        QCOMPARE(QDir(back("")).entryList(QDir::Files), QStringList({"server.mdbB", "server.mdbB.sha256"}));
        QVERIFY(CheckSubjectDatabase(back("server.mdbB")).sound());
        // Sealed as a file's backup is, and nothing of the snapshot left in the data folder.
        const std::optional<Seal> seal = SealOfFile(back("server.mdbB"));
        QVERIFY(seal && ReadSeal(back("server.mdbB")).seal == *seal);
        QVERIFY(!QFile::exists(m_test->folder.path("Zorv-snapshot.mdbB")));
        QCOMPARE(codes(back("server.mdbB")), codes(db()));
        QCOMPARE(queryValue(back("server.mdbB"), QStringLiteral("SELECT count(*) FROM QU")).toInt(), 30);
        // The file is one the program can use on this computer too.
        QCOMPARE(queryValue(back("server.mdbB"), QStringLiteral("SELECT count(*) FROM pragma_index_list('IDE')")).toInt(), 4);

        // The server is changed in two ways: a row too many and an answer overwritten. A restore
        // that only added missing rows would leave both in place.
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('after the backup')")));
        QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET \"30\" = '1'")));
        // Without this the text shown by the backup would still be in the list compared below.
        m_test->prompts.clearShown();
        openWindow();
        type("Text2", back("server.mdbB"));
        m_test->prompts.expectQuestion(true);
        click("VisualButtonEx3");
        QCOMPARE(m_test->prompts.shownTexts(),
                 QStringList({"آيا ميخواهيد اطلاعات را بازيابي کنيد؟", "بازيابي اطلاعات انجام شد"}));
        // The outer parentheses are for the macro: the preprocessor does not treat braces as
        // shielding commas.
        QCOMPARE(codes(db()), (QVariantList{QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("9")}));
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT \"30\" FROM Answer WHERE Code = '5'")).toString(), QStringLiteral("4"));
        // The server keeps its guard on codes, and new rows come after the restored ones.
        QVERIFY(!execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('5')")));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('10')")));
        // As text '10' would sort before '3'; it is last here because codes() goes by rowid.
        QCOMPARE(codes(db()).last().toString(), QStringLiteral("10"));
    }

    // The encrypted backup of a server is its snapshot, encrypted; restored, it brings the server
    // back. No plain copy is left in the data folder.
    void encryptedBackupOfTheServerRestores() {
        type("Text1", back("server.zorvenc"));
        // Making the backup takes the passphrase twice, restoring it once. An answer too many
        // would be caught in cleanup().
        m_test->prompts.expectSecret(QStringLiteral("a long passphrase"));
        m_test->prompts.expectSecret(QStringLiteral("a long passphrase"));
        click("CmdEncryptedBackup");
        QCOMPARE(m_test->prompts.shownTexts().last(), QStringLiteral("نسخه پشتيبان رمزدار تهيه گرديد"));
        QVERIFY(IsEncryptedBackup(back("server.zorvenc")));
        // Only the folder itself is listed, not Back/, and DBZorv.mdb does not match because the
        // pattern wants one more letter.
        const QStringList leftOver = QDir(m_test->folder.path("")).entryList({"*.tmp", "*.mdbB"}, QDir::Files);
        QVERIFY2(leftOver.isEmpty(), qPrintable(leftOver.join(' ')));

        // The middle subject is the one removed: putting it back at the end would give 5, 9, 3 and
        // fail.
        QVERIFY(execSql(db(), QStringLiteral("DELETE FROM IDE WHERE Code = '3'")));
        m_test->prompts.clearShown();
        openWindow();
        type("Text2", back("server.zorvenc"));
        m_test->prompts.expectQuestion(true);
        m_test->prompts.expectSecret(QStringLiteral("a long passphrase"));
        click("VisualButtonEx3");
        QCOMPARE(m_test->prompts.shownTexts().last(), QStringLiteral("بازيابي اطلاعات انجام شد"));
        QCOMPARE(codes(db()), (QVariantList{QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("9")}));
    }

    // A file that is no subject database is refused by the checks of a restore before anything
    // reaches the server, and the checked copy does not stay behind.
    void restoreOfAForeignFileIsRefusedBeforeTheServer_data() {
        QTest::addColumn<QString>("trigger");  // "" for a file that is no database at all
        QTest::newRow("not a database") << "";
        QTest::newRow("a subject database with a trigger of someone else's")
            << "CREATE TRIGGER Planted AFTER INSERT ON Answer BEGIN UPDATE Answer SET \"1\" = '3'; END";
    }
    void restoreOfAForeignFileIsRefusedBeforeTheServer() {
        QFETCH(QString, trigger);
        if (trigger.isEmpty()) {
            QFile foreign(back("foreign.mdbB"));
            QVERIFY(foreign.open(QIODevice::WriteOnly));
            foreign.write(QByteArray(8192, 'x'));
        } else {
            // A copy of a real database with one trigger added, so it is the foreign schema that
            // has to be noticed, not a missing table.
            QVERIFY(QFile::copy(m_test->folder.path("DBZorv.mdb"), back("foreign.mdbB")));
            QVERIFY(execSql(back("foreign.mdbB"), trigger));
        }
        type("Text2", back("foreign.mdbB"));
        m_test->prompts.expectQuestion(true);
        click("VisualButtonEx3");
        QCOMPARE(m_test->prompts.shown().size(), 2);
        // This text is spelled with the Farsi ye, the texts compared above with the Arabic one.
        // contains() compares characters, so the two spellings do not match each other.
        QVERIFY2(m_test->prompts.last()->text.contains(QStringLiteral("اطلاعات بازیابی نشد")),
                 qPrintable(m_test->prompts.last()->text));
        QCOMPARE(codes(db()), (QVariantList{QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("9")}));
        QVERIFY(!QFile::exists(m_test->folder.path("Zorv-restore.mdbB")));
        QCOMPARE(m_test->programEnded, 0);
    }

    // The file takes code 7 twice, while the server refuses a code it already has. The restore
    // therefore has to fail over the data, with a message that names the duplicate code, and the
    // three subjects must still be there afterwards.
    void restoreThatCannotGoInLeavesTheServerAsItWas() {
        QVERIFY(QFile::copy(m_test->folder.path("DBZorv.mdb"), back("twice.mdbB")));
        for (int i = 0; i < 2; ++i)
            QVERIFY(execSql(back("twice.mdbB"), QStringLiteral("INSERT INTO IDE (Code) VALUES ('7')")));
        type("Text2", back("twice.mdbB"));
        m_test->prompts.expectQuestion(true);
        click("VisualButtonEx3");
        QCOMPARE(m_test->prompts.shown().size(), 2);
        QVERIFY2(m_test->prompts.last()->text.contains(QStringLiteral("کد یکسان")), qPrintable(m_test->prompts.last()->text));
        QCOMPARE(codes(db()), (QVariantList{QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("9")}));
        QCOMPARE(m_test->programEnded, 0);
    }
};

ZORV_TEST_MAIN(tst_ServerBackup)
#include "tst_ServerBackup.moc"
