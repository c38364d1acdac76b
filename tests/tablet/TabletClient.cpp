#include "tests/tablet/TabletClient.h"

#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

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
        const qsizetype length = reply.header("Content-Length").toLongLong();
        if (received.size() - end - 4 >= length) loop.quit();
    });
    timeout.start(timeoutMs);
    if (tls)
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    else
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    received += socket.readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (received.startsWith("HTTP/1.1 ") && end > 0) {
        reply.head = received.left(end);
        reply.body = received.mid(end + 4);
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
