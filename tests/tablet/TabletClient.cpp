/*
 * Builds raw HTTP/1.1 requests as bytes and plays them over a local socket, so that a test decides
 * what is sent and can look at the reply. Signal handlers collect the received bytes in a buffer
 * and quit a local event loop when the reply is complete, the connection fails or the timer fires;
 * the reply is put together from the buffer after that. The single and the joint exchange share
 * this scheme, and both judge completeness by Content-Length, read through HttpReply::header.
 */
#include "tests/tablet/TabletClient.h"

#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <memory>
#include <vector>

// Splits the head at line feeds; the carriage return left at the end of a line goes with
// trimmed(). A status line such as "HTTP/1.1 200 OK" has no colon and is passed over. Names
// compare without regard to case, the first match wins, and a missing header gives an empty array.
QByteArray HttpReply::header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

HttpReply Exchange(quint16 port, const QList<QSslCertificate>& roots, const QByteArray& request, bool tls,
                   int timeoutMs) {
    HttpReply reply;
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(roots);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(configuration);
    QByteArray received;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Errors are only recorded: nothing calls ignoreSslErrors(), so an untrusted certificate still
    // fails the handshake and the status stays -1.
    QObject::connect(&socket, &QSslSocket::sslErrors, [&](const QList<QSslError>& errors) { reply.sslErrors = errors; });
    QObject::connect(&socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    const auto send = [&] { socket.write(request); };
    QObject::connect(&socket, &QSslSocket::encrypted, send);
    QObject::connect(&socket, &QAbstractSocket::connected, [&] {
        if (!tls) send();
    });
    // A whole reply: its head and as many bytes of body as it announced.
    QObject::connect(&socket, &QIODevice::readyRead, [&] {
        received += socket.readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0) return;
        reply.head = received.left(end);
        // A reply without Content-Length counts as length 0 and is complete once its head has
        // arrived. After a head of 100 bytes the body starts at 104, so a length of 20 needs 124
        // bytes received.
        const qsizetype length = reply.header("Content-Length").toLongLong();
        if (received.size() - end - 4 >= length) loop.quit();
    });
    timeout.start(timeoutMs);
    if (tls)
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    else
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    // Takes what was still buffered when a disconnect or the timeout ended the loop.
    received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (received.startsWith("HTTP/1.1 ") && end > 0) {
        reply.head = received.left(end);
        reply.body = received.mid(end + 4);
        // In "HTTP/1.1 404 Not Found" the code stands at offset 9, after eight characters of
        // version and a space.
        reply.status = received.mid(9, 3).toInt();
    }
    socket.abort();
    return reply;
}

QByteArray PostRequest(quint16 port, const QByteArray& path, const QByteArray& body, const QByteArray& contentType) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

QByteArray GetRequest(quint16 port, const QByteArray& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
}

QList<HttpReply> ExchangeTogether(quint16 port, const QList<QSslCertificate>& roots, const QList<QByteArray>& requests,
                                  int timeoutMs) {
    struct Connection {
        QSslSocket socket;
        QByteArray received;
        bool done = false;
    };
    std::vector<std::unique_ptr<Connection>> connections;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(roots);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    int encrypted = 0, done = 0;
    const int count = int(requests.size());
    for (int i = 0; i < count; ++i) {
        connections.push_back(std::make_unique<Connection>());
        // The handler for arriving bytes keeps this raw pointer; it stays valid while the vector
        // grows, because only the unique_ptrs move and not the connections they own.
        Connection* c = connections.back().get();
        c->socket.setSslConfiguration(configuration);
        QObject::connect(&c->socket, &QSslSocket::encrypted, [&] {
            // Every request leaves only once every connection is ready, so that they arrive together.
            if (++encrypted == count)
                for (int k = 0; k < count; ++k) connections[size_t(k)]->socket.write(requests[k]);
        });
        // An error on one socket ends the wait for all; replies already complete by then are still
        // returned.
        QObject::connect(&c->socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(&c->socket, &QIODevice::readyRead, [&, c] {
            c->received += c->socket.readAll();
            const qsizetype end = c->received.indexOf("\r\n\r\n");
            if (end < 0 || c->done) return;
            HttpReply head;
            head.head = c->received.left(end);
            if (c->received.size() - end - 4 < head.header("Content-Length").toLongLong()) return;
            c->done = true;
            if (++done == count) loop.quit();
        });
        c->socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }
    timeout.start(timeoutMs);
    loop.exec();
    QList<HttpReply> replies;
    for (const auto& c : connections) {
        HttpReply reply;
        const qsizetype end = c->received.indexOf("\r\n\r\n");
        // A connection without a complete reply keeps status -1 and its place in the list, so
        // replies line up with requests.
        if (c->done && c->received.startsWith("HTTP/1.1 ")) {
            reply.head = c->received.left(end);
            reply.body = c->received.mid(end + 4);
            reply.status = c->received.mid(9, 3).toInt();
        }
        c->socket.abort();
        replies << reply;
    }
    return replies;
}
