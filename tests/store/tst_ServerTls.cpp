#include "TestMain.h"
#include "TestServer.h"
#include "store/Database.h"
#include "store/ServerSettings.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

const QString kPassword = QStringLiteral("fake-server-must-never-see-this");

// A server on 127.0.0.1 that speaks just enough of the PostgreSQL protocol to ask for a password:
// it answers the client's TLS request (no TLS, or TLS with a given certificate), then asks for the
// password in clear or as MD5, and records every byte the client sent it (after TLS, the plain
// bytes). One connection, then it stops.
class FakeServer final {
public:
    enum class Answer { NoTls, TlsCleartext, TlsMd5 };

    FakeServer(Answer answer, QString certificate = {}, QString key = {})
        : m_answer(answer), m_certificate(std::move(certificate)), m_key(std::move(key)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    // Everything the client sent; call once the client has given up.
    QByteArray received() {
        if (m_thread.joinable()) m_thread.join();
        return m_received;
    }
    bool askedForPassword() const { return m_asked; }

private:
    static QByteArray authenticationRequest(qint32 kind, const QByteArray& extra = {}) {
        QByteArray message("R");
        const qint32 length = qToBigEndian(qint32(8 + extra.size()));
        const qint32 code = qToBigEndian(kind);
        message.append(reinterpret_cast<const char*>(&length), 4).append(reinterpret_cast<const char*>(&code), 4);
        return message + extra;
    }

    void serve() {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 15000) != 1) return;
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0) return;
        QSslSocket socket;
        if (!socket.setSocketDescriptor(connection)) return;
        // The client's first 8 bytes: its request for TLS.
        while (socket.bytesAvailable() < 8 && socket.waitForReadyRead(5000)) {
        }
        m_received += socket.read(8);
        if (m_answer == Answer::NoTls) {
            socket.write("N");
        } else {
            socket.write("S");
            socket.waitForBytesWritten(5000);
            QFile certificate(m_certificate), key(m_key);
            certificate.open(QIODevice::ReadOnly);
            key.open(QIODevice::ReadOnly);
            socket.setLocalCertificate(QSslCertificate(certificate.readAll()));
            socket.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
            socket.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket.startServerEncryption();
            if (!socket.waitForEncrypted(5000)) return;
        }
        socket.waitForBytesWritten(5000);
        // Whatever follows (a start-up message, a password) is recorded; a start-up message is
        // answered with a request for the password.
        while (socket.waitForReadyRead(3000) || socket.bytesAvailable() > 0) {
            const QByteArray bytes = socket.readAll();
            m_received += bytes;
            if (!m_asked && m_received.size() > 8 && bytes.contains("user")) {
                m_asked = true;
                socket.write(m_answer == Answer::TlsMd5 ? authenticationRequest(5, QByteArray("salt", 4))
                                                        : authenticationRequest(3));
                socket.waitForBytesWritten(5000);
            }
            if (socket.state() != QAbstractSocket::ConnectedState) break;
        }
    }

    Answer m_answer;
    QString m_certificate, m_key;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    QByteArray m_received;
    bool m_asked = false;
};

}  // namespace

// A seat reaches the clinic's server only over TLS with a certificate signed by the clinic's CA
// and naming the server, and its password crosses only that link: refusals say what is wrong.
class tst_ServerTls final : public QObject {
    Q_OBJECT

    QTemporaryDir m_otherCa;
    store::ServerSettings m_server;

    QString openError(const store::ServerSettings& settings, const QString& password) {
        store::Database db;
        if (db.open(settings.addressWithPassword(m_otherCa.filePath(QStringLiteral("none.pgpass")), password))) return {};
        return db.lastError();
    }

private slots:
    void initTestCase() {
        QVERIFY(TestServer::shared().isRunning());
        QString error;
        QVERIFY2(TestServer::makeCertificates(m_otherCa.path(), {QStringLiteral("DNS:localhost"), QStringLiteral("IP:127.0.0.1")},
                                              &error),
                 qPrintable(error));
        m_server = TestServer::shared().freshDatabase();
        QVERIFY2(m_server.isComplete(), qPrintable(TestServer::shared().error()));
    }

    void certificateDecidesWhetherTheServerIsReached_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("authority");  // "clinic", "other" or none
        QTest::addColumn<bool>("checkHostName");
        QTest::addColumn<QString>("refusal");  // empty: it connects
        QTest::newRow("the clinic's CA") << "127.0.0.1" << "clinic" << true << QString();
        QTest::newRow("the clinic's CA, by name") << "localhost" << "clinic" << true << QString();
        QTest::newRow("another CA") << "127.0.0.1" << "other" << true << QStringLiteral("گواهی ناشناخته");
        QTest::newRow("no CA chosen") << "127.0.0.1" << "" << true << QStringLiteral("انتخاب نشده");
        QTest::newRow("wrong host") << "127.0.0.2" << "clinic" << true << QStringLiteral("نام میزبان نادرست");
        QTest::newRow("wrong host, CA alone chosen") << "127.0.0.2" << "clinic" << false << QString();
        QTest::newRow("another CA, CA alone chosen") << "127.0.0.2" << "other" << false << QStringLiteral("گواهی ناشناخته");
    }
    void certificateDecidesWhetherTheServerIsReached() {
        QFETCH(QString, host);
        QFETCH(QString, authority);
        QFETCH(bool, checkHostName);
        QFETCH(QString, refusal);
        store::ServerSettings settings = m_server;
        settings.host = host;
        settings.checkHostName = checkHostName;
        settings.rootCertificate = authority == QLatin1String("clinic") ? TestServer::shared().certificateAuthority()
                                   : authority == QLatin1String("other") ? m_otherCa.filePath(QStringLiteral("ca.crt"))
                                                                         : QString();
        store::Database db;
        const bool opened = db.open(settings.addressWithPassword(m_otherCa.filePath(QStringLiteral("none.pgpass")),
                                                                 TestServer::shared().password()));
        if (!refusal.isEmpty()) {
            QVERIFY(!opened);
            QVERIFY2(db.lastError().contains(refusal), qPrintable(db.lastError()));
            QVERIFY(db.lastError().contains(settings.displayName()));
            return;
        }
        QVERIFY2(opened, qPrintable(db.lastError()));
        store::Statement tls = db.prepare(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
        QVERIFY(tls.next());
        QVERIFY(tls.value(0).toBool());
    }

    // The client library's words read left to right on a line of their own, after the sentence.
    void libraryWordsStandOnTheirOwnLine() {
        store::ServerSettings settings = m_server;
        settings.host = QStringLiteral("127.0.0.2");
        const QStringList lines = openError(settings, TestServer::shared().password()).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral("فرستاده نشد.")));
        QVERIFY(lines[1].startsWith(QChar(0x2066)) && lines[1].endsWith(QChar(0x2069)));
        QVERIFY2(lines[1].contains(QStringLiteral("does not match host name")), qPrintable(lines[1]));
    }

    void impostorGetsNoPassword_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("authority");  // the CA of the certificate the impostor shows
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("asks");  // the client got as far as the password request
        QTest::newRow("no TLS, clear-text password asked")
            << int(FakeServer::Answer::NoTls) << "" << QStringLiteral("TLS) ندارد") << false;
        QTest::newRow("certificate of another CA") << int(FakeServer::Answer::TlsCleartext) << "other"
                                                   << QStringLiteral("گواهی ناشناخته") << false;
        // Even the clinic's own certificate in the wrong hands gets no password: without SCRAM
        // bound to the channel the client does not answer.
        QTest::newRow("valid certificate, clear-text password asked")
            << int(FakeServer::Answer::TlsCleartext) << "clinic" << QStringLiteral("SCRAM") << true;
        QTest::newRow("valid certificate, MD5 asked")
            << int(FakeServer::Answer::TlsMd5) << "clinic" << QStringLiteral("SCRAM") << true;
    }
    void impostorGetsNoPassword() {
        QFETCH(int, answer);
        QFETCH(QString, authority);
        QFETCH(QString, refusal);
        QFETCH(bool, asks);
        const QString tls = authority == QLatin1String("other") ? m_otherCa.path()
                                                                : QFileInfo(TestServer::shared().certificateAuthority()).path();
        FakeServer fake(FakeServer::Answer(answer), tls + QStringLiteral("/server.crt"), tls + QStringLiteral("/server.key"));
        QVERIFY(fake.port() > 0);
        store::ServerSettings settings = m_server;
        settings.port = fake.port();
        const QString error = openError(settings, kPassword);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        const QByteArray received = fake.received();
        QVERIFY2(received.size() >= 8, received.toHex().constData());
        QVERIFY2(!received.contains(kPassword.toUtf8()), received.constData());
        QCOMPARE(fake.askedForPassword(), asks);
        // No password message of any form ('p' carries a clear, MD5 or SCRAM answer).
        if (asks) {
            const int startup = received.indexOf("user");
            QVERIFY(startup > 0);
            QVERIFY2(!received.mid(8).contains(QByteArray("p\0\0\0", 4)), received.toHex().constData());
        } else {
            QVERIFY2(!received.mid(8).contains("user"), received.constData());
        }
    }
};

ZORV_TEST_MAIN(tst_ServerTls)
#include "tst_ServerTls.moc"
