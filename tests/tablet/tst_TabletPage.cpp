/*
 * Drives the tablet page through a real browser and compares what it shows with the session object
 * and the Answer row. The test shell and the browser are set up once in initTestCase, while the
 * rows and the service are made anew before each test and the service is dropped after it. A test
 * starts with openPage, which opens a session and loads its page; it then enters a code with
 * typeCode and, if the code is good, waits for the item screen before tapping.
 */
#include "TestMain.h"
#include "TestShell.h"
#include "tablet/TabletIdentity.h"
#include "tablet/TabletService.h"
#include "tests/tablet/TabletClient.h"
#include "tests/tablet/WebDriver.h"

#include <QJsonDocument>
#include <QJsonObject>

using tablet::TabletService;
using tablet::TabletSession;

// The page as the subject meets it: headless Chromium, trusting only the program's own root,
// opens the address, takes the code and is answered by taps; the Answer row is read back through a
// connection of the test's own after each tap. One browser serves every test.
class tst_TabletPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    std::unique_ptr<TabletService> m_service;
    WebDriver m_browser;

    QString db() const { return m_test->folder.subjectDatabase(); }
    // The columns are named "1" to "30" and joined with commas into one value. coalesce keeps the
    // rest readable, as one NULL would turn the whole concatenation into NULL. Split again, an
    // untouched row gives thirty empty strings, with item n at index n - 1.
    QStringList stored(const QString& code) const {
        QStringList columns;
        for (int item = 1; item <= 30; ++item) columns << QStringLiteral("coalesce(\"%1\", '')").arg(item);
        const QString sql =
            QStringLiteral("SELECT %1 FROM Answer WHERE Code = ?").arg(columns.join(QStringLiteral(" || ',' || ")));
        return queryValue(db(), sql, {code}).toString().split(QLatin1Char(','));
    }
    // The session comes first because the server listens only while one is open. sessionStorage
    // belongs to the loaded origin, so the page is opened once to clear it and then reloaded to
    // start without a token. Null means that a step failed; the reason is logged only when the
    // session itself was refused.
    TabletSession* openPage(const QString& code) {
        QString error;
        TabletSession* session = m_service->open(code, &error);
        if (!session) {
            qWarning() << error;
            return nullptr;
        }
        if (!m_browser.open(m_service->pageAddress())) return nullptr;
        // A page of an earlier test may have left its token in this origin's storage.
        m_browser.run(QStringLiteral("sessionStorage.clear(); return 0;"));
        if (!m_browser.reload() || !m_browser.waitFor(QStringLiteral("return document.body.dataset.ready === '1';")))
            return nullptr;
        return session;
    }
    bool typeCode(const QString& code) {
        return m_browser.type(QStringLiteral("#code"), code) && m_browser.click(QStringLiteral("#enter"));
    }
    bool typeCode(const QByteArray& code) { return typeCode(QString::fromLatin1(code)); }
    QString shownItem() { return m_browser.run(QStringLiteral("return document.body.dataset.item || '';")).toString(); }
    QString text(const QString& id) {
        return m_browser.run(QStringLiteral("return document.getElementById(arguments[0]).textContent;"), {id})
            .toString();
    }
    bool visible(const QString& id) {
        return m_browser.run(QStringLiteral("return !document.getElementById(arguments[0]).hidden;"), {id}).toBool();
    }
    // Both conditions are needed: the item number alone could be set while another screen is still
    // showing.
    bool waitForItem(int item) {
        return m_browser.waitFor(QStringLiteral("return document.body.dataset.item === '%1' && "
                                                "!document.getElementById('item-screen').hidden;")
                                     .arg(item));
    }

private slots:
    void initTestCase() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        // The root the browser is told to trust, made before any session as the program makes it.
        const tablet::ServerIdentity identity = tablet::LoadServerIdentity(
            m_test->folder.installation().dataFolder(), {QHostAddress(QHostAddress::LocalHost)});
        QVERIFY2(identity.isValid(), qPrintable(identity.error));
        // A machine without the browser fails here: the page is never taken as tested.
        QVERIFY2(m_browser.start(identity.caFile, 768, 1024), qPrintable(m_browser.error()));
    }
    // Both subjects start each test with an empty Answer row. The second one is there to show that
    // nothing lands in the wrong row, or to hold a second session. Port 0 lets the system choose a
    // free port.
    void init() {
        QVERIFY(execSql(db(), QStringLiteral("DELETE FROM Answer")));
        QVERIFY(execSql(db(), QStringLiteral("DELETE FROM IDE")));
        for (const QString& code : {QStringLiteral("1"), QStringLiteral("2")}) {
            QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES (?)"), {code}));
            QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) VALUES (?)"), {code}));
        }
        m_service = std::make_unique<TabletService>(m_test->folder.installation());
        m_service->useEndpoint(QHostAddress(QHostAddress::LocalHost), 0);
    }
    void cleanup() { m_service.reset(); }
    void cleanupTestCase() { m_test.reset(); }

    void tapsAnswerEveryItemAndAReloadResumesAtTheFirstUnanswered() {
        TabletSession* session = openPage(QStringLiteral("1"));
        QVERIFY(session);
        QCOMPARE(m_browser.run(QStringLiteral("return location.protocol;")).toString(), QStringLiteral("https:"));
        QVERIFY(typeCode(session->code()));
        QVERIFY(waitForItem(1));
        QCOMPARE(text(QStringLiteral("item-text")), session->items().first());
        QStringList expected(30, QString());
        QByteArray token;
        // Kept now, because the request after the last item needs the number once the server has
        // stopped.
        const quint16 port = m_service->server().port();
        for (int item = 1; item <= 30; ++item) {
            // Gives 3, 2, 1, 0 for items 1 to 4 and repeats, so all four buttons are used and
            // neighbouring items differ: an answer stored one item off would show.
            const int answer = (item * 7) % 4;
            // Read before the last tap, while the session still runs, for the late request at the
            // end.
            if (item == 30) token = m_browser.run(QStringLiteral("return sessionStorage.getItem('token');")).toString().toLatin1();
            QVERIFY(m_browser.click(QStringLiteral("#answer-%1").arg(answer)));
            if (item < 30) {
                QVERIFY2(waitForItem(item + 1), qPrintable(QStringLiteral("item %1").arg(item + 1)));
                // items() counts from 0, so at(item) is the text of the item after the one just
                // answered.
                QCOMPARE(text(QStringLiteral("item-text")), session->items().at(item));
            }
            expected[item - 1] = QString::number(answer);
            // For item 30 no next screen has been awaited, so the row may still be on its way;
            // hence the retrying comparison.
            QTRY_COMPARE(stored(QStringLiteral("1")), expected);
            QCOMPARE(session->lastItem(), item);
            if (item == 5) {
                // Back shows the item before with its stored answer chosen; Next returns.
                QVERIFY(m_browser.click(QStringLiteral("#back")));
                QVERIFY(waitForItem(5));
                QCOMPARE(m_browser.run(QStringLiteral("return document.querySelector('#answers [aria-pressed=\"true\"]').id;"))
                             .toString(),
                         QStringLiteral("answer-%1").arg(answer));
                QVERIFY(m_browser.click(QStringLiteral("#next")));
                QVERIFY(waitForItem(6));
            }
            if (item == 12) {
                // Twelve answers are stored, so the reloaded page must come up at item 13, whose
                // text is at index 12, without asking for the code again.
                QVERIFY(m_browser.reload());
                QVERIFY(waitForItem(13));
                QCOMPARE(text(QStringLiteral("item-text")), session->items().at(12));
                const QString shot = qEnvironmentVariable("ZORV_TABLET_SHOT");
                if (!shot.isEmpty()) {
                    QFile file(shot);
                    QVERIFY(file.open(QIODevice::WriteOnly));
                    file.write(m_browser.screenshotPng());
                }
            }
        }
        QVERIFY(m_browser.waitFor(QStringLiteral("return !document.getElementById('end-screen').hidden;")));
        QCOMPARE(text(QStringLiteral("end-text")), QStringLiteral("پاسخ هاي شما ثبت شد. سپاسگزاريم."));
        QCOMPARE(session->state(), TabletSession::State::Finished);
        QCOMPARE(stored(QStringLiteral("2")), QStringList(30, QString()));
        // After the last item nothing more is taken, not even from the page's own token: with no
        // other session open the port is closed.
        QVERIFY(!m_service->server().isListening());
        // A well-formed answer with the token that was good until now. Nothing accepts the
        // connection, so the status stays -1, and the stored answers are compared once more.
        const HttpReply late = Exchange(port, QSslCertificate::fromPath(m_service->rootCertificateFile()),
                                        PostRequest(port, "/api/answer", "{\"token\":\"" + token + "\",\"item\":1,\"answer\":0}"),
                                        true, 3000);
        QCOMPARE(late.status, -1);
        QCOMPARE(stored(QStringLiteral("1")), expected);
    }

    void fiveWrongCodesLockTheSession() {
        TabletSession* session = openPage(QStringLiteral("1"));
        QVERIFY(session);
        // The session's code could happen to be 000000; the other value is then certain to be
        // wrong.
        const QByteArray wrong = session->code() == "000000" ? "000001" : "000000";
        for (int attempt = 1; attempt <= 5; ++attempt) {
            QVERIFY(typeCode(wrong));
            QVERIFY(m_browser.waitFor(QStringLiteral("return document.getElementById('notice').textContent !== '';")));
            QCOMPARE(text(QStringLiteral("notice")), QStringLiteral("کد درست نيست. دوباره وارد کنيد."));
            // Blanked by hand so that the next wait sees the text of the next attempt and not the
            // one left from this.
            m_browser.run(QStringLiteral("document.getElementById('notice').textContent = ''; return 0;"));
        }
        QCOMPARE(session->state(), TabletSession::State::Locked);
        // Even the right code is now turned away, with a notice of its own.
        QVERIFY(typeCode(session->code()));
        QVERIFY(m_browser.waitFor(QStringLiteral("return document.getElementById('notice').textContent !== '';")));
        QCOMPARE(text(QStringLiteral("notice")),
                 QStringLiteral("ورود با اين کد بسته شده است. لطفاً به آزمونگر بگوييد."));
        QVERIFY(!visible(QStringLiteral("item-screen")));
        QCOMPARE(stored(QStringLiteral("1")), QStringList(30, QString()));
    }

    void endedSessionRefusesAnswers() {
        TabletSession* session = openPage(QStringLiteral("1"));
        QVERIFY(session);
        // Typed with a Persian keyboard's digits.
        QString persian;
        // U+06F0 to U+06F9 are the Persian digits in order, so '4' becomes U+06F4.
        for (char digit : session->code()) persian += QChar(0x06F0 + (digit - '0'));
        QVERIFY(typeCode(persian));
        QVERIFY(waitForItem(1));
        QVERIFY(m_browser.click(QStringLiteral("#answer-2")));
        QVERIFY(waitForItem(2));
        // The examiner ends it while another tablet session keeps the server up.
        QString error;
        QVERIFY(m_service->open(QStringLiteral("2"), &error));
        m_service->close(session);
        // The page still shows item 2, as if the session were open; this tap is refused and brings
        // the end screen.
        QVERIFY(m_browser.click(QStringLiteral("#answer-1")));
        QVERIFY(m_browser.waitFor(QStringLiteral("return !document.getElementById('end-screen').hidden;")));
        QCOMPARE(text(QStringLiteral("end-text")), QStringLiteral("اين جلسه به پايان رسيده است. لطفاً به آزمونگر بگوييد."));
        QStringList expected(30, QString());
        // Only the tap on item 1, made before the end, is in the row.
        expected[0] = QStringLiteral("2");
        QCOMPARE(stored(QStringLiteral("1")), expected);
    }
};

// A Q_OBJECT class defined in a .cpp needs the output of moc included after it, as below.
ZORV_TEST_MAIN(tst_TabletPage)
#include "tst_TabletPage.moc"
