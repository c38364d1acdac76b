#pragma once

#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace tablet {

// The certificate and key the tablet page is served with. The clinic's own (issued by its CA, as
// for the clinic's server) when it has put one in the data folder; otherwise one the program
// issues with a small CA of its own, made once and kept in the data folder, whose root the clinic
// installs on each tablet.
struct ServerIdentity {
    QSslCertificate certificate;
    QList<QSslCertificate> chain;  // the certificate, then the CA that issued it
    QSslKey key;
    bool clinics = false;          // the clinic's certificate, not the program's own
    QString caFile;                // the root a tablet must trust (the program's own CA)
    QString error;                 // why there is none
    bool isValid() const { return !certificate.isNull() && !key.isNull(); }
};

// File names in the data folder.
inline QString ClinicCertificateName() { return QStringLiteral("tablet.crt"); }
inline QString ClinicKeyName() { return QStringLiteral("tablet.key"); }
inline QString OwnCaCertificateName() { return QStringLiteral("tablet-ca.crt"); }
inline QString OwnCaKeyName() { return QStringLiteral("tablet-ca.key"); }
inline QString OwnServerCertificateName() { return QStringLiteral("tablet-server.crt"); }
inline QString OwnServerKeyName() { return QStringLiteral("tablet-server.key"); }

// The clinic's certificate when tablet.crt and tablet.key are in folder (the key must belong to
// the certificate); else the program's own, making the CA when it is missing and issuing a new
// server certificate when the one kept does not name every address (the computer's address on
// the clinic's network may have changed) or is near its end. A CA that is there but cannot be
// read is never replaced (the tablets trust it): that is an error. Key files are written for the
// owner alone (0600), or for the owner and the group in a folder a group shares (set-group-ID,
// 0640).
ServerIdentity LoadServerIdentity(const QString& folder, const QList<QHostAddress>& addresses);

}  // namespace tablet
