/*
 * Moves a computer's subject file to a test server through the database window, then checks the
 * offer that follows: a question, a passphrase typed twice, an encrypted backup and the emptying
 * of the file. Before each test the file gets one subject and one answer, and the offer is
 * registered on the shell before the window is made. The prompts are scripted, so a test queues
 * its answers before it starts the migration, in the order in which they will be asked. Afterwards
 * the tests read the file and the backup folder directly and compare them with what the last
 * prompt said.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <memory>

#include "TestMain.h"
#include "TestServer.h"
#include "TestShell.h"
#include "accounts/EncryptedBackup.h"
#include "accounts/OldSubjectFile.h"
#include "settings/DatabaseSettings.h"

// After the database window has moved this computer's file to the server: the file is kept as
// an encrypted backup and emptied only on the examiner's yes, and otherwise left as it was.
class tst_OldSubjectFile final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Made from m_test's shell and declared after it, so it is destroyed first; cleanup keeps the
    // same order.
    std::unique_ptr<DatabaseSettings> m_dialog;
    // A text that occurs nowhere else in the program's data, so finding it among raw bytes can
    // only mean this subject.
    const QString m_name = QStringLiteral("Unmistakable-Subject-Name");

    QString file() const { return m_test->shell.installation.localSubjectDatabase(); }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lists the encrypted backups by their ending; none at all means that nothing was kept.
    QStringList backups() const {
        return QDir(m_test->shell.installation.backupFolder())
            .entryList({QStringLiteral("*.mdbB")}, QDir::Files);
    }
    // Fills in the window's fields and presses its button as a user would, on a new server
    // database each time. The prompts must be queued beforehand, since the offer runs within the
    // click. A failed check leaves only this helper, so callers ask currentTestFailed before they
    // go on.
    void migrateThroughTheWindow() {
        const store::ServerSettings server = TestServer::shared().freshDatabase();
        QVERIFY2(server.isComplete(), qPrintable(TestServer::shared().error()));
        m_dialog->findChild<QRadioButton*>(QStringLiteral("OptServer"))->click();
        m_dialog->findChild<QLineEdit*>(QStringLiteral("TxtHost"))->setText(server.host);
        m_dialog->findChild<QSpinBox*>(QStringLiteral("TxtPort"))->setValue(server.port);
        m_dialog->findChild<QLineEdit*>(QStringLiteral("TxtDatabase"))->setText(server.database);
        m_dialog->findChild<QLineEdit*>(QStringLiteral("TxtUser"))->setText(server.user);
        m_dialog->findChild<QLineEdit*>(QStringLiteral("TxtPassword"))
            ->setText(TestServer::shared().password());
        m_dialog->findChild<QLineEdit*>(QStringLiteral("TxtCertificate"))->setText(server.rootCertificate);
        m_dialog->findChild<QPushButton*>(QStringLiteral("CmdMigrate"))->click();
        // Read directly after the click, which returns only when the migration is over.
        const QString result = m_dialog->findChild<QLabel*>(QStringLiteral("LblResult"))->text();
        QVERIFY2(result.contains(QStringLiteral("منتقل شد")), qPrintable(result));
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(execSql(file(), QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('12', ?)"), {m_name}));
        // The column's name is a digit and must stand in double quotes; a bare 1 would be a number
        // to SQL.
        QVERIFY(execSql(file(), QStringLiteral("INSERT INTO Answer (Code, \"1\") VALUES ('12', '2')")));
        OfferOldSubjectFileAfterMigration(m_test->shell);
        m_dialog = std::make_unique<DatabaseSettings>(m_test->shell, nullptr);
        m_dialog->show();
    }
    void cleanup() {
        m_dialog.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(),
                 qPrintable(m_test->prompts.errors().join(QLatin1Char('\n'))));
        // An answer left in the queue means that a prompt the test counted on never came.
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void yesKeepsAnEncryptedBackupAndEmptiesTheFile() {
        // Taken before the migration, because this table must come through the emptying with all
        // its rows while the subjects and answers go.
        const int items = queryValue(file(), QStringLiteral("SELECT count(*) FROM QU")).toInt();
        // The yes, then the passphrase and its repetition.
        m_test->prompts.expectQuestion(true);
        m_test->prompts.expectSecret(QStringLiteral("backup-passphrase"));
        m_test->prompts.expectSecret(QStringLiteral("backup-passphrase"));
        migrateThroughTheWindow();
        if (QTest::currentTestFailed()) return;

        // The prompts end with the question, two passphrase boxes and the closing message, so the
        // question is the fourth from the end. One more prompt after it would shift this index.
        const auto* asked = &m_test->prompts.shown().at(m_test->prompts.shown().size() - 4);
        QVERIFY2(asked->text.contains(QStringLiteral("بی‌رمز")), qPrintable(asked->text));
        QVERIFY2(m_test->prompts.last()->text.contains(QStringLiteral("خالی شد")),
                 qPrintable(m_test->prompts.last()->text));
        QCOMPARE(queryValue(file(), QStringLiteral("SELECT count(*) FROM IDE")).toInt(), 0);
        QCOMPARE(queryValue(file(), QStringLiteral("SELECT count(*) FROM Answer")).toInt(), 0);
        QCOMPARE(queryValue(file(), QStringLiteral("SELECT count(*) FROM QU")).toInt(), items);
        // Not only unlisted: the name is gone from the file's bytes.
        QVERIFY(!contents(file()).contains(m_name.toUtf8()));

        QCOMPARE(backups().size(), 1);
        const QString backup =
            m_test->shell.installation.backupFolder() + QLatin1Char('/') + backups().first();
        QVERIFY(IsEncryptedBackup(backup));
        // The file's own name test is repeated on the backup: it holds the subject but must not
        // show the name in the clear.
        QVERIFY(!contents(backup).contains(m_name.toUtf8()));
        const QString opened = m_test->folder.path(QStringLiteral("opened.mdb"));
        // Opening the backup with the typed passphrase and finding the subject in it proves that
        // the copy was made before the file was emptied and that it can be used.
        QVERIFY(DecryptBackup(backup, opened, QStringLiteral("backup-passphrase")).done());
        QCOMPARE(queryValue(opened, QStringLiteral("SELECT FName FROM IDE WHERE Code = '12'")).toString(),
                 m_name);
    }

    void anythingButAYesLeavesTheFileAsItWas_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("secrets");  // "-": the box was cancelled
        QTest::addColumn<QString>("said");
        QTest::newRow("no") << false << QStringList() << QStringLiteral("دست نخورد");
        QTest::newRow("passphrase cancelled")
            << true << QStringList{QStringLiteral("-")} << QStringLiteral("دست نخورد");
        // A single secret is queued, so a passphrase that is too short must be turned down before
        // its repetition is asked for.
        QTest::newRow("passphrase too short")
            << true << QStringList{QStringLiteral("short")} << QStringLiteral("دست کم");
        // The two differ only in the case of the last letter.
        QTest::newRow("passphrases differ")
            << true << QStringList{QStringLiteral("backup-passphrase"), QStringLiteral("backup-passphrasE")}
            << QStringLiteral("يکسان نيستند");
    }
    void anythingButAYesLeavesTheFileAsItWas() {
        QFETCH(bool, yes);
        QFETCH(QStringList, secrets);
        QFETCH(QString, said);
        // A digest of the whole file notices any changed byte, even one that no query would show,
        // and is short to print when the comparison fails.
        const QByteArray before = QCryptographicHash::hash(contents(file()), QCryptographicHash::Sha256);
        m_test->prompts.expectQuestion(yes);
        // An empty optional plays the cancelled box, which is different from an empty passphrase.
        for (const QString& secret : secrets)
            m_test->prompts.expectSecret(secret == QLatin1String("-") ? std::nullopt
                                                                      : std::optional<QString>(secret));
        migrateThroughTheWindow();
        if (QTest::currentTestFailed()) return;
        // The last prompt is the one that tells the user how the offer ended.
        const QString told = m_test->prompts.last()->text;
        QVERIFY2(told.contains(said), qPrintable(told));
        // The plain word on what the file still holds.
        QVERIFY2(told.contains(QStringLiteral("بی‌رمز")), qPrintable(told));
        QCOMPARE(QCryptographicHash::hash(contents(file()), QCryptographicHash::Sha256), before);
        // A refused or broken-off attempt must not leave a backup behind either.
        QVERIFY(backups().isEmpty());
    }
};

ZORV_TEST_MAIN(tst_OldSubjectFile)
#include "tst_OldSubjectFile.moc"
