#include "TestMain.h"
#include "TestServer.h"
#include "TestShell.h"
#include "shell/Startup.h"
#include "settings/DatabaseSettings.h"
#include "store/Database.h"
#include "store/RecordSet.h"

#include <QFile>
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
    std::unique_ptr<DatabaseSettings> m_dialog;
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
        QCOMPARE(QFile::permissions(folder.serverPasswordFile()) & ~(QFile::ReadUser | QFile::WriteUser |
                                                                     QFile::ReadOwner | QFile::WriteOwner),
                 QFileDevice::Permissions());

        Installation next(folder.folder());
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
        Installation local(folder.folder());
        ApplyDatabaseChoice(local);
        QCOMPARE(local.subjectDatabase(), local.localSubjectDatabase());
    }

    void startRefusesAServerWithoutTheSubjectTables() {
        Installation installation(m_test->shell.installation.folder());
        installation.useServer(TestServer::shared().address(m_server, m_test->folder.path(QStringLiteral("server.pgpass"))));
        QVERIFY(!CheckDatabases(installation, m_test->prompts));
        QVERIFY(m_test->prompts.last()->text.contains(QStringLiteral("برنامه بسته می‌شود")));
    }
};

ZORV_TEST_MAIN(tst_DatabaseSettings)
#include "tst_DatabaseSettings.moc"
