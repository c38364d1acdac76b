#include "TestMain.h"
#include "TestServer.h"
#include "TestShell.h"
#include "shell/Startup.h"
#include "settings/DatabaseSettings.h"
#include "store/Database.h"
#include "store/RecordSet.h"
#include "store/ServerMigration.h"
#include "store/ServerPassword.h"

#include <QDirIterator>
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

// Choosing the database in the settings: a trial connection with a clear answer, the move of this
// computer's file to the server, and a choice that the next start follows, with the password kept
// out of every shared file.
class tst_DatabaseSettings final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Built on the shell inside m_test, so it has to go first; being declared later, it is also
    // destroyed first when the fixture itself goes away.
    std::unique_ptr<DatabaseSettings> m_dialog;
    // Where the test connects. init() fills it anew for each run, so a data row may change the
    // port without affecting the next.
    store::ServerSettings m_server;

    template <typename T = QLineEdit>
    T* control(const char* name) const {
        T* found = m_dialog->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }
    void typeServer(const QString& password) {
        control<QRadioButton>("OptServer")->click();
        control("TxtHost")->setText(m_server.host);
        control<QSpinBox>("TxtPort")->setValue(m_server.port);
        control("TxtDatabase")->setText(m_server.database);
        control("TxtUser")->setText(m_server.user);
        control("TxtPassword")->setText(password);
        control("TxtCertificate")->setText(m_server.rootCertificate);
    }
    QString result() const { return control<QLabel>("LblResult")->text(); }
    store::ServerPasswordStore accountPasswords() const { return {m_test->folder.accountFolder(), false}; }
    // The test's fresh database with this computer's file moved into it; its address.
    QString migratedServer() {
        const QString address = TestServer::shared().address(m_server, m_test->folder.path(QStringLiteral("admin.pgpass")));
        const store::MigrationResult moved = store::MigrateToServer(m_test->folder.subjectDatabase(), address);
        if (!moved.ok) qFatal("migration failed: %s", qPrintable(moved.message));
        return address;
    }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        m_server = TestServer::shared().freshDatabase();
        QVERIFY2(m_server.isComplete(), qPrintable(TestServer::shared().error()));
        m_dialog = std::make_unique<DatabaseSettings>(m_test->shell, nullptr);
    }
    // The dialog is destroyed before the shell it uses, and the prompts are read in between, while
    // m_test still owns them.
    void cleanup() {
        m_dialog.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join(QLatin1Char('\n'))));
        m_test.reset();
    }

    void serverBoxesFollowTheChoice() {
        QVERIFY(control<QRadioButton>("OptLocal")->isChecked());
        QVERIFY(!control("TxtHost")->isEnabled());
        QVERIFY(!control<QPushButton>("CmdTest")->isEnabled());
        control<QRadioButton>("OptServer")->click();
        QVERIFY(control("TxtHost")->isEnabled());
        QCOMPARE(control("TxtPassword")->echoMode(), QLineEdit::Password);
    }

    void trialConnectionSaysWhatHappened_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("port");  // 0: the test server's
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("said");
        QTest::newRow("right password, empty database") << TestServer::shared().password() << 0 << true
                                                        << QStringLiteral("هنوز خالی است");
        QTest::newRow("wrong password") << QStringLiteral("wrong") << 0 << false << QStringLiteral("برقرار نشد");
        QTest::newRow("nothing listening") << QStringLiteral("x") << 1 << false << QStringLiteral("برقرار نشد");
    }
    void trialConnectionSaysWhatHappened() {
        QFETCH(QString, password);
        QFETCH(int, port);
        QFETCH(bool, ok);
        QFETCH(QString, said);
        if (port) m_server.port = port;
        typeServer(password);
        control<QPushButton>("CmdTest")->click();
        QVERIFY2(result().contains(said), qPrintable(result()));
        QVERIFY(result().contains(m_server.displayName()));
        QCOMPARE(m_dialog->testConnection(), ok);
        // A trial stores nothing.
        QVERIFY(!QFile::exists(m_test->shell.installation.serverPasswordFile()));
        QVERIFY(!QFile::exists(accountPasswords().passwordFile()));
        QVERIFY(!QFile::exists(m_test->shell.installation.serverSettingsFile()));
    }

    // The whole way a clinic goes: move the file, save the choice, start again on the server.
    void migratedAndSavedChoiceIsWhatTheNextStartOpens() {
        const QString password = TestServer::shared().password();
        QVERIFY(execSql(m_test->folder.subjectDatabase(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('41')")));
        typeServer(password);
        control<QPushButton>("CmdMigrate")->click();
        QVERIFY2(result().contains(QStringLiteral("منتقل شد")), qPrintable(result()));
        QCOMPARE(control<QProgressBar>("PrgMigrate")->value(), 100);
        control<QPushButton>("CmdTest")->click();
        QVERIFY2(result().contains(QStringLiteral("آماده است")), qPrintable(result()));

        control<QPushButton>("CmdSave")->click();
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QVERIFY(m_test->prompts.last() && m_test->prompts.last()->text.contains(m_server.displayName()));

        const Installation& folder = m_test->shell.installation;
        // The clinic's CA goes into the data folder beside the settings.
        QCOMPARE(contents(folder.dataPath(store::ServerSettings::rootCertificateName())),
                 contents(m_server.rootCertificate));
        QVERIFY(!contents(folder.serverSettingsFile()).contains(password.toUtf8()));
        QVERIFY(!contents(folder.settingsDatabase()).contains(password.toUtf8()));
        // The password is this OS account's, in its own folder, readable by it alone.
        QVERIFY(!QFile::exists(folder.serverPasswordFile()));
        QCOMPARE(QFile::permissions(accountPasswords().passwordFile()) &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFileDevice::Permissions());
        QCOMPARE(accountPasswords().password(m_server), password);

        Installation next = m_test->folder.installation();
        ApplyDatabaseChoice(next);
        QVERIFY(next.usesServer());
        QVERIFY(!next.subjectDatabase().contains(password));
        QVERIFY(CheckDatabases(next, m_test->prompts));
        RecordSet subjects;
        QVERIFY2(subjects.open(next.subjectDatabase(), QStringLiteral("SELECT * FROM IDE ")), qPrintable(subjects.lastError()));
        QCOMPARE(subjects.text(QStringLiteral("Code")), QStringLiteral("41"));

        // Back to this computer: the next start opens the file again.
        m_dialog = std::make_unique<DatabaseSettings>(m_test->shell, nullptr);
        QVERIFY(control<QRadioButton>("OptServer")->isChecked());
        QCOMPARE(control("TxtHost")->text(), m_server.host);
        QVERIFY(control("TxtPassword")->text().isEmpty());
        control<QRadioButton>("OptLocal")->click();
        QVERIFY(m_dialog->save());
        Installation local = m_test->folder.installation();
        ApplyDatabaseChoice(local);
        QCOMPARE(local.subjectDatabase(), local.localSubjectDatabase());
    }

    // «ذخیره» keeps only a server that works; what is wrong is said, and nothing is written.
    void saveRefusesAServerThatDoesNotWork_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("port");       // 0: the test server's
        QTest::addColumn<QString>("damage");  // SQL run on the migrated database first
        QTest::addColumn<QStringList>("said");
        const QString right = TestServer::shared().password();
        QTest::newRow("wrong password") << QStringLiteral("wrong") << 0 << QString()
                                        << QStringList{QStringLiteral("گذرواژه را سرور نپذیرفت")};
        QTest::newRow("nothing listening") << right << 1 << QString() << QStringList{QStringLiteral("پاسخ نمی‌دهد")};
        QTest::newRow("columns missing") << right << 0 << QStringLiteral("ALTER TABLE ide DROP COLUMN lname, DROP COLUMN fname")
                                         << QStringList{QStringLiteral("«IDE»"), QStringLiteral("«FName»"), QStringLiteral("«LName»")};
        QTest::newRow("no QU") << right << 0 << QStringLiteral("DROP TABLE qu") << QStringList{QStringLiteral("«QU»")};
    }
    void saveRefusesAServerThatDoesNotWork() {
        QFETCH(QString, password);
        QFETCH(int, port);
        QFETCH(QString, damage);
        QFETCH(QStringList, said);
        const QString address = migratedServer();
        if (!damage.isEmpty()) QVERIFY(execSql(address, damage));
        if (port) m_server.port = port;
        typeServer(password);
        control<QPushButton>("CmdSave")->click();
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
        QVERIFY(m_test->prompts.last());
        for (const QString& words : said)
            QVERIFY2(m_test->prompts.last()->text.contains(words), qPrintable(m_test->prompts.last()->text));
        QVERIFY(m_test->prompts.last()->text.contains(QStringLiteral("ذخیره نشد")));
        QVERIFY(!QFile::exists(m_test->shell.installation.serverSettingsFile()));
        QVERIFY(!QFile::exists(accountPasswords().passwordFile()));
    }

    // An empty server is saved only once this computer's file has gone over to it.
    void saveOffersTheMigrationForAnEmptyServer() {
        typeServer(TestServer::shared().password());
        m_test->prompts.expectQuestion(false);
        control<QPushButton>("CmdSave")->click();
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(m_test->shell.installation.serverSettingsFile()));

        QVERIFY(execSql(m_test->folder.subjectDatabase(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('57')")));
        m_test->prompts.expectQuestion(true);
        control<QPushButton>("CmdSave")->click();
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QVERIFY(m_test->prompts.shownTexts().join(QLatin1Char('\n')).contains(QStringLiteral("هنوز خالی است")));
        Installation next = m_test->folder.installation();
        ApplyDatabaseChoice(next);
        QVERIFY(CheckDatabases(next, m_test->prompts, {}));
        QCOMPARE(queryValue(next.subjectDatabase(), QStringLiteral("SELECT Code FROM IDE WHERE Code = '57'")).toString(),
                 QStringLiteral("57"));
    }

    // At start a server that does not answer or refuses gets a box naming it with three ways out;
    // the file is never opened in its place unless the settings choose it.
    void startOffersThreeWaysOutOfAnUnusableServer_data() {
        QTest::addColumn<QString>("kept");     // the password this account has kept
        QTest::addColumn<int>("port");         // 0: the test server's
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("inSettings");  // "server": the right password typed; "file": the file chosen; "": the box's end
        const QString right = TestServer::shared().password();
        QTest::newRow("server off, end") << right << 1 << QStringLiteral("پاسخ نمی‌دهد") << QString();
        QTest::newRow("wrong password, settings, right password")
            << QStringLiteral("old") << 0 << QStringLiteral("نپذیرفت") << QStringLiteral("server");
        QTest::newRow("no password for this account, settings, right password")
            << QString() << 0 << QStringLiteral("ذخیره نشده است") << QStringLiteral("server");
        QTest::newRow("server off, settings, this computer's file") << right << 1 << QStringLiteral("پاسخ نمی‌دهد")
                                                                  << QStringLiteral("file");
    }
    void startOffersThreeWaysOutOfAnUnusableServer() {
        QFETCH(QString, kept);
        QFETCH(int, port);
        QFETCH(QString, said);
        QFETCH(QString, inSettings);
        migratedServer();
        const store::ServerSettings working = m_server;
        store::ServerSettings chosen = m_server;
        if (port) chosen.port = port;
        const Installation& folder = m_test->shell.installation;
        QVERIFY(chosen.save(folder.serverSettingsFile()));
        if (!kept.isEmpty()) QVERIFY(accountPasswords().save(chosen, kept));

        Installation start = m_test->folder.installation();
        ApplyDatabaseChoice(start);
        m_test->prompts.expectChoice(0);  // try again: the same answer
        int settingsOpened = 0;
        const auto openSettings = [&] {
            ++settingsOpened;
            m_dialog = std::make_unique<DatabaseSettings>(m_test->shell, nullptr);
            if (inSettings == QLatin1String("file")) {
                control<QRadioButton>("OptLocal")->click();
            } else {
                m_server = working;
                typeServer(TestServer::shared().password());
            }
            control<QPushButton>("CmdSave")->click();
            return m_dialog->result() == QDialog::Accepted;
        };
        m_test->prompts.expectChoice(inSettings.isEmpty() ? 2 : 1);
        const bool started = CheckDatabases(start, m_test->prompts, openSettings);
        QCOMPARE(started, !inSettings.isEmpty());
        QVERIFY(m_test->prompts.allAnswersUsed());
        const QString box = m_test->prompts.shown().first().text;
        QVERIFY2(box.contains(chosen.displayName()) && box.contains(said), qPrintable(box));
        QCOMPARE(m_test->prompts.lastChoices, (QStringList{QStringLiteral("دوباره امتحان کن"),
                                                           QStringLiteral("تنظیمات پایگاه داده"), QStringLiteral("پایان")}));
        QCOMPARE(settingsOpened, inSettings.isEmpty() ? 0 : 1);
        if (inSettings == QLatin1String("file")) {
            QVERIFY(!start.usesServer());
        } else {
            // Ended, or on the server again: never this computer's file in the server's place.
            QVERIFY(start.usesServer());
        }
        if (inSettings == QLatin1String("server")) QVERIFY(CheckDatabases(start, m_test->prompts));
    }

    // Two people on one seat: the second OS account finds the server chosen but no password of its
    // own, enters it once through the database window, and from then on starts; neither account's
    // password lies in the shared folder or in the other's store.
    void eachAccountOfTheSeatEntersThePasswordOnce() {
        migratedServer();
        const QString password = TestServer::shared().password();
        typeServer(password);
        control<QPushButton>("CmdSave")->click();
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));

        QTemporaryDir secondAccount;
        Installation second = m_test->folder.installation();
        second.useAccountFolder(secondAccount.filePath(QStringLiteral("zorv")), false);
        ApplyDatabaseChoice(second);
        Shell secondShell{second, m_test->prompts, {}, {}, {}, {}};
        m_test->prompts.clearShown();
        m_test->prompts.expectChoice(1);
        const auto openSettings = [&] {
            m_dialog = std::make_unique<DatabaseSettings>(secondShell, nullptr);
            // What the first account chose is there; only the password is this account's to give.
            if (control("TxtHost")->text() != m_server.host || !control("TxtPassword")->placeholderText().isEmpty())
                return false;
            control("TxtPassword")->setText(password);
            control<QPushButton>("CmdSave")->click();
            return m_dialog->result() == QDialog::Accepted;
        };
        QVERIFY(CheckDatabases(second, m_test->prompts, openSettings));
        QVERIFY(m_test->prompts.shown().first().text.contains(QStringLiteral("ذخیره نشده است")));
        QVERIFY(second.usesServer());

        // The next start of each account needs nothing more.
        for (const Installation& account : {m_test->folder.installation(), second}) {
            Installation next = account;
            ApplyDatabaseChoice(next);
            QVERIFY(CheckDatabases(next, m_test->prompts, {}));
        }
        const store::ServerPasswordStore secondStore(second.accountFolder(), false);
        QCOMPARE(secondStore.password(m_server), std::optional<QString>(password));
        QVERIFY(secondStore.passwordFile() != accountPasswords().passwordFile());
        QDirIterator shared(m_test->folder.folder(), QDir::Files, QDirIterator::Subdirectories);
        while (shared.hasNext()) {
            const QString file = shared.next();
            QVERIFY2(!contents(file).contains(password.toUtf8()), qPrintable(file));
        }
    }

    // A path in a start-up message reads left to right on a line of its own, after the sentence.
    void startNamesAMissingFileOnALineOfItsOwn() {
        QVERIFY(QFile::remove(m_test->folder.path(QStringLiteral("DBZorv.mdb"))));
        QVERIFY(!CheckDatabases(m_test->folder.installation(), m_test->prompts));
        const QStringList lines = m_test->prompts.last()->text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral("برنامه بسته می‌شود.")));
        QCOMPARE(lines[1], QChar(0x2066) + m_test->folder.path(QStringLiteral("DBZorv.mdb")) + QChar(0x2069));
    }

    // A host the certificate does not name is refused, unless the window is told to check the CA
    // alone; it then says what that gives up, and the next start checks the same way.
    void hostTheCertificateDoesNotNameNeedsTheExplicitChoice() {
        migratedServer();
        m_server.host = QStringLiteral("127.0.0.2");
        typeServer(TestServer::shared().password());
        QVERIFY(!control<QLabel>("LblCaOnly")->isVisibleTo(m_dialog.get()));
        control<QPushButton>("CmdSave")->click();
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
        QVERIFY2(m_test->prompts.last()->text.contains(QStringLiteral("نام میزبان نادرست")),
                 qPrintable(m_test->prompts.last()->text));

        control<QCheckBox>("ChkCaOnly")->click();
        QVERIFY(control<QLabel>("LblCaOnly")->isVisibleTo(m_dialog.get()));
        QVERIFY(control<QLabel>("LblCaOnly")->text().contains(QStringLiteral("سنجیده نمی‌شود")));
        control<QPushButton>("CmdSave")->click();
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QVERIFY(!store::ServerSettings::load(m_test->shell.installation.serverSettingsFile()).checkHostName);
        Installation next = m_test->folder.installation();
        ApplyDatabaseChoice(next);
        QVERIFY(CheckDatabases(next, m_test->prompts, {}));
        m_dialog = std::make_unique<DatabaseSettings>(m_test->shell, nullptr);
        QVERIFY(control<QCheckBox>("ChkCaOnly")->isChecked());
    }

    // A password an earlier version kept in the shared data folder is taken by the account that can
    // read it into its own store at its next start; the old file is left as it was.
    void passwordOfAnEarlierVersionMovesToTheAccountsStore() {
        migratedServer();
        const Installation& folder = m_test->shell.installation;
        QVERIFY(m_server.save(folder.serverSettingsFile()));
        QVERIFY(store::savePassword(folder.serverPasswordFile(), m_server, TestServer::shared().password()));
        const QByteArray old = contents(folder.serverPasswordFile());
        Installation start = m_test->folder.installation();
        ApplyDatabaseChoice(start);
        QVERIFY(CheckDatabases(start, m_test->prompts, {}));
        QCOMPARE(accountPasswords().password(m_server), std::optional<QString>(TestServer::shared().password()));
        QCOMPARE(contents(folder.serverPasswordFile()), old);
    }
};

ZORV_TEST_MAIN(tst_DatabaseSettings)
#include "tst_DatabaseSettings.moc"
