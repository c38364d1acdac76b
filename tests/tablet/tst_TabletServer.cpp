/*
 * Checks the tablet server by sending it requests from the same thread and comparing the status,
 * the session object and the Answer row. init builds a shell with two subjects and a service on a
 * free local port, and cleanup takes them down again. A usual test opens a session, which is what
 * makes the server listen, trades its code for a token with enter() and posts answers with that
 * token. The certificate tests at the end look mostly at data folders and skip the run on a
 * database server.
 */
#include "TestMain.h"
#include "TestShell.h"
#include "tablet/TabletIdentity.h"
#include "tablet/TabletService.h"
#include "tests/tablet/TabletClient.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <sys/stat.h>

using tablet::TabletService;
using tablet::TabletSession;

// The tablet page's server as the network meets it: real TLS on the loopback address, the
// subject's Answer row on the file or on a clinic server, and every request that is not one of
// the page's own refused without a trace in the database.
class tst_TabletServer final : public QObject {
    Q_OBJECT

    const bool m_onServer;
    std::unique_ptr<TestShell> m_test;
    std::unique_ptr<TabletService> m_service;

    QString db() const { return m_test->folder.subjectDatabase(); }
    // A failed QVERIFY here leaves only this helper: the test is marked as failed, but its caller
    // runs on.
    void addSubject(const QString& code) {
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES (?)"), {code}));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES (?)"), {code}));
    }
    // The thirty stored answers of the subject, "" where there is none.
    QStringList stored(const QString& code) const {
        // One NULL would swallow the whole concatenation, so coalesce turns it into an empty text.
        // With only item 7 answered, by 3, the value is six commas, a 3 and 23 more commas, which
        // splits into thirty parts with "3" at index 6.
        QStringList columns;
        for (int item = 1; item <= 30; ++item) columns << QStringLiteral("coalesce(\"%1\", '')").arg(item);
        const QString sql = QStringLiteral("SELECT %1 FROM Answer WHERE Code = ?").arg(columns.join(QStringLiteral(" || ',' || ")));
        return queryValue(db(), sql, {code}).toString().split(QLatin1Char(','));
    }
    static QStringList none() { return QStringList(30, QString()); }
    // Read from the file at each call, so the client trusts the root in use at that moment and not
    // one kept from before.
    QList<QSslCertificate> roots() const {
        return QSslCertificate::fromPath(m_service->rootCertificateFile());
    }
    quint16 port() const { return m_service->server().port(); }
    HttpReply post(const QByteArray& path, const QJsonObject& body) {
        return Exchange(port(), roots(), PostRequest(port(), path, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    }
    // Trades the session's code for a token, as the page does. Entering the code again gives a new
    // token and the earlier one stops working, which the malformed requests below rely on. Empty
    // when the code is refused.
    QByteArray enter(TabletSession* session) {
        const HttpReply reply = post("/api/code", {{QStringLiteral("code"), QString::fromLatin1(session->code())}});
        if (reply.status != 200) return {};
        return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("token")).toString().toLatin1();
    }
    TabletSession* open(const QString& code) {
        QString error;
        TabletSession* session = m_service->open(code, &error);
        if (!session) qWarning() << error;
        return session;
    }

public:
    explicit tst_TabletServer(bool onServer) : m_onServer(onServer) {}

private slots:
    void init() {
        m_test = std::make_unique<TestShell>(m_onServer);
        QVERIFY(m_test->folder.isValid());
        addSubject(QStringLiteral("1"));
        addSubject(QStringLiteral("2"));
        m_service = std::make_unique<TabletService>(m_test->folder.installation());
        // Port 0 lets the system pick a free port; the tests read the real one through port() once
        // a session is open.
        m_service->useEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
    }
    void cleanup() {
        // The service was built on the shell's installation, so it goes first.
        m_service.reset();
        m_test.reset();
    }

    // Answers item 7 before any other, to show that the place in the row follows the item and not
    // the order of arrival.
    void answerIsStoredInTheSubjectsRowAndNoOtherOne() {
        TabletSession* session = open(QStringLiteral("1"));
        QVERIFY(session);
        const QByteArray token = enter(session);
        QVERIFY(!token.isEmpty());
        const HttpReply reply = post("/api/answer", {{QStringLiteral("token"), QString::fromLatin1(token)},
                                                     {QStringLiteral("item"), 7},
                                                     {QStringLiteral("answer"), 3}});
        QCOMPARE(reply.status, 200);
        QStringList expected = none();
        expected[6] = QStringLiteral("3");
        QCOMPARE(stored(QStringLiteral("1")), expected);
        QCOMPARE(stored(QStringLiteral("2")), none());
        // The next item is the first one without an answer, which is still item 1 and not item 8.
        QCOMPARE(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("next")).toInt(), 1);
    }

    void pageForbidsFramingAndCachingAndNamesNoOtherSite() {
        // The open session is needed only to make the server listen; the page and its font are
        // fetched without code or token.
        QVERIFY(open(QStringLiteral("1")));
        const HttpReply page = Exchange(port(), roots(), GetRequest(port(), "/"));
        QCOMPARE(page.status, 200);
        QCOMPARE(page.header("X-Frame-Options"), QByteArray("DENY"));
        QVERIFY(page.header("Content-Security-Policy").contains("frame-ancestors 'none'"));
        QVERIFY(page.header("Content-Security-Policy").contains("default-src 'none'"));
        QCOMPARE(page.header("Cache-Control"), QByteArray("no-store"));
        QCOMPARE(page.header("X-Content-Type-Options"), QByteArray("nosniff"));
        QVERIFY(page.body.contains("dir=\"rtl\""));
        // Nothing is fetched from anywhere but the program itself.
        QVERIFY2(!page.body.contains("http:") && !page.body.contains("https:") && !page.body.contains("//cdn"),
                 "the page names an outside address");
        const HttpReply font = Exchange(port(), roots(), GetRequest(port(), "/fonts/Vazirmatn-Regular.ttf"));
        QCOMPARE(font.status, 200);
        QCOMPARE(font.header("Content-Type"), QByteArray("font/ttf"));
        // A floor that an empty or cut-off reply would miss; the exact size does not matter.
        QVERIFY(font.body.size() > 10000);
    }

    // A row is a raw request with placeholders, the status expected for it and whether it goes
    // over TLS. Here 400 stands for a request that does not have the form of the page's own, 403
    // for a token not in force, 404 for an unknown path and -1 for a connection that ends without
    // a reply.
    void malformedRequestsAreRefusedAndStoreNothing_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("tls");
        // {T}: the token the page holds now, {OLD}: the one it held before the code was entered
        // again, {ENDED}: the token of a session the examiner ended, {P}: the port.
        const QByteArray good = "{\"token\":\"{T}\",\"item\":1,\"answer\":2}";
        // Wraps a body in the headers a good POST has, so that a row differs from a good request
        // only in what it is about. {L} is filled in by the test with the real length.
        const auto answer = [](const QByteArray& fields) {
            return "POST /api/answer HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\nContent-Type: application/json\r\n"
                   "Content-Length: {L}\r\n\r\n" + fields;
        };
        // Spaces after the closing brace leave the JSON valid, so only its size can cause the
        // refusal.
        QTest::newRow("body over the limit of a call")
            << answer(good + QByteArray(2000, ' ')) << 400 << true;
        // With 64 KiB of padding the connection ends and no status comes back, unlike the 400 for
        // the smaller body above.
        QTest::newRow("request over the limit of a connection")
            << answer("{\"token\":\"{T}\",\"item\":1,\"answer\":2,\"pad\":\"" + QByteArray(64 * 1024, 'x') + "\"}") << -1
            << true;
        QTest::newRow("unknown path") << QByteArray("GET /admin HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\n\r\n") << 404 << true;
        QTest::newRow("a file beside the page")
            << QByteArray("GET /page.html HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\n\r\n") << 404 << true;
        // Written as raw bytes, the path reaches the server with its dots; a browser would have
        // resolved them first.
        QTest::newRow("dot segments out of the fonts")
            << QByteArray("GET /fonts/../../etc/passwd HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\n\r\n") << 404 << true;
        QTest::newRow("query on the page") << QByteArray("GET /?item=3 HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\n\r\n") << 400
                                           << true;
        QTest::newRow("answer by GET")
            << QByteArray("GET /api/answer HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\n\r\n") << 400 << true;
        QTest::newRow("page by DELETE")
            << QByteArray("DELETE / HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\n\r\n") << 400 << true;
        // The body is a good one and only the content type is wrong. The rule matters because a
        // plain HTML form on another site can post this type, but not JSON.
        QTest::newRow("form post in place of JSON")
            << QByteArray("POST /api/answer HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\nContent-Type: "
                          "application/x-www-form-urlencoded\r\nContent-Length: {L}\r\n\r\n") +
                   good
            << 400 << true;
        // Here the good body has the right type too, and the foreign Origin alone decides.
        QTest::newRow("another site's page posting")
            << QByteArray("POST /api/answer HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\nOrigin: https://example.org\r\n"
                          "Content-Type: application/json\r\nContent-Length: {L}\r\n\r\n") +
                   good
            << 400 << true;
        QTest::newRow("not JSON") << answer("token={T}&item=1&answer=2") << 400 << true;
        // A token the server did give out, but entering the code again has replaced it.
        QTest::newRow("replayed token") << answer("{\"token\":\"{OLD}\",\"item\":1,\"answer\":2}") << 403 << true;
        QTest::newRow("made-up token")
            << answer("{\"token\":\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\",\"item\":1,\"answer\":2}") << 403 << true;
        QTest::newRow("token of an ended session") << answer("{\"token\":\"{ENDED}\",\"item\":1,\"answer\":2}") << 403
                                                   << true;
        QTest::newRow("no token") << answer("{\"item\":1,\"answer\":2}") << 400 << true;
        // The session decides whose row is written. A body that tries to name a subject is refused
        // whole, not stored with the extra field ignored.
        QTest::newRow("another subject's item")
            << answer("{\"token\":\"{T}\",\"item\":1,\"answer\":2,\"code\":\"2\"}") << 400 << true;
        // 0 and 31 lie just outside the items 1 to 30, as -1 and 4 below do for the answers 0 to
        // 3.
        QTest::newRow("item 0") << answer("{\"token\":\"{T}\",\"item\":0,\"answer\":2}") << 400 << true;
        QTest::newRow("item 31") << answer("{\"token\":\"{T}\",\"item\":31,\"answer\":2}") << 400 << true;
        // A number within the range, yet no item: it must not be rounded to 1 or 2.
        QTest::newRow("item 1.5") << answer("{\"token\":\"{T}\",\"item\":1.5,\"answer\":2}") << 400 << true;
        QTest::newRow("item as text") << answer("{\"token\":\"{T}\",\"item\":\"1\",\"answer\":2}") << 400 << true;
        QTest::newRow("answer 4") << answer("{\"token\":\"{T}\",\"item\":1,\"answer\":4}") << 400 << true;
        QTest::newRow("answer -1") << answer("{\"token\":\"{T}\",\"item\":1,\"answer\":-1}") << 400 << true;
        QTest::newRow("code of seven digits")
            << QByteArray("POST /api/code HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\nContent-Type: application/json\r\n"
                          "Content-Length: {L}\r\n\r\n{\"code\":\"1234567\"}")
            << 400 << true;
        // The good request again, sent in the clear: the server gives no HTTP reply at all.
        QTest::newRow("plain HTTP without TLS") << answer(good) << -1 << false;
    }
    void malformedRequestsAreRefusedAndStoreNothing() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, tls);
        // Closing the only session stops the server, and opening the next one starts it again; the
        // port is therefore read further down, after both.
        TabletSession* ended = open(QStringLiteral("2"));
        QVERIFY(ended);
        const QByteArray endedToken = enter(ended);
        m_service->close(ended);
        TabletSession* session = open(QStringLiteral("1"));
        QVERIFY(session);
        // Entered twice on purpose: the first token becomes the {OLD} one.
        const QByteArray old = enter(session);
        const QByteArray token = enter(session);
        QVERIFY(!old.isEmpty() && !token.isEmpty() && old != token && !endedToken.isEmpty());

        // The order counts: the tokens change the length of the body, so they go in before {L} is
        // worked out.
        request.replace("{T}", token).replace("{OLD}", old).replace("{ENDED}", endedToken);
        request.replace("{P}", QByteArray::number(port()));
        // Size and start are measured in the same text, so their difference is right although {L}
        // itself still stands in the head. If the body starts at 120 and the request is 160 long,
        // {L} becomes 40. A request without {L} is left as it is.
        const qsizetype body = request.indexOf("\r\n\r\n") + 4;
        request.replace("{L}", QByteArray::number(request.size() - body));
        const HttpReply reply = Exchange(port(), roots(), request, tls);
        QCOMPARE(reply.status, status);
        if (status > 0) {
            QVERIFY(reply.sslErrors.isEmpty());
            QCOMPARE(reply.header("Cache-Control"), QByteArray("no-store"));
        }
        // Neither the subject's row nor the other one may show a trace, and the session must not
        // count an answer either.
        QCOMPARE(stored(QStringLiteral("1")), none());
        QCOMPARE(stored(QStringLiteral("2")), none());
        QCOMPARE(session->answeredCount(), 0);
        // The page's own request still goes through afterwards.
        QCOMPARE(post("/api/answer", {{QStringLiteral("token"), QString::fromLatin1(token)},
                                      {QStringLiteral("item"), 1},
                                      {QStringLiteral("answer"), 2}})
                     .status,
                 200);
    }

    void finishedSessionTakesNothingMoreAndTheLastClosesThePort() {
        TabletSession* session = open(QStringLiteral("1"));
        TabletSession* other = open(QStringLiteral("2"));
        QVERIFY(session && other);
        const QString token = QString::fromLatin1(enter(session));
        QStringList expected = none();
        // Counted down, so that item 30 is answered first and item 1 last: "done" must follow the
        // number of answers and not the last item of the list. Item 30 gets 30 % 4 = 2.
        for (int item = 30; item >= 1; --item) {
            const HttpReply reply = post("/api/answer", {{QStringLiteral("token"), token},
                                                         {QStringLiteral("item"), item},
                                                         {QStringLiteral("answer"), item % 4}});
            QCOMPARE(reply.status, 200);
            expected[item - 1] = QString::number(item % 4);
            QCOMPARE(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("done")).toBool(), item == 1);
        }
        QCOMPARE(session->state(), TabletSession::State::Finished);
        // A finished session still knows its token and says 409, while the token of one that was
        // closed gets 403 in the rows above.
        QCOMPARE(post("/api/answer", {{QStringLiteral("token"), token}, {QStringLiteral("item"), 5}, {QStringLiteral("answer"), 0}})
                     .status,
                 409);
        QCOMPARE(post("/api/code", {{QStringLiteral("code"), QString::fromLatin1(session->code())}}).status, 403);
        QCOMPARE(stored(QStringLiteral("1")), expected);
        // The other subject's session still takes its code; once it ends nothing listens.
        QVERIFY(m_service->server().isListening());
        m_service->close(other);
        QVERIFY(!m_service->server().isListening());
    }

    void answerTheDatabaseRefusesIsNotReportedStored() {
        TabletSession* session = open(QStringLiteral("1"));
        QVERIFY(session);
        const QByteArray token = enter(session);
        // From here on the database turns down an UPDATE of Answer, while the session and its
        // token stay good.
        QVERIFY(addRefusal(db(), QStringLiteral("Answer"), QStringLiteral("UPDATE"), QStringLiteral("refused")));
        const HttpReply reply = post("/api/answer", {{QStringLiteral("token"), QString::fromLatin1(token)},
                                                     {QStringLiteral("item"), 1},
                                                     {QStringLiteral("answer"), 2}});
        QCOMPARE(reply.status, 503);
        // The count and the last item follow the database: neither may move for an answer that was
        // not stored, so both are still 0.
        QCOMPARE(session->answeredCount(), 0);
        QCOMPARE(session->lastItem(), 0);
        QVERIFY(dropRefusal(db(), QStringLiteral("Answer")));
        QCOMPARE(stored(QStringLiteral("1")), none());
    }

    // Tablets that tap at the same moment are committed together; a row the database refuses
    // costs its own answer and no other.
    void answersArrivingTogetherAreEachStored_data() {
        QTest::addColumn<bool>("secondRowGone");
        QTest::newRow("all stored") << false;
        QTest::newRow("one row gone") << true;
    }
    void answersArrivingTogetherAreEachStored() {
        QFETCH(bool, secondRowGone);
        addSubject(QStringLiteral("3"));
        const QStringList codes{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        QList<TabletSession*> sessions;
        QList<QByteArray> requests;
        for (int i = 0; i < 3; ++i) {
            TabletSession* session = open(codes[i]);
            QVERIFY(session);
            sessions << session;
            const QByteArray token = enter(session);
            QVERIFY(!token.isEmpty());
            // Each tap has its own item and answer: the second subject (i = 1) answers item 5 with
            // 2, looked for at expected[4]. An answer that lands in another's row or column would
            // show.
            const QJsonObject tap{{QStringLiteral("token"), QString::fromLatin1(token)},
                                  {QStringLiteral("item"), i + 4},
                                  {QStringLiteral("answer"), i + 1}};
            requests << PostRequest(port(), "/api/answer", QJsonDocument(tap).toJson(QJsonDocument::Compact));
        }
        // Deleted after the code was entered: the session is open and its token good, but there is
        // no row left to write to.
        if (secondRowGone) QVERIFY(execSql(db(), QStringLiteral("DELETE FROM Answer WHERE Code = '2'"), {}));
        const QList<HttpReply> replies = ExchangeTogether(port(), roots(), requests);
        for (int i = 0; i < 3; ++i) {
            const bool refused = secondRowGone && i == 1;
            // The refused one gets 503 and is not counted; the other two must be stored although
            // they came in with it.
            QCOMPARE(replies[i].status, refused ? 503 : 200);
            QCOMPARE(sessions[i]->answeredCount(), refused ? 0 : 1);
            if (refused) continue;
            QStringList expected = none();
            expected[i + 3] = QString::number(i + 1);
            QCOMPARE(stored(codes[i]), expected);
        }
    }

    void listensOnlyWhileASessionIsOpen() {
        QVERIFY(!m_service->server().isListening());
        TabletSession* first = open(QStringLiteral("1"));
        TabletSession* second = open(QStringLiteral("2"));
        QVERIFY(first && second && first != second);
        QVERIFY(first->code() != second->code());
        // Noted while the server runs, to try the same port after it has closed.
        const quint16 listening = port();
        QCOMPARE(Exchange(listening, roots(), GetRequest(listening, "/")).status, 200);
        m_service->close(first);
        QCOMPARE(Exchange(listening, roots(), GetRequest(listening, "/")).status, 200);
        m_service->close(second);
        QVERIFY(!m_service->server().isListening());
        // The attempts repeat until one gets no reply; 2 seconds limit a single one.
        QTRY_COMPARE(Exchange(listening, roots(), GetRequest(listening, "/"), true, 2000).status, -1);
    }

    void portInUseIsSaidAndNoSessionOpens() {
        // Holds the port for the whole test, so the service cannot bind to it.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress(QHostAddress::LocalHost), 0));
        // Replaces the port 0 set in init, before the first session makes the server listen.
        m_service->useEndpoint(QHostAddress(QHostAddress::LocalHost), taken.serverPort());
        QString error;
        QVERIFY(!m_service->open(QStringLiteral("1"), &error));
        QVERIFY2(error.startsWith(QStringLiteral("صفحه تبلت باز نشد")), qPrintable(error));
        QVERIFY(m_service->server().sessions().isEmpty());
        QVERIFY(!m_service->server().isListening());
    }

    void sessionEndsAfterItsTimeWithoutAnAnswer() {
        // Set before the session opens, and short enough to wait out: 300 ms without an answer
        // against the 400 ms wait below.
        tablet::TabletServer::Limits limits;
        limits.sessionIdleMs = 300;
        m_service->server().setLimits(limits);
        TabletSession* session = open(QStringLiteral("1"));
        QVERIFY(session);
        const QByteArray token = enter(session);
        const QJsonObject tap{{QStringLiteral("token"), QString::fromLatin1(token)},
                              {QStringLiteral("item"), 1},
                              {QStringLiteral("answer"), 1}};
        QCOMPARE(post("/api/answer", tap).status, 200);
        QTest::qWait(400);
        // The same tap with the same token, now too late. It still gets an answer, 403; that the
        // port is closed is checked only after it.
        QCOMPARE(post("/api/answer", tap).status, 403);
        QCOMPARE(session->state(), TabletSession::State::TimedOut);
        // Its only session over, the server no longer listens: the code reaches nothing.
        QVERIFY(!m_service->server().isListening());
        QCOMPARE(post("/api/code", {{QStringLiteral("code"), QString::fromLatin1(session->code())}}).status, -1);
        QStringList expected = none();
        expected[0] = QStringLiteral("1");
        QCOMPARE(stored(QStringLiteral("1")), expected);
    }

    void certificateChainsToTheProgramsOwnRootAndKeysAreTheOwners() {
        if (m_onServer) QSKIP("the certificate does not depend on where the answers are stored");
        QVERIFY(open(QStringLiteral("1")));
        // A client that trusts only the system's roots refuses the page.
        const HttpReply untrusted = Exchange(port(), {}, GetRequest(port(), "/"));
        QCOMPARE(untrusted.status, -1);
        // The errors tell a refused certificate from a server that is simply not there, which
        // would also give -1.
        QVERIFY(!untrusted.sslErrors.isEmpty());
        QCOMPARE(Exchange(port(), roots(), GetRequest(port(), "/")).status, 200);
        const QString folder = m_test->folder.installation().dataFolder();
        for (const QString& key : {tablet::OwnCaKeyName(), tablet::OwnServerKeyName()}) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(folder + QLatin1Char('/') + key).constData(), &info), 0);
            // The owner may read and write, the group and others nothing. The mask drops the file
            // type bits that st_mode carries as well.
            QCOMPARE(int(info.st_mode & 0777), 0600);
        }
    }

    // The server starts again for a new session after every open one has finished: it looks at
    // its certificate again then, as at its first start.
    void serverStartedAgainLooksAtItsCertificateAgain() {
        if (m_onServer) QSKIP("the certificate does not depend on where the answers are stored");
        TabletSession* first = open(QStringLiteral("1"));
        QVERIFY(first);
        // Answered on the session itself, without the network. The thirtieth answer finishes it
        // and, as it is the only one, closes the port.
        for (int item = 1; item <= 30; ++item) QVERIFY(first->answer(item, 2));
        QVERIFY(!m_service->server().isListening());
        QDir folder(m_test->folder.installation().dataFolder());
        // The missing file is the probe: only a server that looks at its certificate again puts it
        // back.
        QVERIFY(folder.remove(tablet::OwnServerKeyName()));
        QVERIFY(open(QStringLiteral("2")));
        QVERIFY(folder.exists(tablet::OwnServerKeyName()));
        QCOMPARE(Exchange(port(), roots(), GetRequest(port(), "/")).status, 200);
    }

    void newAddressGetsANewServerCertificateUnderTheSameRoot() {
        if (m_onServer) QSKIP("the certificate does not depend on where the answers are stored");
        QTemporaryDir folder;
        const QHostAddress first(QStringLiteral("192.168.1.20")), second(QStringLiteral("10.0.0.7"));
        // The addresses are only written into the certificate; nothing has to listen on them.
        const tablet::ServerIdentity before = tablet::LoadServerIdentity(folder.path(), {first});
        QVERIFY2(before.isValid(), qPrintable(before.error));
        QVERIFY(before.certificate.subjectAlternativeNames().values(QSsl::IpAddressEntry).contains(first.toString()));
        // The same address again must reuse the certificate in the folder, not issue another.
        const tablet::ServerIdentity same = tablet::LoadServerIdentity(folder.path(), {first});
        QCOMPARE(same.certificate, before.certificate);
        const tablet::ServerIdentity moved = tablet::LoadServerIdentity(folder.path(), {second});
        QVERIFY(moved.certificate != before.certificate);
        QVERIFY(moved.certificate.subjectAlternativeNames().values(QSsl::IpAddressEntry).contains(second.toString()));
        // The chain ends with the root. It stays the same, so a tablet that trusts it accepts the
        // certificate for the new address without any change.
        QCOMPARE(moved.chain.last(), before.chain.last());
        QCOMPARE(moved.certificate.issuerInfo(QSslCertificate::CommonName),
                 moved.chain.last().subjectInfo(QSslCertificate::CommonName));
    }

    void rootThatCannotBeReadIsNotReplaced() {
        if (m_onServer) QSKIP("the certificate does not depend on where the answers are stored");
        QTemporaryDir folder;
        QVERIFY(tablet::LoadServerIdentity(folder.path(), {}).isValid());
        QFile root(folder.filePath(tablet::OwnCaCertificateName()));
        // Only the certificate is damaged; its key stays whole, and its bytes are kept below for
        // comparison.
        QVERIFY(root.open(QIODevice::WriteOnly | QIODevice::Truncate));
        root.write("damaged\n");
        root.close();
        QFile key(folder.filePath(tablet::OwnCaKeyName()));
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray keyBefore = key.readAll();
        key.close();
        const tablet::ServerIdentity identity = tablet::LoadServerIdentity(folder.path(), {});
        // A new root would cut off every tablet that trusts the old one, so the load fails and
        // names the file instead.
        QVERIFY(!identity.isValid());
        QVERIFY(identity.error.contains(tablet::OwnCaCertificateName()));
        QVERIFY(key.open(QIODevice::ReadOnly));
        // Byte for byte the same: the key was not made anew either.
        QCOMPARE(key.readAll(), keyBefore);
    }

    void keysInAFolderAGroupSharesAreTheGroups() {
        if (m_onServer) QSKIP("the certificate does not depend on where the answers are stored");
        QTemporaryDir folder;
        // The group may use the folder and others may not; the leading 2 is the setgid bit, by
        // which new files take the folder's group on Linux.
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 02770), 0);
        QVERIFY(tablet::LoadServerIdentity(folder.path(), {}).isValid());
        for (const QString& name : {tablet::OwnCaKeyName(), tablet::OwnServerKeyName()}) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(folder.filePath(name)).constData(), &info), 0);
            // The group may read the keys but not change them, and others get nothing; in the test
            // of the program's own data folder the mode is 0600.
            QCOMPARE(int(info.st_mode & 0777), 0640);
        }
    }

    void clinicsCertificateIsPreferredAndAForeignKeyRefused() {
        if (m_onServer) QSKIP("the certificate does not depend on where the answers are stored");
        // A certificate from elsewhere (made here the way the program makes its own) put in the
        // data folder under the clinic's names.
        QTemporaryDir clinic;
        const tablet::ServerIdentity issued =
            tablet::LoadServerIdentity(clinic.path(), {QHostAddress(QHostAddress::LocalHost)});
        QVERIFY(issued.isValid());
        QTemporaryDir data;
        // QFile::copy does not overwrite, so an earlier file of that name is removed first; the
        // second copy to the clinic's key name depends on it.
        const auto copy = [&](const QString& from, const QString& to) {
            QFile::remove(data.filePath(to));
            QVERIFY(QFile::copy(clinic.filePath(from), data.filePath(to)));
        };
        copy(tablet::OwnServerCertificateName(), tablet::ClinicCertificateName());
        copy(tablet::OwnServerKeyName(), tablet::ClinicKeyName());
        // No address is given, and the clinic's certificate must still be taken as it is.
        const tablet::ServerIdentity clinics = tablet::LoadServerIdentity(data.path(), {});
        QVERIFY2(clinics.isValid(), qPrintable(clinics.error));
        QVERIFY(clinics.clinics);
        QCOMPARE(clinics.certificate, issued.certificate);
        // With the clinic's pair in use, no root key of the program's own is made.
        QVERIFY(!QFileInfo::exists(data.filePath(tablet::OwnCaKeyName())));
        // This key belongs to the root and not to the clinic's certificate, so the pair no longer
        // matches.
        copy(tablet::OwnCaKeyName(), tablet::ClinicKeyName());
        const tablet::ServerIdentity mismatched = tablet::LoadServerIdentity(data.path(), {});
        // The load fails with a reason; it does not fall back to a pair of the program's own.
        QVERIFY(!mismatched.isValid());
        QVERIFY(!mismatched.error.isEmpty());
    }
};

ZORV_TEST_MAIN_ON_BOTH_ENGINES(tst_TabletServer)
#include "tst_TabletServer.moc"
