#include "tablet/TabletServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <unistd.h>

#include <algorithm>

namespace tablet {

namespace {

// What a connection has sent since its last whole request, and how long it has been silent.
class ConnectionGuard final : public QObject {
public:
    ConnectionGuard(QTcpSocket* socket, int requestBytes, int idleMs) : QObject(socket), m_limit(requestBytes) {
        setObjectName(QStringLiteral("ConnectionGuard"));
        m_idle.setSingleShot(true);
        m_idle.setInterval(idleMs);
        connect(&m_idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        // Connected before the HTTP server's own reader, so an oversized request is cut off before
        // it is parsed any further.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_idle.start();
            m_received += socket->bytesAvailable();
            if (m_received > m_limit) socket->abort();
        });
        m_idle.start();
    }
    void requestDone() { m_received = 0; }

private:
    qint64 m_received = 0;
    qint64 m_limit;
    QTimer m_idle;
};

// TLS only, a bounded number of connections, each with its guard.
class GuardedServer final : public QSslServer {
public:
    GuardedServer(const TabletServer::Limits& limits, QObject* parent) : QSslServer(parent), m_limits(limits) {
        setHandshakeTimeout(limits.handshakeMs);
        connect(this, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket* socket) {
            ++m_open;
            connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        });
    }
    QTcpSocket* nextPendingConnection() override {
        QTcpSocket* socket = QSslServer::nextPendingConnection();
        if (socket) new ConnectionGuard(socket, m_limits.requestBytes, m_limits.connectionIdleMs);
        return socket;
    }

protected:
    void incomingConnection(qintptr handle) override {
        if (m_open >= m_limits.connections) {
            ::close(int(handle));
            return;
        }
        QSslServer::incomingConnection(handle);
    }

private:
    TabletServer::Limits m_limits;
    int m_open = 0;
};

QByteArray between(const QByteArray& text, const QByteArray& open, const QByteArray& close) {
    const qsizetype start = text.indexOf(open);
    if (start < 0) return {};
    const qsizetype from = start + open.size();
    const qsizetype end = text.indexOf(close, from);
    return end < 0 ? QByteArray() : text.mid(from, end - from);
}

QByteArray hashSource(const QByteArray& text) {
    return "'sha256-" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64() + "'";
}

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray failure(const char* why) { return json({{QStringLiteral("error"), QLatin1String(why)}}); }

// An integer the call gives under key, or -1.
int integerOf(const QJsonObject& call, const QString& key) {
    const QJsonValue value = call.value(key);
    if (!value.isDouble()) return -1;
    const double number = value.toDouble();
    if (number != double(int(number)) || number < 0 || number > 1000) return -1;
    return int(number);
}

bool hasExactly(const QJsonObject& call, std::initializer_list<const char*> keys) {
    if (call.size() != int(keys.size())) return false;
    for (const char* key : keys)
        if (!call.contains(QLatin1String(key))) return false;
    return true;
}

}  // namespace

TabletServer::TabletServer(QObject* parent) : QAbstractHttpServer(parent) {
    m_idleCheck.setInterval(15000);
    connect(&m_idleCheck, &QTimer::timeout, this, &TabletServer::checkIdleSessions);
    // Answers are stored once the requests that came in together have all been read.
    m_storePending.setSingleShot(true);
    m_storePending.setInterval(0);
    connect(&m_storePending, &QTimer::timeout, this, &TabletServer::storePendingAnswers);
}

TabletServer::~TabletServer() {
    for (TabletSession* session : std::as_const(m_sessions)) session->end(TabletSession::State::Ended);
}

void TabletServer::setEndpoint(const QHostAddress& address, quint16 port) {
    m_address = address;
    m_port = port;
}

void TabletServer::setFont(const QString& name, const QByteArray& contents) { m_fonts.insert(name, contents); }

QList<TabletSession*> TabletServer::sessions() const { return m_sessions; }

bool TabletServer::isListening() const { return m_listener && m_listener->isListening(); }

quint16 TabletServer::port() const { return isListening() ? m_listener->serverPort() : 0; }

bool TabletServer::listenNow(QString* error) {
    if (isListening()) return true;
    if (!m_identity.isValid()) {
        if (error) *error = m_identity.error;
        return false;
    }
    if (m_page.isEmpty()) {
        // Read when the server first listens, not at the program's start.
        QFile page(QStringLiteral(":/tablet/page.html"));
        if (page.open(QIODevice::ReadOnly)) m_page = page.readAll();
        // The page's one script and one style sheet by their digests: nothing else runs, nothing
        // comes from elsewhere, and no other site may frame it.
        m_policy = "default-src 'none'; script-src " + hashSource(between(m_page, "<script>", "</script>")) +
                   "; style-src " + hashSource(between(m_page, "<style>", "</style>")) +
                   "; font-src 'self'; connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; "
                   "frame-ancestors 'none'";
    }
    if (m_page.isEmpty()) {
        if (error) *error = QStringLiteral("صفحه تبلت در برنامه نيست");
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(m_identity.chain);
    configuration.setPrivateKey(m_identity.key);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto* listener = new GuardedServer(m_limits, this);
    listener->setSslConfiguration(configuration);
    if (!listener->listen(m_address, m_port)) {
        if (error) *error = listener->errorString();
        delete listener;
        return false;
    }
    bind(listener);
    m_listener = listener;
    m_idleCheck.start();
    return true;
}

void TabletServer::stopListening() {
    m_idleCheck.stop();
    if (!m_listener) return;
    m_listener->close();
    // Its connections are its children: they go with it, once the event that may be using one
    // has been handled.
    m_listener->deleteLater();
    m_listener = nullptr;
}

TabletSession* TabletServer::openSession(std::unique_ptr<AnswerStore> store, const QStringList& items,
                                         QString* error) {
    if (!listenNow(error)) return nullptr;
    QByteArray code;
    // No two open sessions share a code.
    for (bool taken = true; taken;) {
        code = NewSessionCode();
        taken = false;
        for (TabletSession* session : std::as_const(m_sessions)) taken = taken || session->code() == code;
    }
    auto* session = new TabletSession(code, items, std::move(store), this);
    m_sessions << session;
    connect(session, &TabletSession::stateChanged, this, &TabletServer::stopWhenNothingIsOpen);
    return session;
}

void TabletServer::closeSession(TabletSession* session) {
    if (!m_sessions.removeOne(session)) return;
    session->end(TabletSession::State::Ended);
    session->deleteLater();
    stopWhenNothingIsOpen();
}

bool TabletServer::takesAnswers() const {
    for (TabletSession* session : std::as_const(m_sessions))
        if (session->acceptsAnswers()) return true;
    return false;
}

void TabletServer::stopWhenNothingIsOpen() {
    // A finished, ended or timed-out session takes nothing more: once no session takes anything
    // the port is closed, even while the examiner's windows stay open.
    if (!takesAnswers()) stopListening();
}

void TabletServer::checkIdleSessions() {
    for (TabletSession* session : std::as_const(m_sessions))
        if (session->acceptsAnswers() && session->idleMs() >= m_limits.sessionIdleMs)
            session->end(TabletSession::State::TimedOut);
}

bool TabletServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (auto* guard = socket->findChild<ConnectionGuard*>(QStringLiteral("ConnectionGuard"), Qt::FindDirectChildrenOnly))
        guard->requestDone();
    // A session may have run out since the last check; none is answered after its time.
    checkIdleSessions();
    const Reply reply = route(request);
    if (reply.status >= 400) emit refused(reply.status);
    if (reply.session) {
        // The page's connection waits for its answer to be committed; nothing else is read
        // from it meanwhile (a page sends one call at a time).
        m_pending.push_back({reply.session, reply.item, reply.answer, socket, makeResponder(request, socket)});
        m_storePending.start();
        return true;
    }
    send(request, socket, reply);
    // Out at once, not when the event loop next comes round: with several tablets answering
    // together each reply leaves as soon as its answer is stored.
    socket->flush();
    return true;
}

void TabletServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    send(request, socket, {404, failure("path")});
}

void TabletServer::send(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply) {
    QHttpServerResponder responder = makeResponder(request, socket);
    send(responder, reply);
}

void TabletServer::send(QHttpServerResponder& responder, const Reply& reply) {
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", reply.type);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    responder.writeHeader("Pragma", "no-cache");
    responder.writeHeader("X-Frame-Options", "DENY");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    responder.writeHeader("Referrer-Policy", "no-referrer");
    responder.writeHeader("Cross-Origin-Resource-Policy", "same-origin");
    responder.writeHeader("Content-Security-Policy", m_policy);
    responder.writeBody(reply.body);
}

TabletServer::Reply TabletServer::route(const QHttpServerRequest& request) {
    const QUrl url = request.url();
    const QString path = url.path(QUrl::FullyEncoded);
    if (url.hasQuery() || url.hasFragment()) return {400, failure("query")};
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    if (path == QLatin1String("/")) {
        if (!get || !request.body().isEmpty()) return {400, failure("method")};
        return {200, m_page, "text/html; charset=utf-8"};
    }
    if (path.startsWith(QLatin1String("/fonts/"))) {
        const auto font = m_fonts.constFind(path.mid(7));
        if (font == m_fonts.cend()) return {404, failure("path")};
        if (!get || !request.body().isEmpty()) return {400, failure("method")};
        return {200, *font, "font/ttf"};
    }
    using Call = Reply (TabletServer::*)(const QJsonObject&);
    Call call = nullptr;
    if (path == QLatin1String("/api/code")) call = &TabletServer::enterCode;
    else if (path == QLatin1String("/api/state")) call = &TabletServer::readState;
    else if (path == QLatin1String("/api/answer")) call = &TabletServer::storeAnswer;
    if (!call) return {404, failure("path")};
    if (!post) return {400, failure("method")};
    // Only the page's own script: JSON, from the page's own origin when the browser names one.
    if (!request.value("Content-Type").startsWith("application/json")) return {400, failure("type")};
    const QByteArray origin = request.value("Origin");
    if (!origin.isEmpty()) {
        const QByteArray host = request.value("Host");
        if (host.isEmpty() || origin != "https://" + host) return {400, failure("origin")};
    }
    const QByteArray body = request.body();
    if (body.size() > m_limits.bodyBytes) return {400, failure("size")};
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject()) return {400, failure("json")};
    return (this->*call)(document.object());
}

TabletServer::Reply TabletServer::enterCode(const QJsonObject& call) {
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    const QString code = call.value(QStringLiteral("code")).toString();
    if (!hasExactly(call, {"code"}) || !sixDigits.match(code).hasMatch()) return {400, failure("code")};
    TabletSession* found = nullptr;
    bool locked = false;
    // Every open session's code is compared, the same way whichever matches.
    for (TabletSession* session : std::as_const(m_sessions)) {
        const bool same = ConstantTimeEquals(session->code(), code.toLatin1());
        if (same && session->acceptsCode()) found = session;
        if (same && session->state() == TabletSession::State::Locked) locked = true;
    }
    if (!found) {
        // A wrong code is a guess at every open session's.
        if (!locked)
            for (TabletSession* session : std::as_const(m_sessions)) session->noteWrongCode(m_limits.wrongCodes);
        return {403, failure(locked ? "locked" : "code")};
    }
    if (!found->reload()) return {503, failure("store")};
    return stateOf(found, found->admit());
}

TabletSession* TabletServer::sessionOfToken(const QJsonObject& call, Reply* refusal) {
    const QByteArray token = call.value(QStringLiteral("token")).toString().toLatin1();
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    if (!shape.match(QString::fromLatin1(token)).hasMatch()) {
        *refusal = {400, failure("token")};
        return nullptr;
    }
    TabletSession* found = nullptr;
    for (TabletSession* session : std::as_const(m_sessions))
        if (session->holdsToken(token)) found = session;
    if (!found) *refusal = {403, failure("token")};
    return found;
}

TabletServer::Reply TabletServer::readState(const QJsonObject& call) {
    if (!hasExactly(call, {"token"})) return {400, failure("fields")};
    Reply refusal;
    TabletSession* session = sessionOfToken(call, &refusal);
    if (!session) return refusal;
    if (!session->reload()) return {503, failure("store")};
    return stateOf(session);
}

TabletServer::Reply TabletServer::storeAnswer(const QJsonObject& call) {
    if (!hasExactly(call, {"token", "item", "answer"})) return {400, failure("fields")};
    const int item = integerOf(call, QStringLiteral("item"));
    const int answer = integerOf(call, QStringLiteral("answer"));
    if (item < 1 || item > kItems || answer < 0 || answer > 3) return {400, failure("value")};
    Reply refusal;
    TabletSession* session = sessionOfToken(call, &refusal);
    if (!session) return refusal;
    if (!session->acceptsAnswers()) return {409, failure("finished")};
    Reply pending;
    pending.session = session;
    pending.item = item;
    pending.answer = answer;
    return pending;
}

void TabletServer::storePendingAnswers() {
    std::vector<PendingAnswer> batch;
    batch.swap(m_pending);
    // What each answer comes to is settled before any session notes one: a session that ends with
    // the first of its answers in the batch still has the second (stored with it) noted.
    std::vector<bool> takes(batch.size()), stored(batch.size(), false);
    for (size_t i = 0; i < batch.size(); ++i) takes[i] = batch[i].session && batch[i].session->acceptsAnswers();
    // Several at once go in one transaction. If any of them is refused the whole group is rolled
    // back and each is tried alone, so that one refusal costs no other answer.
    bool grouped = false;
    if (m_group && std::count(takes.begin(), takes.end(), true) > 1 && m_group->begin()) {
        bool all = true;
        for (size_t i = 0; i < batch.size() && all; ++i)
            if (takes[i]) all = batch[i].session->write(batch[i].item, batch[i].answer);
        grouped = all && m_group->commit();
        if (!grouped) m_group->rollback();
    }
    for (size_t i = 0; i < batch.size(); ++i)
        stored[i] = takes[i] && (grouped || batch[i].session->write(batch[i].item, batch[i].answer));

    for (size_t i = 0; i < batch.size(); ++i) {
        PendingAnswer& pending = batch[i];
        Reply reply;
        if (stored[i] && pending.session) {
            pending.session->noteStored(pending.item, pending.answer);
            // The page has the items already; a tap's reply is where the subject stands.
            reply = stateOf(pending.session, {}, false);
        } else {
            reply = takes[i] ? Reply{503, failure("store")} : Reply{409, failure("finished")};
            emit refused(reply.status);
        }
        if (!pending.socket) continue;
        send(pending.responder, reply);
        pending.socket->flush();
    }
}

TabletServer::Reply TabletServer::stateOf(TabletSession* session, const QByteArray& token, bool withItems) {
    QJsonObject state;
    if (!token.isEmpty()) state.insert(QStringLiteral("token"), QString::fromLatin1(token));
    QJsonArray answers;
    for (int value : session->answers()) answers.append(value);
    state.insert(QStringLiteral("answers"), answers);
    if (withItems) state.insert(QStringLiteral("items"), QJsonArray::fromStringList(session->items()));
    state.insert(QStringLiteral("next"), session->firstUnanswered());
    state.insert(QStringLiteral("done"), session->state() == TabletSession::State::Finished);
    return {200, json(state)};
}

}  // namespace tablet
