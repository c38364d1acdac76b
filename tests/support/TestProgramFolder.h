#pragma once

#include "shell/Installation.h"

#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

// A fresh program folder per test: the databases, skins, fonts and translations the build made,
// copied into a temporary folder that is removed afterwards.
// With onServer, the subject database is a fresh database on the test's own server, filled by
// migrating the shipped file, and the folder is set to use it.
class TestProgramFolder final {
public:
    explicit TestProgramFolder(bool onServer = false);
    bool isValid() const { return m_valid; }
    const QString& error() const { return m_error; }
    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    Installation installation() const;
    bool onServer() const { return !m_server.isEmpty(); }
    // The subject database the windows open: the file, or the server's address.
    QString subjectDatabase() const { return onServer() ? m_server : path(QStringLiteral("DBZorv.mdb")); }
    QString settingsDatabase() const { return path(QStringLiteral("Theme.adz")); }
    // The OS account's own folder (server password) the installation is given: a temporary one,
    // never the real account's, and no keyring.
    QString accountFolder() const { return m_account.path(); }

    // The folder the build laid out (build/program).
    static QString builtProgramFolder();

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_account;
    bool m_valid = false;
    QString m_server;
    QString m_error;
};

// Reads a database file back through a connection of its own (not the windows' record sets).
QVariant queryValue(const QString& databasePath, const QString& sql, const QVariantList& arguments = {});
QVariantList queryColumn(const QString& databasePath, const QString& sql, const QVariantList& arguments = {});
bool execSql(const QString& databasePath, const QString& sql, const QVariantList& arguments = {});

// A trigger named "refuse" that fails every event ("INSERT", "UPDATE", "DELETE") on table with
// message, on the file or on a server; dropRefusal removes it again.
bool addRefusal(const QString& databasePath, const QString& table, const QString& event, const QString& message);
bool dropRefusal(const QString& databasePath, const QString& table);
