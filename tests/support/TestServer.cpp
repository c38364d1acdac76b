/*
 * Builds a throwaway PostgreSQL cluster with the server's own command-line programs and hands out
 * empty databases on it. The constructor finds the programs, prepares the folder, runs initdb and
 * starts the server; a step that fails ends it early with m_running still false. initdb and pg_ctl
 * go through run(), which switches to the user in m_runAs, so that must be set before the first
 * call. stop() and start() work on the same data folder and m_port.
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
// Goes through the folders in descending text order, so 17 is tried before 16, and passes over one
// that lacks either program. Empty when none has both.
QString serverBinaries() {
    for (const QString& version : QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl"))) return bin;
    }
    return {};
}

// Listening on port 0 lets the system pick. The probe closes on return, so another process can
// still take the port before the server binds it.
int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
}  // namespace

TestServer& TestServer::shared() {
    static TestServer server;
    return server;
}

bool TestServer::run(const QStringList& command, QString* output) const {
    QProcess process;
    QStringList arguments = command;
    QString program = arguments.takeFirst();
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
        if (!nobody || ::chown(QFile::encodeName(m_dir.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the server folder to the user nobody");
            return;
        }
        m_runAs = QStringLiteral("nobody");
    }
    // The suffix puts a colon and a backslash into the password, the two characters that a
    // PostgreSQL password file has to escape.
    m_password = QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral("-p:w\\x");
    QFile passwordFile(m_dir.filePath(QStringLiteral("initial-password")));
    if (!passwordFile.open(QIODevice::WriteOnly) || passwordFile.write(m_password.toUtf8() + '\n') < 0) return;
    passwordFile.close();
    // Root created the file, but initdb reads it as nobody.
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
    QFile::remove(passwordFile.fileName());
    // Each round probes a new port, in case the last one was taken in the meantime.
    for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
        m_port = freePort();
        m_running = m_port > 0 && start();
    }
}

bool TestServer::start() {
    QString output;
    // The Unix socket goes into the temporary folder with -k, where the server's user can write
    // whatever the system's default folder is.
    const QString options =
        QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c max_connections=60 %3")
            .arg(m_port)
            .arg(m_dir.path(), s_durable ? QString()
                                         : QStringLiteral("-c fsync=off -c synchronous_commit=off -c full_page_writes=off"));
    // With -w pg_ctl waits until the server accepts connections, so a caller can connect as soon
    // as this returns true.
    m_running = run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                     QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("-o"), options,
                     QStringLiteral("-w"), QStringLiteral("start")},
                    &output);
    if (!m_running) m_error = QStringLiteral("the server did not start: ") + output;
    return m_running;
}

bool TestServer::stop() {
    if (!m_running) return true;
    // Fast mode disconnects open clients instead of waiting for them. If pg_ctl fails, m_running
    // stays true.
    m_running = !run({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                      QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    return !m_running;
}

// The body runs before the members are destroyed, so the server is down before m_dir removes its
// files.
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
    settings.database = QStringLiteral("postgres");
    const QString adminPassword = m_dir.filePath(QStringLiteral("admin.pgpass"));
    store::Database admin;
    if (!m_running || !admin.open(address(settings, adminPassword))) {
        m_error = admin.lastError();
        return {};
    }
    // The counter makes each name new within the process, as in zorv_4711_1 and then zorv_4711_2.
    // The name needs no quoting, being lower-case letters, digits and underscores.
    settings.database = QStringLiteral("zorv_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_databases);
    if (!admin.exec(QStringLiteral("CREATE DATABASE %1").arg(settings.database))) {
        m_error = admin.lastError();
        return {};
    }
    return settings;
}
