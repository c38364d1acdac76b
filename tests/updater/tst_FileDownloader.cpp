/*
 * Runs single downloads of FileDownloader against prepared replies, and in the last test against a
 * real nginx, then compares the file on disk and the events raised. DownloadFile() returns when
 * the download is over, true for a complete file and false otherwise, so an EventLog connected
 * before the call holds all events after it. Limits such as time-out, deadline, progress floor,
 * maximum length and the free-space probe are set before the call. A failed or cancelled download
 * must leave no file, and a cancel raises no error.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "TestHttpServer.h"
#include "updater/FileDownloader.h"

namespace {

// A pattern that shows misplaced data: 7*i alone repeats every 256 bytes, and i / 251 shifts it.
// Byte 0 is 0 but byte 1024 is 4 (7168 is a multiple of 256, plus 1024 / 251 = 4), so a piece
// written twice or in the wrong place does not compare equal.
QByteArray Body(int size) {
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return body;
}

// Every event of one download, in the order raised.
struct EventLog {
    // The connections have no context object and hold this, so the log must stay where it is, and
    // alive, for as long as the downloader raises events. Create it after the downloader and
    // before DownloadFile().
    explicit EventLog(FileDownloader& downloader) {
        QObject::connect(&downloader, &FileDownloader::DownloadErrors, [this](const QString& t) {
            errors << t;
            all << "error";
        });
        QObject::connect(&downloader, &FileDownloader::DownloadEvents,
                         [this](const QString& t) { all << "event:" + t; });
        QObject::connect(&downloader, &FileDownloader::DowloadComplete, [this] {
            ++completions;
            all << "complete";
        });
        QObject::connect(&downloader, &FileDownloader::DownloadProgress, [this](const QString& p) {
            progress << p;
            all << "progress";
        });
    }
    // One mark per event in order of arrival: "error", "complete", "progress" or "event:" with its
    // text. The lists below keep the texts apart from the order.
    QStringList all;
    QStringList errors;
    // Percentages as the signal carries them, as text.
    QStringList progress;
    int completions = 0;
};

}  // namespace

// A _data slot runs before the init() of its rows, when neither folder nor server exists. Rows
// therefore hold relative paths, and "{address}" where the text will name the server's address.
class tst_FileDownloader final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void wholeFileIsWritten_data();
    void wholeFileIsWritten();
    void badReplyEndsWithItsTextAndNoFile_data();
    void badReplyEndsWithItsTextAndNoFile();
    void noServerAtAll();
    void slowReplyIsStoppedAndLeavesNoFile_data();
    void slowReplyIsStoppedAndLeavesNoFile();
    void bodyLongerThanAnnouncedWritesOnlyTheAnnouncedBytes();
    void cancelEndsQuietlyAndLeavesNoFile_data();
    void cancelEndsQuietlyAndLeavesNoFile();
    void notEnoughFreeSpaceWritesNothing();
    void lengthAboveTheMaximumIsRefusedUnwritten_data();
    void lengthAboveTheMaximumIsRefusedUnwritten();
    void unwritableDestinationIsAWriteError_data();
    void unwritableDestinationIsAWriteError();
    void percentageRoundsHalfToEven_data();
    void percentageRoundsHalfToEven();
    void realServerAnswersTheRangeWith206();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each data row gets an empty folder; replacing the pointer deletes the one before with all its
// files.
void tst_FileDownloader::init() { m_dir = std::make_unique<QTemporaryDir>(); }

void tst_FileDownloader::wholeFileIsWritten_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("existingSize");
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("200") << QByteArray("200 OK") << 5000 << 0 << "setup.exe";
    QTest::newRow("206") << QByteArray("206 Partial Content") << 5000 << 0 << "setup.exe";
    QTest::newRow("one byte") << QByteArray("200 OK") << 1 << 0 << "setup.exe";
    // Three full pieces of 1024 and no short one at the end, where an extra empty piece or a
    // missed end would show.
    QTest::newRow("exact pieces") << QByteArray("200 OK") << 3 * 1024 << 0 << "setup.exe";
    // 3000 bytes over a file of 10000: without truncation 7000 old bytes would remain behind the
    // new ones.
    QTest::newRow("older file was longer") << QByteArray("200 OK") << 3000 << 10000 << "setup.exe";
    // One missing folder is created for the file; two are an error, as
    // unwritableDestinationIsAWriteError() shows.
    QTest::newRow("folder one level deep") << QByteArray("200 OK") << 5000 << 0 << "new/setup.exe";
}

void tst_FileDownloader::wholeFileIsWritten() {
    QFETCH(QByteArray, status);
    QFETCH(int, size);
    QFETCH(int, existingSize);
    QFETCH(QString, relativePath);
    const QByteArray body = Body(size);
    TestHttpServer server([&](const QByteArray&) {
        // A 206 is accepted only with the range of the whole file, so its row adds one: for 5000
        // bytes "bytes 0-4999/5000", the last position being size - 1.
        return TestHttpServer::ok(body, status,
                                  status.startsWith("206")
                                      ? "Content-Range: bytes 0-" + QByteArray::number(size - 1) + "/" +
                                            QByteArray::number(size) + "\r\n"
                                      : QByteArray());
    });
    const QString destination = m_dir->filePath(relativePath);
    // The block closes the old file, so that its bytes are on disk before the download opens the
    // same path.
    if (existingSize > 0) {
        QFile old(destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(existingSize, 'x'));
    }

    FileDownloader downloader;
    EventLog log(downloader);
    QVERIFY(downloader.DownloadFile(server.url("/Soft/Zorv/setup-Zorv.exe"), destination));

    QVERIFY2(log.errors.isEmpty(), qPrintable(log.errors.join('|')));
    QCOMPARE(log.all.first(), QStringLiteral("event:Getting file information"));
    // Completion comes last, after the final progress event, so a receiver may use the file at
    // once.
    QCOMPARE(log.all.last(), QStringLiteral("complete"));
    QCOMPARE(log.completions, 1);
    // One progress event per piece of at most 1024 bytes, the last one at 100.
    QVERIFY(log.progress.size() >= (size + 1023) / 1024);
    // Five events are the least for 5000 bytes: (5000 + 1023) / 1024 is 5 in whole numbers, four
    // full pieces and one of 904.
    QCOMPARE(log.progress.last(), QStringLiteral("100"));
    // Compared as numbers, since as text "9" would come after "45". Equal neighbours are fine: a
    // large file has many pieces per percent.
    for (int i = 1; i < log.progress.size(); ++i)
        QVERIFY(log.progress[i - 1].toInt() <= log.progress[i].toInt());
    QFile file(destination);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);
    // One GET does it all; length and status are taken from its reply and not from a request sent
    // ahead.
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().first().startsWith("GET /Soft/Zorv/setup-Zorv.exe HTTP/1.1\r\n"));
    // Checked without what follows the dash: the download starts at byte 0 and does not resume an
    // older file.
    QVERIFY2(server.requests().first().contains("\r\nRange: bytes=0-"),
             server.requests().first().constData());
}

void tst_FileDownloader::badReplyEndsWithItsTextAndNoFile_data() {
    QTest::addColumn<TestHttpServer::Reply>("reply");
    QTest::addColumn<QString>("error");
    // Followed by the status line and one CR, or by "<nothing>" when no status line was received.
    const QString other = QStringLiteral("The server returned the following response:\r\r");
    const QString reset = QStringLiteral("The connection with the server was reset.");
    const QString nothing = QStringLiteral("Nothing to download!");
    using S = TestHttpServer;

    QTest::newRow("204") << S::status("HTTP/1.1 204 No Content") << nothing;
    QTest::newRow("401") << S::status("HTTP/1.1 401 Unauthorized",
                                      "WWW-Authenticate: Basic realm=\"zorv\"\r\n")
                         << QStringLiteral("Authorization failed!");
    QTest::newRow("404") << S::status("HTTP/1.1 404 Not Found")
                         << QStringLiteral("The file, \"{address}\" was not found!");
    QTest::newRow("500") << S::status("HTTP/1.1 500 Internal Server Error")
                         << other + QStringLiteral("HTTP/1.1 500 Internal Server Error\r");
    QTest::newRow("416") << S::status("HTTP/1.1 416 Range Not Satisfiable")
                         << other + QStringLiteral("HTTP/1.1 416 Range Not Satisfiable\r");
    // The error quotes the 302 itself; had the Location been followed, the text would come from
    // the failed second connection.
    QTest::newRow("redirect is not followed")
        << S::status("HTTP/1.1 302 Found", "Location: http://127.0.0.1:1/elsewhere.exe\r\n")
        << other + QStringLiteral("HTTP/1.1 302 Found\r");

    // HTTP allows a body that ends with the connection, but then a cut could not be told from the
    // end, so it is refused.
    S::Reply noLength = S::ok(Body(3000));
    noLength.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    QTest::newRow("no Content-Length") << noLength << nothing;
    S::Reply zero = S::ok({});
    QTest::newRow("Content-Length 0") << zero << nothing;
    // A value that does not start as a number, or is negative, counts like none at all. Digits
    // followed by something else get an error of their own below.
    S::Reply letters = S::ok(Body(3000));
    letters.head = "HTTP/1.1 200 OK\r\nContent-Length: many\r\nConnection: close\r\n";
    QTest::newRow("Content-Length not a number") << letters << nothing;
    S::Reply negative = S::ok(Body(3000));
    negative.head = "HTTP/1.1 200 OK\r\nContent-Length: -3000\r\nConnection: close\r\n";
    QTest::newRow("Content-Length negative") << negative << nothing;
    // 3000000000 is above 2147483647, the largest signed 32-bit number; the announcement is
    // refused and the 3000 bytes are not written.
    S::Reply huge = S::ok(Body(3000));
    huge.head = "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\nConnection: close\r\n";
    huge.sendBytes = 3000;
    QTest::newRow("Content-Length above 2 GiB") << huge << QStringLiteral("Error: Overflow occurred.");

    // Qt joins repeated headers with ", ", so two Content-Length headers reach the downloader
    // as one value; both forms are sent here as they go over the wire.
    const QString badLength = QStringLiteral("Error: Invalid Content-Length occurred.");
    // Puts the row's head in place of the one ok() made, so the body can disagree with its
    // headers.
    const auto withHead = [](const QByteArray& head, const QByteArray& body) {
        S::Reply reply = S::ok(body);
        reply.head = head + "Connection: close\r\n";
        return reply;
    };
    QTest::newRow("two Content-Length headers, same value")
        << withHead("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nContent-Length: 3000\r\n", Body(3000))
        << badLength;
    // The names also differ in case, which HTTP ignores, so both are the same header. Neither
    // value may be picked, though the body fits the second.
    QTest::newRow("two Content-Length headers, other values")
        << withHead("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\ncontent-length: 5000\r\n", Body(5000))
        << badLength;
    QTest::newRow("Content-Length as a list")
        << withHead("HTTP/1.1 200 OK\r\nContent-Length: 3000, 3000\r\n", Body(3000)) << badLength;
    QTest::newRow("Content-Length with junk after the digits")
        << withHead("HTTP/1.1 200 OK\r\nContent-Length: 10240abc\r\n", Body(10240)) << badLength;
    QTest::newRow("Content-Length with a plus sign")
        << withHead("HTTP/1.1 200 OK\r\nContent-Length: +3000\r\n", Body(3000)) << badLength;

    // The request asks for the whole file from byte 0; a 206 must carry exactly that range.
    const QString badRange = QStringLiteral("Error: Invalid Content-Range occurred.");
    // Builds a 206 with its range and size given separately, so that they can contradict each
    // other. A null range leaves the header out altogether.
    const auto partial = [&](const QByteArray& range, int size) {
        return withHead("HTTP/1.1 206 Partial Content\r\nContent-Length: " + QByteArray::number(size) +
                            "\r\n" + (range.isNull() ? QByteArray() : "Content-Range: " + range + "\r\n"),
                        Body(size));
    };
    QTest::newRow("206 without Content-Range") << partial({}, 3000) << badRange;
    // Consistent in itself, 1000 bytes for positions 0 to 999, but the file has 3000: stored, it
    // would pass for the whole.
    QTest::newRow("206 of the file's first part") << partial("bytes 0-999/3000", 1000) << badRange;
    QTest::newRow("206 of a later part") << partial("bytes 100-2999/3000", 2900) << badRange;
    // The range promises 3000 bytes and Content-Length only 2000.
    QTest::newRow("206 whose range is longer than its body")
        << partial("bytes 0-2999/3000", 2000) << badRange;
    // The star is valid HTTP for a length the server does not know, but it leaves open whether
    // these 3000 bytes are all.
    QTest::newRow("206 of unknown whole length") << partial("bytes 0-2999/*", 3000) << badRange;
    QTest::newRow("206 in another unit") << partial("items 0-2999/3000", 3000) << badRange;
    QTest::newRow("206 with two Content-Range headers")
        << withHead(
               "HTTP/1.1 206 Partial Content\r\nContent-Length: 3000\r\nContent-Range: bytes 0-2999/3000\r\n"
               "Content-Range: bytes 0-2999/3000\r\n",
               Body(3000))
        << badRange;

    // ok() announces 50000 and 20000 are sent before the close, so this is a loss and must not end
    // as a shorter file.
    S::Reply cut = S::ok(Body(50000));
    cut.sendBytes = 20000;
    QTest::newRow("connection cut mid-body") << cut << reset;
    S::Reply cutAtOnce = S::ok(Body(50000));
    // The headers arrive in full and the connection ends before the first byte of the body, which
    // gives the same text.
    cutAtOnce.sendBytes = 0;
    QTest::newRow("connection cut before the body") << cutAtOnce << reset;

    // Bytes that are not HTTP, a hang-up and plain silence all end in "<nothing>": what counts is
    // that no status line came.
    S::Reply garbage;
    garbage.head = "SPAM";
    QTest::newRow("no status line") << garbage << other + QStringLiteral("<nothing>");
    S::Reply hangUp;
    hangUp.answer = false;
    QTest::newRow("hangs up without answering") << hangUp << other + QStringLiteral("<nothing>");
    S::Reply silent;
    silent.answer = false;
    silent.close = false;
    QTest::newRow("accepts and never answers: time-out") << silent << other + QStringLiteral("<nothing>");
}

void tst_FileDownloader::badReplyEndsWithItsTextAndNoFile() {
    QFETCH(TestHttpServer::Reply, reply);
    QFETCH(QString, error);
    TestHttpServer server([&](const QByteArray&) { return reply; });
    const QString destination = m_dir->filePath("setup-Zorv.exe");

    FileDownloader downloader;
    // Ends the row with the silent server after half a second. The other rows get their reply or
    // their hang-up well before.
    downloader.setTimeout(500);
    EventLog log(downloader);
    const QString address = server.url("/Soft/Zorv/setup-Zorv.exe");
    QVERIFY(!downloader.DownloadFile(address, destination));

    // The placeholder is filled in here, where the port is known. Exactly one error is expected,
    // so a failure is not reported a second time while cleaning up.
    QCOMPARE(log.errors, QStringList{error.replace(QLatin1String("{address}"), address)});
    QCOMPARE(log.completions, 0);
    QVERIFY(!QFile::exists(destination));
}

void tst_FileDownloader::noServerAtAll() {
    // A port that was free a moment ago: nobody listens there.
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free one; leaving the block closes the probe, and a
        // connection to that port is then refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString destination = m_dir->filePath("setup-Zorv.exe");
    FileDownloader downloader;
    EventLog log(downloader);
    QVERIFY(!downloader.DownloadFile(QStringLiteral("http://127.0.0.1:%1/Soft/Zorv/setup-Zorv.exe").arg(port),
                                     destination));
    // A refused connection gives the same text as a server that never answers.
    QCOMPARE(log.errors,
             QStringList{QStringLiteral("The server returned the following response:\r\r<nothing>")});
    QCOMPARE(log.completions, 0);
    QVERIFY(!QFile::exists(destination));
}

void tst_FileDownloader::slowReplyIsStoppedAndLeavesNoFile_data() {
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<qint64>("floorBytes");
    QTest::addColumn<int>("windowMs");
    QTest::addColumn<TestHttpServer::Reply>("reply");
    // Each byte comes well within the silence time-out, so only a limit on the whole can stop it.
    TestHttpServer::Reply drip = TestHttpServer::ok(Body(150));
    drip.dripMs = 20;
    TestHttpServer::Reply silent;
    silent.answer = false;
    silent.close = false;
    // 2990 of 3000 bytes come at once and satisfy the first window; a later one gets nothing. The
    // ten missing bytes must not keep the download waiting.
    TestHttpServer::Reply held = TestHttpServer::ok(Body(3000));
    held.sendBytes = 2990;
    held.close = false;

    // Each row sets one limit and leaves the other at 0, so its name tells which of the two has to
    // act.
    QTest::newRow("deadline: the body drips") << 500 << qint64(0) << 0 << drip;
    QTest::newRow("deadline: the headers never come") << 500 << qint64(0) << 0 << silent;
    QTest::newRow("floor: the body drips") << 0 << qint64(1024) << 500 << drip;
    QTest::newRow("floor: the last bytes never come") << 0 << qint64(1024) << 500 << held;
}

void tst_FileDownloader::slowReplyIsStoppedAndLeavesNoFile() {
    QFETCH(int, deadlineMs);
    QFETCH(qint64, floorBytes);
    QFETCH(int, windowMs);
    QFETCH(TestHttpServer::Reply, reply);
    TestHttpServer server([&](const QByteArray&) { return reply; });
    const QString destination = m_dir->filePath("setup-Zorv.exe.manifest");

    FileDownloader downloader;
    // A minute of silence is allowed, so the ordinary time-out cannot be what ends these rows.
    downloader.setTimeout(60000);
    downloader.setDeadline(deadlineMs);
    downloader.setProgressFloor(floorBytes, windowMs);
    EventLog log(downloader);
    QVERIFY(!downloader.DownloadFile(server.url("/Soft/Zorv/setup-Zorv.exe.manifest"), destination));

    // Deadline and floor share one text; it differs from the "<nothing>" of the ordinary time-out
    // even where no header came.
    QCOMPARE(log.errors, QStringList{QStringLiteral("Error: Time-out occurred.")});
    QCOMPARE(log.completions, 0);
    QVERIFY(!QFile::exists(destination));
}

void tst_FileDownloader::bodyLongerThanAnnouncedWritesOnlyTheAnnouncedBytes() {
    // HTTP frames the body by its Content-Length; what follows it is not part of the file.
    const QByteArray body = Body(8000);
    // All 8000 bytes are sent, under a head that announces 3000.
    TestHttpServer::Reply reply = TestHttpServer::ok(body);
    reply.head = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nConnection: close\r\n";
    TestHttpServer server([&](const QByteArray&) { return reply; });
    const QString destination = m_dir->filePath("setup-Zorv.exe");

    FileDownloader downloader;
    EventLog log(downloader);
    QVERIFY(downloader.DownloadFile(server.url("/setup-Zorv.exe"), destination));
    QCOMPARE(log.errors, QStringList());
    QFile file(destination);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The surplus is dropped and the download still counts as a success.
    QCOMPARE(file.readAll(), body.left(3000));
}

void tst_FileDownloader::cancelEndsQuietlyAndLeavesNoFile_data() {
    QTest::addColumn<bool>("duringBody");
    QTest::newRow("before the headers") << false;
    QTest::newRow("during the body") << true;
}

void tst_FileDownloader::cancelEndsQuietlyAndLeavesNoFile() {
    QFETCH(bool, duringBody);
    TestHttpServer::Reply reply = TestHttpServer::ok(Body(100000));
    // Without an answer the download waits for headers; with one, 30000 of 100000 bytes arrive and
    // the rest is held back. In both cases only the cancel can end it soon.
    reply.answer = duringBody;
    reply.sendBytes = 30000;
    reply.close = false;
    TestHttpServer server([&](const QByteArray&) { return reply; });
    const QString destination = m_dir->filePath("setup-Zorv.exe");

    FileDownloader downloader;
    downloader.setTimeout(60000);
    EventLog log(downloader);
    bool sawFile = false;
    if (duringBody) {
        QObject::connect(&downloader, &FileDownloader::DownloadProgress, [&] {
            // Proves that the file existed when the cancel came, so its absence at the end means
            // it was deleted and not merely never made.
            sawFile = QFile::exists(destination);
            // Called from within the downloader's own signal, so it has to cope with a cancel in
            // the middle of handling a piece.
            downloader.Cancel();
        });
    } else {
        // Fires while DownloadFile() is waiting, which shows that events are still processed
        // during the call.
        QTimer::singleShot(100, &downloader, [&] { downloader.Cancel(); });
    }
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!downloader.DownloadFile(server.url("/setup-Zorv.exe"), destination));

    // Half of the 60 s time-out: generous for a slow machine, yet clearly below the wait that an
    // ignored cancel would take.
    QVERIFY2(clock.elapsed() < 30000, "the cancel waited for the time-out");
    QCOMPARE(sawFile, duringBody);
    QCOMPARE(log.errors, QStringList());
    QCOMPARE(log.completions, 0);
    // The 30000 bytes would make some 30 pieces. One event means that nothing more was handled
    // after the cancel in its handler.
    QCOMPARE(log.progress.size(), duringBody ? 1 : 0);
    QVERIFY(!QFile::exists(destination));
}

void tst_FileDownloader::notEnoughFreeSpaceWritesNothing() {
    const QByteArray body = Body(5000);
    TestHttpServer server([&](const QByteArray&) { return TestHttpServer::ok(body); });
    const QString destination = m_dir->filePath("new/setup-Zorv.exe");

    FileDownloader downloader;
    QString askedFolder;
    downloader.setFreeSpaceProbe([&](const QString& folder) {
        askedFolder = folder;
        // One byte less than the 5000 announced, the closest case that must be refused.
        return qint64(4999);
    });
    EventLog log(downloader);
    QVERIFY(!downloader.DownloadFile(server.url("/setup-Zorv.exe"), destination));
    QCOMPARE(log.errors,
             QStringList{QStringLiteral("There is not enough free space on disk for this file.")});
    QCOMPARE(log.completions, 0);
    // The folder still to be created lies on the drive of the folder above it.
    QCOMPARE(QDir(askedFolder).canonicalPath(), QDir(m_dir->path()).canonicalPath());
    // The space is checked before the folder is made, so a refusal leaves no empty folder behind.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("new")));
}

void tst_FileDownloader::unwritableDestinationIsAWriteError_data() {
    QTest::addColumn<QString>("relativePath");
    // Only the last missing folder would be created; here "one" is missing as well.
    QTest::newRow("folder two levels deep") << "one/two/setup-Zorv.exe";
    QTest::newRow("destination is a folder") << "folder";
}

void tst_FileDownloader::unwritableDestinationIsAWriteError() {
    QFETCH(QString, relativePath);
    // Made for both rows: in the second it is itself the destination and cannot be opened as a
    // file.
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    const QByteArray body = Body(5000);
    TestHttpServer server([&](const QByteArray&) { return TestHttpServer::ok(body); });

    FileDownloader downloader;
    EventLog log(downloader);
    QVERIFY(!downloader.DownloadFile(server.url("/setup-Zorv.exe"), m_dir->filePath(relativePath)));
    QCOMPARE(log.errors.size(), 1);
    // Number and wording come from the system and vary, so only their form is checked: two CRs,
    // "Error", digits, a colon and some text.
    QVERIFY2(QRegularExpression("^Cannot write file to disk\\.\r\rError \\d+: .+$")
                 .match(log.errors.first())
                 .hasMatch(),
             qPrintable(log.errors.first()));
    QCOMPARE(log.completions, 0);
    // Cleaning up after the failure must not remove a folder that was there before, nor leave
    // "one" half made.
    QVERIFY(QFileInfo(m_dir->filePath("folder")).isDir());
    QVERIFY(!QFileInfo::exists(m_dir->filePath("one")));
}

void tst_FileDownloader::lengthAboveTheMaximumIsRefusedUnwritten_data() {
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("300 MB announced, 64 allowed") << qint64(300000000) << false;
    QTest::newRow("one byte over") << qint64(65) << false;
    QTest::newRow("exactly the maximum") << qint64(64) << true;
}

void tst_FileDownloader::lengthAboveTheMaximumIsRefusedUnwritten() {
    QFETCH(qint64, announced);
    QFETCH(bool, accepted);
    // The server keeps the connection open and would go on sending: only the announcement counts.
    const QByteArray body = Body(static_cast<int>(qMin<qint64>(announced, 256 * 1024)));
    TestHttpServer server([&](const QByteArray&) {
        TestHttpServer::Reply reply = TestHttpServer::ok(body);
        reply.head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(announced) + "\r\n";
        // Closes only where the whole announced body is sent, at 64 and 65 bytes. The large row
        // stays open, so that a cut connection cannot be the reason for the refusal.
        reply.close = announced == body.size();
        return reply;
    });
    const QString destination = m_dir->filePath("setup-Zorv.exe.manifest.sig");

    FileDownloader downloader;
    // The limit is inclusive: 64 passes and 65 does not.
    downloader.setMaximumLength(64);
    EventLog log(downloader);
    QCOMPARE(downloader.DownloadFile(server.url("/Soft/Zorv/setup-Zorv.exe.manifest.sig"), destination),
             accepted);

    if (accepted) {
        QCOMPARE(log.errors, QStringList());
        QFile file(destination);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
    } else {
        QCOMPARE(log.errors,
                 QStringList{QStringLiteral("The server announced %1 bytes; this file may have at most 64.")
                                 .arg(announced)});
        // No progress event means that the refusal came from the header alone, before any piece
        // was taken.
        QCOMPARE(log.progress, QStringList());
        QCOMPARE(log.completions, 0);
        QVERIFY(!QFile::exists(destination));
    }
}

void tst_FileDownloader::percentageRoundsHalfToEven_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<qint64>("percentage");
    // 880 pieces of 1024 bytes out of 2000000.
    QTest::newRow("45.056") << qint64(901120) << qint64(2000000) << qint64(45);
    // 1/8 is 12.5 and goes to the even 12, while 3/8 in the next row is 37.5 and goes to the even
    // 38. Rounding halves up would give 13 here.
    QTest::newRow("12.5 down") << qint64(1) << qint64(8) << qint64(12);
    QTest::newRow("37.5 up") << qint64(3) << qint64(8) << qint64(38);
    QTest::newRow("0.5 down") << qint64(1) << qint64(200) << qint64(0);
    QTest::newRow("66.67") << qint64(2) << qint64(3) << qint64(67);
    // The largest signed 32-bit length: times 100 it needs 64 bits, so a narrower product would
    // overflow.
    QTest::newRow("whole") << qint64(2147483647) << qint64(2147483647) << qint64(100);
    // More received than expected is not capped at 100; a caller that needs a limit has to set it.
    QTest::newRow("past the length") << qint64(3) << qint64(2) << qint64(150);
}

void tst_FileDownloader::percentageRoundsHalfToEven() {
    QFETCH(qint64, received);
    QFETCH(qint64, expected);
    QFETCH(qint64, percentage);
    QCOMPARE(FileDownloader::Percentage(received, expected), percentage);
}

void tst_FileDownloader::realServerAnswersTheRangeWith206() {
    const QString nginx = QStringLiteral("/usr/sbin/nginx");
    // Skipped rather than failed where nginx is missing, so the other tests do not depend on it.
    if (!QFileInfo(nginx).isExecutable()) QSKIP("nginx is not installed");

    QVERIFY(QDir(m_dir->path()).mkpath("www/Soft/Zorv"));
    const QByteArray body = Body(300000);
    {
        QFile file(m_dir->filePath("www/Soft/Zorv/setup-Zorv.exe"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
    }
    // The configuration needs a fixed number, so a free port is looked up first and released
    // again.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString root = m_dir->path();
    QFile config(m_dir->filePath("nginx.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Daemon and master mode are off, so nginx stays the very process that QProcess started and
    // terminate() reaches it. All its files lie in the temporary folder, and the port is no
    // privileged one, so no special rights are needed.
    config.write(
        QStringLiteral("daemon off; master_process off; worker_processes 1;\n"
                       "pid %1/nginx.pid; error_log %1/error.log;\n"
                       "events { worker_connections 64; }\n"
                       "http { access_log off;\n"
                       "  client_body_temp_path %1/t1; proxy_temp_path %1/t2; fastcgi_temp_path %1/t3;\n"
                       "  uwsgi_temp_path %1/t4; scgi_temp_path %1/t5;\n"
                       "  server { listen 127.0.0.1:%2; root %1/www; } }\n")
            .arg(root)
            .arg(port)
            .toUtf8());
    // Writes out what is buffered; nginx would otherwise read an empty or partial file.
    config.close();

    QProcess server;
    server.start(nginx, {"-p", root, "-c", config.fileName(), "-e", root + "/error.log"});
    QVERIFY(server.waitForStarted());
    // A failed QVERIFY returns from the function at once, and the guard stops nginx on that way
    // out too. Without it the server could still be using the folder that the next init() deletes.
    auto stop = qScopeGuard([&] {
        server.terminate();
        server.waitForFinished(5000);
    });
    QTcpSocket probe;
    // A started process need not be listening yet, so connecting is tried again for up to 10 s.
    // abort() comes first in each round because a socket left over from a failed try cannot
    // connect anew.
    QTRY_VERIFY_WITH_TIMEOUT(
        (probe.abort(), probe.connectToHost(QHostAddress::LocalHost, port), probe.waitForConnected(200)),
        10000);
    // The range of a fresh download covers the whole file, which nginx answers with 206.
    probe.write(
        "GET /Soft/Zorv/setup-Zorv.exe HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=0-\r\nConnection: "
        "close\r\n\r\n");
    QTRY_VERIFY(probe.canReadLine());
    // Makes sure that the download below really meets a 206 written by nginx and not by this
    // suite's own server.
    QCOMPARE(probe.readLine(), QByteArray("HTTP/1.1 206 Partial Content\r\n"));
    probe.abort();

    const QString destination = m_dir->filePath("download/setup-Zorv.exe");
    FileDownloader downloader;
    EventLog log(downloader);
    // The same range request, now from the downloader, into a folder it has to create.
    QVERIFY(downloader.DownloadFile(QStringLiteral("http://127.0.0.1:%1/Soft/Zorv/setup-Zorv.exe").arg(port),
                                    destination));
    QCOMPARE(log.errors, QStringList());
    QCOMPARE(log.completions, 1);
    QFile file(destination);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), body);

    const QString missing = QStringLiteral("http://127.0.0.1:%1/Soft/Zorv/missing.exe").arg(port);
    // A second download on the same object: the first must leave no state behind that disturbs it.
    QVERIFY(!downloader.DownloadFile(missing, m_dir->filePath("missing.exe")));
    // The list was still empty after the first download, so this single entry belongs to the
    // second.
    QCOMPARE(log.errors,
             QStringList{QStringLiteral("The file, \"") + missing + QStringLiteral("\" was not found!")});
    QVERIFY(!QFile::exists(m_dir->filePath("missing.exe")));
}

QTEST_MAIN(tst_FileDownloader)
#include "tst_FileDownloader.moc"
