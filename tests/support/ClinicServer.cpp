/*
 * Builds a clinic database by running the set-up script through psql, then logs in as superuser to
 * give the application role a password, and returns the settings for both logins. A fresh database
 * from the shared server supplies the connection and the base for all names. The settings are
 * filled in last, so a failure at any step returns only an error text.
 */
#include "ClinicServer.h"

#include <QProcess>
#include <QTemporaryDir>

#include "TestServer.h"
#include "store/Database.h"

ClinicDatabase SetUpClinicDatabase() {
    ClinicDatabase clinic;
    TestServer& server = TestServer::shared();
    store::ServerSettings admin = server.freshDatabase();
    if (!admin.isComplete()) {
        clinic.error = server.error();
        return clinic;
    }
    // Role names are the cluster's, so each database has roles of its own.
    const QString name = admin.database + QStringLiteral("_clinic");
    // For a database d the names are d_clinic, d_app and d_owner.
    const QString appRole = admin.database + QStringLiteral("_app");
    // Static, so the password files stay until the program ends.
    static QTemporaryDir passwords;
    const QString adminAddress =
        server.address(admin, passwords.filePath(admin.database + QStringLiteral(".admin")));

    QProcess psql;
    // Merged so that the error text below includes what psql wrote to standard error.
    psql.setProcessChannelMode(QProcess::MergedChannels);
    // The script connects again to the database it makes; a password file names one database.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), server.password());
    psql.setProcessEnvironment(environment);
    psql.start(
        QStringLiteral("psql"),
        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
         QStringLiteral("zorv_database=") + name, QStringLiteral("-v"),
         QStringLiteral("zorv_owner=") + admin.database + QStringLiteral("_owner"), QStringLiteral("-v"),
         QStringLiteral("zorv_app=") + appRole, QStringLiteral("-v"), QStringLiteral("zorv_ask_password=off"),
         QStringLiteral("-f"), QStringLiteral(ZORV_SERVER_SETUP_SQL), QStringLiteral("-d"), adminAddress});
    // Nothing can then wait for standard input.
    psql.closeWriteChannel();
    if (!psql.waitForFinished(60000) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0) {
        clinic.error = QStringLiteral("the set-up file failed: ") + QString::fromLocal8Bit(psql.readAll());
        return clinic;
    }
    store::Database superuser;
    QString password = server.password();
    // Doubles each quote, so a'b becomes a''b inside the SQL literal; ALTER ROLE takes no bound
    // values.
    password.replace(QLatin1Char('\''), QLatin1String("''"));
    if (!superuser.open(adminAddress) ||
        !superuser.exec(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(appRole, password))) {
        clinic.error = superuser.lastError();
        return clinic;
    }
    // Host and password carry over from the superuser's settings, which works because the role was
    // just given that same password.
    clinic.app = admin;
    clinic.app.database = name;
    clinic.app.user = appRole;
    clinic.owner = admin;
    clinic.owner.database = name;
    return clinic;
}
