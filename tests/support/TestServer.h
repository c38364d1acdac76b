#pragma once

#include "store/ServerSettings.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A PostgreSQL server of the test's own: made in a temporary folder, listening on 127.0.0.1 on a
// free port, with a password for its one user. Under root it runs as the unprivileged "nobody"
// (the server refuses to run as root). Stopped and removed when the test program ends.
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
