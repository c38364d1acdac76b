#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// A small HTTP server on 127.0.0.1 for tests: it answers each request with exactly the bytes it
// is told to (status line and headers as written), and can cut a body, hold it, drip it slowly, or
// never answer.
class TestHttpServer final : public QObject {
    Q_OBJECT

public:
    struct Reply {
        QByteArray head;  // status line and header lines, each ending in CR LF (blank line added)
        QByteArray body;
        qint64 sendBytes = -1;  // bytes of the body that are sent; -1: all of it
        bool answer = true;     // false: read the request and send nothing
        bool close = true;      // close the connection once the bytes are out (or at once, unanswered)
        int dripMs = 0;         // > 0: after the head, send the body dripBytes at a time, one lot per dripMs
        int dripBytes = 1;
    };
    using Handler = std::function<Reply(const QByteArray& path)>;

    explicit TestHttpServer(Handler handler, QObject* parent = nullptr);

    QString url(const QString& path) const;
    // The request heads received so far, in order.
    const QList<QByteArray>& requests() const { return m_requests; }
    quint16 port() const { return m_server.serverPort(); }

    // A reply with a status line, Content-Length and the body, closing the connection.
    static Reply ok(const QByteArray& body, const QByteArray& status = "200 OK",
                    const QByteArray& extraHeaders = {});
    static Reply status(const QByteArray& statusLine, const QByteArray& extraHeaders = {});

private:
    void serve(QTcpSocket* socket);
    static void drip(QTcpSocket* socket, const Reply& reply);

    Handler m_handler;
    QTcpServer m_server;
    QList<QByteArray> m_requests;
};

Q_DECLARE_METATYPE(TestHttpServer::Reply)
