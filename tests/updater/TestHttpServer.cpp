/*
 * A small HTTP server on the local machine that answers as a test's handler decides. For each
 * complete request head, serve() records it, passes the path to the handler and plays back the
 * Reply, which can also stay silent, cut the body short or send it in pieces through drip(). It
 * works on signals, so the thread that owns it must run an event loop.
 */
#include "TestHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

TestHttpServer::TestHttpServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {
    // Port 0 lets the system choose a free port; url() reports the one it got.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString TestHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

TestHttpServer::Reply TestHttpServer::ok(const QByteArray& body, const QByteArray& status,
                                         const QByteArray& extraHeaders) {
    Reply reply;
    // Ends after the last header, without the blank line, which serve() adds. Extra headers must
    // therefore end in a line break themselves.
    reply.head = "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n" + extraHeaders;
    reply.body = body;
    return reply;
}

TestHttpServer::Reply TestHttpServer::status(const QByteArray& statusLine, const QByteArray& extraHeaders) {
    Reply reply;
    reply.head = statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n" + extraHeaders;
    return reply;
}

void TestHttpServer::serve(QTcpSocket* socket) {
    // A head may arrive in several reads; the part so far waits in a property of the socket until
    // the blank line is there.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const int end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("request", request);
        return;
    }
    socket->setProperty("request", QByteArray());
    const QByteArray head = request.left(end);
    m_requests.append(head);
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    const Reply reply = m_handler(words.value(1));
    if (!reply.answer) {
        if (reply.close) socket->disconnectFromHost();
        return;
    }

    socket->write(reply.head + "\r\n");
    if (reply.dripMs > 0) return drip(socket, reply);
    // With sendBytes set, the body stops early although ok() has announced its full length.
    socket->write(reply.sendBytes < 0 ? reply.body : reply.body.left(reply.sendBytes));
    if (reply.close) socket->disconnectFromHost();
}

void TestHttpServer::drip(QTcpSocket* socket, const Reply& reply) {
    const QByteArray body = reply.sendBytes < 0 ? reply.body : reply.body.left(reply.sendBytes);
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    // The timer belongs to the socket and dies with it. The count is shared because the lambda's
    // own copies are const. A body of 10 bytes with dripBytes 4 goes out as 4, 4 and 2.
    QObject::connect(timer, &QTimer::timeout, socket, [=] {
        socket->write(body.mid(*sent, reply.dripBytes));
        *sent += reply.dripBytes;
        if (*sent < body.size()) return;
        timer->stop();
        if (reply.close) socket->disconnectFromHost();
    });
    timer->start(reply.dripMs);
}
