#pragma once

#include "tablet/TabletIdentity.h"
#include "tablet/TabletSession.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerResponder>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QJsonObject;
class QSslServer;

namespace tablet {

// One commit for the answers of several tablets that tap at the same moment: each waits for a
// single durable commit rather than for the commits of the others before its own. The stores of
// the sessions write through it (one connection); without it each answer commits on its own.
class AnswerGroup {
public:
    virtual ~AnswerGroup() = default;
    virtual bool begin() = 0;
    virtual bool commit() = 0;
    virtual void rollback() = 0;
};

// The web server of the tablet page: TLS only, listening while at least one session is open. It
// serves the page, its font and three calls (enter the code, read where the subject is, store an
// answer); every other request is refused with 400 or 404 and changes nothing.
class TabletServer final : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Limits {
        int requestBytes = 16 * 1024;  // a request's head and body, read before it is answered
        int bodyBytes = 1024;          // the body of a call
        int connections = 64;          // open connections at once
        int connectionIdleMs = 30000;  // a connection that sends nothing is closed
        int handshakeMs = 10000;
        int wrongCodes = 5;                 // wrong codes that lock the open sessions
        qint64 sessionIdleMs = 30 * 60000;  // a session without an answer ends
    };

    explicit TabletServer(QObject* parent = nullptr);
    ~TabletServer() override;
    TabletServer(const TabletServer&) = delete;
    TabletServer& operator=(const TabletServer&) = delete;

    void setIdentity(const ServerIdentity& identity) { m_identity = identity; }
    // Where the server listens once a session opens: the port of the settings on every address of
    // the computer, or as given (a test's loopback address and port 0 for any free one).
    void setEndpoint(const QHostAddress& address, quint16 port);
    void setLimits(const Limits& limits) { m_limits = limits; }
    // The group the sessions' stores commit through (not owned; may be null).
    void setAnswerGroup(AnswerGroup* group) { m_group = group; }
    // The page's font files, served under their names.
    void setFont(const QString& name, const QByteArray& contents);

    // A new session with a fresh code for the subject's answers; starts listening with the first
    // (and stops once no session takes answers any more).
    // Null, with error, when the server could not listen.
    TabletSession* openSession(std::unique_ptr<AnswerStore> store, const QStringList& items, QString* error);
    // Ends the session (the examiner's end) and removes it; stops listening with the last.
    void closeSession(TabletSession* session);
    QList<TabletSession*> sessions() const;
    // Some open session still takes answers.
    bool takesAnswers() const;
    bool isListening() const;
    quint16 port() const;

signals:
    // A request was refused (its status), for the window's log and the tests.
    void refused(int status);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Reply {
        Reply(int status = 200, QByteArray body = {}, QByteArray type = "application/json")
            : status(status), body(std::move(body)), type(std::move(type)) {}
        int status;
        QByteArray body;
        QByteArray type;
        // An answer that passed every check, stored (and replied to) with the others that came in
        // at the same moment.
        QPointer<TabletSession> session;
        int item = 0;
        int answer = 0;
    };
    struct PendingAnswer {
        QPointer<TabletSession> session;
        int item = 0;
        int answer = 0;
        QPointer<QTcpSocket> socket;
        QHttpServerResponder responder;
    };
    Reply route(const QHttpServerRequest& request);
    Reply enterCode(const QJsonObject& call);
    Reply readState(const QJsonObject& call);
    Reply storeAnswer(const QJsonObject& call);
    Reply stateOf(TabletSession* session, const QByteArray& token = {}, bool withItems = true);
    TabletSession* sessionOfToken(const QJsonObject& call, Reply* refusal);
    void send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply);
    void send(QHttpServerResponder& responder, const Reply& reply);
    void storePendingAnswers();
    bool listenNow(QString* error);
    void stopListening();
    void stopWhenNothingIsOpen();
    void checkIdleSessions();

    ServerIdentity m_identity;
    QHostAddress m_address = QHostAddress::Any;
    quint16 m_port = 0;
    Limits m_limits;
    QPointer<QSslServer> m_listener;
    QList<TabletSession*> m_sessions;
    QHash<QString, QByteArray> m_fonts;
    QByteArray m_page;
    QByteArray m_policy;  // Content-Security-Policy, with the page's own script and style
    QTimer m_idleCheck;
    AnswerGroup* m_group = nullptr;
    std::vector<PendingAnswer> m_pending;
    QTimer m_storePending;
};

}  // namespace tablet
