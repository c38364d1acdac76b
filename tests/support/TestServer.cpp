/*
 * Sets up a private PostgreSQL server in a temporary folder and hands out empty databases on it.
 * The constructor does the whole setup in order: find the programs, choose the user, run initdb,
 * make the certificates, write the configuration, then start on a free port. An early return
 * leaves m_running false, which freshDatabase() checks before it connects. Server commands go
 * through run(), which switches user when m_runAs is set, so files made directly by this process
 * must be handed to that user. stop() and start() reuse m_port and the data folder, so databases
 * survive a restart.
 */
#include "TestServer.h"

#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>

#include <pwd.h>
#include <unistd.h>

namespace {
QString serverBinaries() {
    // Names are tried in descending order, so with folders 15 and 16 the programs of 16 are
    // preferred. A folder lacking initdb or pg_ctl is passed over, as both are needed.
    for (const QString& version : QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl"))) return bin;
    }
    return {};
}

// Listening on port 0 makes the system pick an unused port. The probe closes on return so that the
// server can bind it; 0 means that no port was found.
int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
}  // namespace

bool TestServer::makeCertificates(const QString& folder, const QStringList& names, QString* error) {
    // Runs in folder, so the bare file names in the commands below land there. A program that
    // cannot start, takes over 60 seconds, crashes or exits non-zero counts as failure.
    const auto openssl = [&](const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral("openssl"), arguments);
        const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                        process.exitCode() == 0;
        if (!ok && error) *error = QStringLiteral("openssl %1: %2").arg(arguments.join(QLatin1Char(' ')),
                                                                     QString::fromLocal8Bit(process.readAll()));
        return ok;
    };
    // Holds one line, such as subjectAltName=DNS:localhost,IP:127.0.0.1. The signing step reads it
    // through -extfile, which is how the names get into the certificate. It must be closed before
    // that, so that the buffered text is on disk.
    QFile extensions(QDir(folder).filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=" + names.join(QLatin1Char(',')).toLatin1() + "\n") < 0)
        return false;
    extensions.close();
    // -nodes leaves the keys without a passphrase, so the server can load its key with nobody
    // there to type one.
    const QStringList key{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The steps depend on each other: a self-signed CA, then the server's key and signing request,
    // then the request signed with the CA's key. The first failure stops the chain.
    return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                               QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("3650"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Zorv test CA")}) &&
           openssl(QStringList{QStringLiteral("req")} + key +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                               QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=Zorv test server")}) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                    QStringLiteral("-CA"), QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.crt"),
                    QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
}

QString TestServer::certificateAuthority() const { return m_dir.filePath(QStringLiteral("tls/ca.crt")); }

TestServer& TestServer::shared() {
    static TestServer server;
    return server;
}

bool TestServer::run(const QStringList& command, QString* output) const {
    QProcess process;
    QStringList arguments = command;
    QString program = arguments.takeFirst();
    // With m_runAs set to nobody, "pg_ctl start" becomes "runuser -u nobody -- pg_ctl start".
    if (!m_runAs.isEmpty()) {
        arguments = QStringList{QStringLiteral("-u"), m_runAs, QStringLiteral("--"), program} + arguments;
        program = QStringLiteral("runuser");
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_dir.path());
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TestServer::TestServer() {
    m_bin = serverBinaries();
    if (m_bin.isEmpty() || !m_dir.isValid()) {
        m_error = QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql (tools/setup.sh installs them)");
        return;
    }
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        // A QTemporaryDir is open to its owner alone, so without this change nobody could not
        // enter the folder.
        if (!nobody || ::chown(QFile::encodeName(m_dir.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the server folder to the user nobody");
            return;
        }
        m_runAs = QStringLiteral("nobody");
    }
    // The suffix adds a colon and a backslash, the two characters that need escaping in a
    // PostgreSQL password file, so connections here exercise that escaping as well.
    m_password = QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral("-p:w\\x");
    QFile passwordFile(m_dir.filePath(QStringLiteral("initial-password")));
    if (!passwordFile.open(QIODevice::WriteOnly) || passwordFile.write(m_password.toUtf8() + '\n') < 0) return;
    passwordFile.close();
    if (!m_runAs.isEmpty()) {
        const passwd* nobody = ::getpwnam("nobody");
        if (::chown(QFile::encodeName(passwordFile.fileName()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) return;
    }
    QString output;
    if (!run({m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
              QStringLiteral("-U"), QStringLiteral("zorv"), QStringLiteral("--auth=scram-sha-256"),
              QStringLiteral("--pwfile=") + passwordFile.fileName(), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--no-locale"), QStringLiteral("--no-sync")},
             &output)) {
        m_error = QStringLiteral("initdb failed: ") + output;
        return;
    }
    // initdb has stored the password by now, so the plain copy is no longer needed.
    QFile::remove(passwordFile.fileName());
    // TLS only: the server's key is the server user's alone, and no rule admits a connection
    // without TLS.
    const QString tls = m_dir.filePath(QStringLiteral("tls"));
    if (!QDir().mkpath(tls) ||
        !makeCertificates(tls, {QStringLiteral("DNS:localhost"), QStringLiteral("IP:127.0.0.1")}, &m_error))
        return;
    const QString key = tls + QStringLiteral("/server.key");
    // PostgreSQL refuses a key owned by its own user if group or others have access to it.
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
    if (!m_runAs.isEmpty()) {
        const passwd* nobody = ::getpwnam("nobody");
        if (::chown(QFile::encodeName(key).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the server key to the user nobody");
            return;
        }
    }
    QFile config(m_dir.filePath(QStringLiteral("data/postgresql.conf")));
    QFile rules(m_dir.filePath(QStringLiteral("data/pg_hba.conf")));
    // This has to follow initdb, which creates both files. The settings are appended because the
    // last value of a setting wins, while the rules replace those initdb wrote, since the first
    // matching rule decides.
    if (!config.open(QIODevice::Append) ||
        config.write(QStringLiteral("\nssl = on\nssl_cert_file = '%1/server.crt'\nssl_key_file = '%1/server.key'\n"
                                    "listen_addresses = '127.0.0.1,127.0.0.2'\n")
                         .arg(tls)
                         .toUtf8()) < 0 ||
        !rules.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        rules.write("local all all scram-sha-256\nhostssl all all 127.0.0.0/8 scram-sha-256\n") < 0) {
        m_error = QStringLiteral("cannot write the server's configuration");
        return;
    }
    config.close();
    rules.close();
    // Another process may take the port between the probe and the start, so each attempt asks for
    // a new one.
    for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
        m_port = freePort();
        m_running = m_port > 0 && start();
    }
}

bool TestServer::start() {
    QString output;
    // -k puts the Unix socket in the temporary folder instead of the system's own place. The
    // switches for speed give up crash recovery, which a throwaway database does not need.
    const QString options =
        QStringLiteral("-p %1 -k %2 -c max_connections=60 %3")
            .arg(m_port)
            .arg(m_dir.path(), s_durable ? QString()
                                         : QStringLiteral("-c fsync=off -c synchronous_commit=off -c full_page_writes=off"));
    // -w waits until the server is ready, so a caller may connect as soon as this returns true.
    m_running = run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                     QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-o"), options,
                     QStringLiteral("-w"), QStringLiteral("start")},
                    &output);
    if (!m_running) m_error = QStringLiteral("the server did not start: ") + output;
    return m_running;
}

bool TestServer::stop() {
    if (!m_running) return true;
    // The fast mode disconnects clients and rolls back their open transactions instead of waiting
    // for them. If the command fails, m_running stays true.
    m_running = !run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                      QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    return !m_running;
}

// Runs before the members are destroyed, so the server has been told to stop before m_dir removes
// its files.
TestServer::~TestServer() { stop(); }

QString TestServer::address(const store::ServerSettings& settings, const QString& passwordFile) const {
    store::savePassword(passwordFile, settings, m_password);
    return settings.address(passwordFile);
}

store::ServerSettings TestServer::freshDatabase() {
    store::ServerSettings settings;
    settings.useServer = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = m_port;
    settings.user = QStringLiteral("zorv");
    // CREATE DATABASE needs a connection to a database that already exists, and initdb makes this
    // one.
    settings.database = QStringLiteral("postgres");
    settings.rootCertificate = certificateAuthority();
    const QString adminPassword = m_dir.filePath(QStringLiteral("admin.pgpass"));
    store::Database admin;
    if (!m_running || !admin.open(address(settings, adminPassword))) {
        m_error = admin.lastError();
        return {};
    }
    // Process 4321 gets zorv_4321_1, then zorv_4321_2. The counter also moves on when creation
    // fails, so a name is not tried twice.
    settings.database = QStringLiteral("zorv_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_databases);
    if (!admin.exec(QStringLiteral("CREATE DATABASE %1").arg(settings.database))) {
        m_error = admin.lastError();
        return {};
    }
    return settings;
}
