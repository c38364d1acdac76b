#pragma once

#include <QString>

namespace store {

// Where the subject database lives: this computer's file or a clinic's server. Kept in a small
// file of the program folder; the password is never in it (see savePassword).
struct ServerSettings {
    bool useServer = false;
    QString host;
    int port = 5432;
    QString database;
    QString user;
    // The clinic's CA certificate: the server's certificate must be signed by it. Kept beside the
    // settings file (rootCertificateName), where save() copies the one chosen.
    QString rootCertificate;
    // The server's certificate must also name the host typed here. Off only where the clinic has
    // said the host name cannot match (the certificate is then checked against the CA alone).
    bool checkHostName = true;

    static QString rootCertificateName() { return QStringLiteral("server-ca.crt"); }

    // The address a Database opens; the password is read by the client library from passwordFile.
    QString address(const QString& passwordFile) const;
    // The same with a password given here, for a trial before anything is saved; kept in memory only.
    QString addressWithPassword(const QString& passwordFile, const QString& password) const;
    // "host:port/database", the name messages give the server.
    QString displayName() const;
    bool isComplete() const { return !host.isEmpty() && port > 0 && !database.isEmpty() && !user.isEmpty(); }

    static ServerSettings load(const QString& file);
    // Writes the settings file and puts a copy of rootCertificate beside it (when it lies elsewhere).
    bool save(const QString& file) const;
};

// Writes the password for these settings to a file that only the user may read (mode 0600),
// in the client library's password-file form; an empty password removes the file.
bool savePassword(const QString& passwordFile, const ServerSettings& settings, const QString& password);
// The server's line of a password file (host:port:database:user:password, ':' and '\' escaped),
// without its line end.
QByteArray PasswordFileLine(const ServerSettings& settings, const QString& password);

// The Persian sentence for a connection to the server `name` that failed: what is wrong (no TLS, a
// certificate the clinic's CA did not sign, a certificate for another host, a refused password, no
// answer…), then the client library's own words on a line of their own, read left to right.
QString ConnectionRefusal(const QString& name, const QString& libraryText);

// Tries the connection and the tables: ok when the server answers, empty when its database does
// not hold the subject tables yet (one to migrate into), and a Persian sentence for the user.
struct ConnectionCheck {
    bool ok = false;
    bool empty = false;
    QString message;
};
ConnectionCheck CheckServer(const QString& address, const QString& name);

}  // namespace store
