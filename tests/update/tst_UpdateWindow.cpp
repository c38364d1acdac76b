/*
 * Checks the update window from its version arithmetic up to a full check against a local HTTP
 * server. The table tests pin down how version numbers are built and read; the others press
 * Command1 and look at what TestShell recorded: programs started, prompts shown and whether the
 * program was ended. Command1 is expected to finish the check before click() returns, so results
 * are compared straight after it. A check needs a well-formed update key, set with setUpdateKey()
 * before the click; without one no request is sent. The last test opens the window from the main
 * window.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>

#include "BuildConfig.h"
#include "TestHttpServer.h"
#include "TestMain.h"
#include "TestShell.h"
#include "app/MainWindow.h"
#include "update/UpdateWindow.h"
#include "update/UpdateCheck.h"

namespace {
// Any well-formed key: the window only asks whether this copy has one.
const QString someKey = QString(64, QLatin1Char('a'));
}  // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data runs before
// its namesake and fills the table, and the namesake then runs once for each row.
class tst_UpdateWindow final : public QObject {
    Q_OBJECT

private slots:
    void versionTitleAndNumber_data();
    void versionTitleAndNumber();
    void newestNumberIsTheLeadingNumber_data();
    void newestNumberIsTheLeadingNumber();
    void windowAtLoad();
    void checkAgainstTheServer_data();
    void checkAgainstTheServer();
    void noServerAtAll();
    void updaterThatCannotStartKeepsZorvRunning();
    void withoutAnUpdateKeyZorvSaysSoAndKeepsRunning_data();
    void withoutAnUpdateKeyZorvSaysSoAndKeepsRunning();
    void mainWindowOpensTheUpdateWindow();
};

void tst_UpdateWindow::versionTitleAndNumber_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("number");
    QTest::newRow("2.3") << 2 << 3 << "Zorv 2.3" << qint64(23);
    // The number is the digits of major and minor joined, not a decimal: 2.3 gives 23 and 2.10
    // gives 210. So 3.0, being 30, ranks below 2.10.
    QTest::newRow("2.10") << 2 << 10 << "Zorv 2.10" << qint64(210);
    QTest::newRow("3.0") << 3 << 0 << "Zorv 3.0" << qint64(30);
}

void tst_UpdateWindow::versionTitleAndNumber() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, title);
    QFETCH(qint64, number);
    QCOMPARE(UpdateCheck::VersionTitle("Zorv", major, minor), title);
    QCOMPARE(UpdateCheck::CurrentVersionNumber(major, minor), number);
}

// Leading blanks are skipped and reading stops at the first character that cannot belong to the
// number. Text without a number at the front gives 0, which is below the current versions used
// here and so never offers an update.
void tst_UpdateWindow::newestNumberIsTheLeadingNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::newRow("24") << "24" << 24.0;
    QTest::newRow("line break after") << "24\n" << 24.0;
    // The dot is a decimal point here: 2.4 stays 2.4 and does not become 24. Measured against 23
    // it counts as older.
    QTest::newRow("dotted") << "2.4" << 2.4;
    QTest::newRow("blanks before, text after") << "  25 is out" << 25.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letter first") << "v24" << 0.0;
    QTest::newRow("dot alone") << "." << 0.0;
    QTest::newRow("trailing dot") << "26." << 26.0;
}

void tst_UpdateWindow::newestNumberIsTheLeadingNumber() {
    QFETCH(QString, text);
    QFETCH(double, number);
    QCOMPARE(UpdateCheck::NewestVersionNumber(text), number);
}

void tst_UpdateWindow::windowAtLoad() {
    TestShell test;
    UpdateWindow window(test.shell, 2, 3, "http://127.0.0.1:9");
    QCOMPARE(window.windowTitle(), QStringLiteral("Zorv 2.3"));
    QCOMPARE(window.findChild<QLabel*>("Label1")->text(), QStringLiteral("Zorv 2.3"));
    QCOMPARE(
        window.findChild<QLabel*>("SkinLabel1")->text(),
        QStringLiteral(
            "جهت به روز رساني نرم افزار ابتدا اتصال به اينترنت را چک کنيد سپس روي دکمه آپديت کليک کنيد"));
    QCOMPARE(window.findChild<QPushButton*>("Command1")->text(), QStringLiteral("بررسي آپديت جديد"));
    QCOMPARE(window.findChild<QPushButton*>("Command2")->text(), QStringLiteral("خروج"));
    // Read before show(), while the position is still the one the window gave itself; a window
    // manager may move it afterwards.
    QCOMPARE(window.pos(), QPoint(272, 183));
    QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Setting ZORV_GRAB to a file path saves a picture of the window there. It has no effect on
    // the test's result.
    if (!qEnvironmentVariableIsEmpty("ZORV_GRAB")) window.grab().save(qEnvironmentVariable("ZORV_GRAB"));

    // Esc answers the exit button: the window closes, nothing else happens.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(test.programEnded, 0);
    QCOMPARE(test.prompts.shown().size(), 0);
}

// Each reply is the raw response with head, blank line and body; an empty one stands for a server
// that stays silent. An update is expected when the number read is greater than that of major and
// minor, so an equal one is not enough.
void tst_UpdateWindow::checkAgainstTheServer_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("updates");
    // Ends after the last header, so each row adds the blank line and the body. There is no
    // Content-Length: the body ends where the server closes the connection.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n";
    QTest::newRow("24 at 2.3") << 2 << 3 << ok + "\r\n24" << true;
    QTest::newRow("24 and a line break") << 2 << 3 << ok + "\r\n24\r\n" << true;
    QTest::newRow("23 at 2.3") << 2 << 3 << ok + "\r\n23" << false;
    QTest::newRow("22 at 2.3") << 2 << 3 << ok + "\r\n22" << false;
    // 2.4 is compared with 23 as it stands, so a dotted version in the file offers nothing.
    QTest::newRow("2.4 at 2.3") << 2 << 3 << ok + "\r\n2.4" << false;
    QTest::newRow("empty file") << 2 << 3 << ok + "\r\n" << false;
    // 30 is below 210, the number of 2.10, while 211 in the next row is above it.
    QTest::newRow("30 at 2.10") << 2 << 10 << ok + "\r\n30" << false;
    QTest::newRow("211 at 2.10") << 2 << 10 << ok + "\r\n211" << true;
    QTest::newRow("404 with a number in its page")
        << 2 << 3 << QByteArray("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n99") << false;
    QTest::newRow("server never answers") << 2 << 3 << QByteArray() << false;
}

void tst_UpdateWindow::checkAgainstTheServer() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QByteArray, reply);
    QFETCH(bool, updates);
    TestShell test;
    // Declared before the server because the handler looks at the window, while the window needs
    // the server's address to be built. The pointer is set below, before any request can come.
    QPointer<UpdateWindow> window;
    QString captionMeanwhile;
    bool buttonEnabledMeanwhile = true;
    bool waitPointerMeanwhile = false;
    // Runs in the middle of the check, the one moment when the waiting state can be seen. It only
    // notes the values: QVERIFY and QCOMPARE return without a value and cannot be used in a
    // function that must return a Reply.
    TestHttpServer server([&](const QByteArray& path) {
        captionMeanwhile = window->windowTitle();
        buttonEnabledMeanwhile = window->findChild<QPushButton*>("Command1")->isEnabled();
        waitPointerMeanwhile =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        TestHttpServer::Reply answer;
        answer.answer = !reply.isEmpty();
        answer.close = !reply.isEmpty();
        // The head keeps the line end of its last header, hence + 2, and serve() adds the blank
        // line itself; the body starts after all four characters. With an empty reply split is -1
        // and both parts come out empty, but then answer is false and nothing is sent.
        const int split = reply.indexOf("\r\n\r\n");
        answer.head = reply.left(split + 2);
        answer.body = reply.mid(split + 4);
        // Any other path gets a 404, so the rows that expect an update also prove that the window
        // asked for this one. The base address ends in a slash here, which must not double up in
        // the path.
        if (path != "/Soft/Zorv/LastVersion.txt")
            answer.head = "HTTP/1.1 404 Not Found\r\nConnection: close\r\n";
        return answer;
    });
    window = new UpdateWindow(test.shell, major, minor, server.url(QString()) + "/");
    // After a successful check the window closes itself, and the test still has to ask whether it
    // is visible. It is therefore kept alive and deleted by hand at the end.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Keeps the row in which the server never answers from waiting long.
    window->setTimeout(500);
    window->setUpdateKey(someKey);
    window->show();

    window->findChild<QPushButton*>("Command1")->click();

    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(captionMeanwhile, QStringLiteral("Please wait..."));
    QVERIFY(!buttonEnabledMeanwhile);
    QVERIFY(waitPointerMeanwhile);
    // The wait pointer must be gone again whatever the outcome was.
    QVERIFY(!QApplication::overrideCursor());
    if (updates) {
        QCOMPARE(test.started, QStringList{test.shell.installation.updaterProgram()});
        QCOMPARE(test.programEnded, 1);
        QCOMPARE(test.prompts.shown().size(), 0);
        QVERIFY(!window->isVisible());
    } else {
        QCOMPARE(test.started, QStringList());
        QCOMPARE(test.programEnded, 0);
        QCOMPARE(test.prompts.shown().size(), 1);
        // An up-to-date copy, a 404 and a silent server all get the same message.
        QCOMPARE(test.prompts.last()->text, UpdateWindow::textLatestOrOffline);
        QCOMPARE(test.prompts.last()->title, QStringLiteral("Zorv"));
        QCOMPARE(test.prompts.last()->icon, Prompts::Icon::Information);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), UpdateCheck::VersionTitle("Zorv", major, minor));
        QVERIFY(window->findChild<QPushButton*>("Command1")->isEnabled());
    }
    delete window;
}

void tst_UpdateWindow::noServerAtAll() {
    quint16 port = 0;
    {
        // Lets the system pick a free port and gives it up at the end of the block, so that
        // nothing should be listening there when the window tries to connect.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    TestShell test;
    UpdateWindow window(test.shell, 2, 3, QStringLiteral("http://127.0.0.1:%1").arg(port));
    window.setUpdateKey(someKey);
    window.show();
    for (int attempt = 0; attempt < 2; ++attempt) {  // the window stays usable for another try
        window.findChild<QPushButton*>("Command1")->click();
        QCOMPARE(test.prompts.shown().size(), attempt + 1);
        QCOMPARE(test.prompts.last()->text, UpdateWindow::textLatestOrOffline);
        QVERIFY(window.findChild<QPushButton*>("Command1")->isEnabled());
    }
    QCOMPARE(test.programEnded, 0);
    QCOMPARE(test.started, QStringList());
}

void tst_UpdateWindow::updaterThatCannotStartKeepsZorvRunning() {
    TestHttpServer server([](const QByteArray&) { return TestHttpServer::ok("24"); });
    TestShell test;
    // The shell still records the attempt in started but reports failure. The program must then
    // not end itself, or the user would be left with neither Zorv nor the updater.
    test.startSucceeds = false;
    UpdateWindow window(test.shell, 2, 3, server.url(QString()));
    window.setUpdateKey(someKey);
    window.show();

    window.findChild<QPushButton*>("Command1")->click();

    QCOMPARE(test.started, QStringList{test.shell.installation.updaterProgram()});
    QCOMPARE(test.programEnded, 0);
    QCOMPARE(test.prompts.shown().size(), 1);
    QCOMPARE(test.prompts.last()->text, UpdateWindow::textUpdaterMissing);
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Zorv 2.3"));
    QVERIFY(window.findChild<QPushButton*>("Command1")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

// The key rows fail in different ways: nothing at all, the right length with characters that are
// not hex, and hex that is two characters short of 64.
void tst_UpdateWindow::withoutAnUpdateKeyZorvSaysSoAndKeepsRunning_data() {
    QTest::addColumn<bool>("buildDefault");
    QTest::addColumn<QString>("key");
    QTest::newRow("build without a key") << true << QString();
    QTest::newRow("empty") << false << QString();
    QTest::newRow("not hex") << false << QString(64, QLatin1Char('x'));
    QTest::newRow("too short") << false << someKey.left(62);
}

void tst_UpdateWindow::withoutAnUpdateKeyZorvSaysSoAndKeepsRunning() {
    QFETCH(bool, buildDefault);
    QFETCH(QString, key);
    // The first row relies on the build's own key being empty; in a build that carries one the
    // check would go ahead, so the row is skipped.
    if (buildDefault && *build::updatePublicKey) QSKIP("this build carries an update key");
    // Offers 99 against 23, so nothing but the key can hold the update back. The request count of
    // 0 below shows that the window stops before it contacts the server.
    TestHttpServer server([](const QByteArray&) { return TestHttpServer::ok("99"); });
    TestShell test;
    UpdateWindow window(test.shell, 2, 3, server.url(QString()));
    if (!buildDefault) window.setUpdateKey(key);
    window.show();

    window.findChild<QPushButton*>("Command1")->click();

    QCOMPARE(test.prompts.shown().size(), 1);
    QCOMPARE(test.prompts.last()->text,
             QStringLiteral("بروز رساني در اين نسخه از نرم افزار راه اندازي نشده است. "
                            "براي دريافت نسخه جديد با سازنده نرم افزار تماس بگيريد."));
    QCOMPARE(test.prompts.last()->title, QStringLiteral("Zorv"));
    QCOMPARE(test.started, QStringList());
    QCOMPARE(test.programEnded, 0);
    QCOMPARE(server.requests().size(), 0);
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Zorv 2.3"));
    QVERIFY(window.findChild<QPushButton*>("Command1")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

void tst_UpdateWindow::mainWindowOpensTheUpdateWindow() {
    TestShell test;
    QVERIFY(test.folder.isValid());
    MainWindow main(test.shell);
    main.show();
    QString opened;
    bool modal = false;
    QTimer poll;
    // The click below does not return while the modal window is open, so the timer has to be
    // running beforehand. It fires inside that window's event loop, notes what is open and closes
    // it, which lets the click return. If no window opens, the name stays empty and the comparison
    // fails.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (QWidget* window = QApplication::activeModalWidget()) {
            opened = window->objectName();
            modal = window->isModal() && window->parentWidget() == &main;
            poll.stop();
            window->close();
        }
    });
    poll.start(20);

    main.findChild<QPushButton*>("Command17")->click();

    QCOMPARE(opened, QStringLiteral("FrmUpdate"));
    QVERIFY(modal);
    QVERIFY(main.isVisible());
    QCOMPARE(test.programEnded, 0);
}

ZORV_TEST_MAIN(tst_UpdateWindow)
#include "tst_UpdateWindow.moc"
