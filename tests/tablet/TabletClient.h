#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslError>

// One HTTP exchange with the tablet server, over TLS that trusts only the given root (or in the
// clear, to show the server refuses it), while the event loop runs so the server in the same
// thread answers.
struct HttpReply {
    int status = -1;  // -1: no reply (the connection was refused, closed or the handshake failed)
    QByteArray head;
    QByteArray body;
    QList<QSslError> sslErrors;
    QByteArray header(const QByteArray& name) const;
};

HttpReply Exchange(quint16 port, const QList<QSslCertificate>& roots, const QByteArray& request, bool tls = true,
                   int timeoutMs = 10000);

// Several exchanges whose requests are written at the same moment, once every connection is
// encrypted: several tablets tapping together. The replies in the order of the requests.
QList<HttpReply> ExchangeTogether(quint16 port, const QList<QSslCertificate>& roots, const QList<QByteArray>& requests,
                                  int timeoutMs = 10000);

// A POST of body to path as the page sends it.
QByteArray PostRequest(quint16 port, const QByteArray& path, const QByteArray& body,
                       const QByteArray& contentType = "application/json");
QByteArray GetRequest(quint16 port, const QByteArray& path);
