#pragma once

#include "store/ServerSettings.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A PostgreSQL server of the test's own: made in a temporary folder, listening on 127.0.0.1 (and
// 127.0.0.2, a loopback address its certificate does not name) on a free port, with a password for
// its one user. It speaks only TLS (SCRAM over TLS), with a server certificate signed by a CA the
// fixture makes; freshDatabase() names that CA, so every address it gives checks the certificate
// and the host name. Under root it runs as the unprivileged "nobody" (the server refuses to run as
// root). Stopped and removed when the test program ends.
class TestServer final {
public:
    // The server of this test program, started at the first call.
    static TestServer& shared();
    // Before the first shared(): commits reach the disk as on a clinic's server (benchmarks);
    // by default tests run without flushing, for speed.
    static void makeDurable() { s_durable = true; }
    ~TestServer();

    bool isRunning() const { return m_running; }
    const QString& error() const { return m_error; }

    // Settings of a new, empty database on the server.
    store::ServerSettings freshDatabase();
    const QString& password() const { return m_password; }
    // Writes the password file for settings and returns the address that uses it.
    QString address(const store::ServerSettings& settings, const QString& passwordFile) const;

    int port() const { return m_port; }
    // The CA certificate that signed the server's certificate (which names localhost and 127.0.0.1).
    QString certificateAuthority() const;
    // Makes a CA (ca.crt, ca.key) in folder and a server certificate it signs (server.crt,
    // server.key) for the given subject alternative names ("DNS:localhost", "IP:127.0.0.1").
    static bool makeCertificates(const QString& folder, const QStringList& names, QString* error = nullptr);

    // Stop and start again on the same port: what a seat sees when the server goes away.
    bool stop();
    bool start();

private:
    TestServer();
    bool run(const QStringList& command, QString* output = nullptr) const;

    static inline bool s_durable = false;
    QTemporaryDir m_dir;
    QString m_bin;
    QString m_password;
    QString m_runAs;
    int m_port = 0;
    int m_databases = 0;
    bool m_running = false;
    QString m_error;
};
