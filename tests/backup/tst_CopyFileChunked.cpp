/*
 * Runs CopyFileChunked with hooks that count its chunks, cancel it or reject its result, and with
 * disks and limits too small for it. Every test gets a fresh folder from init, fills it with
 * random bytes and afterwards compares both the contents and the whole file listing. The listing
 * matters as much as the bytes, since it exposes a leftover temporary file. Limits set on the
 * process are lifted before any result is checked.
 */
#include "DamagedDatabases.h"
#include "TestMain.h"
#include "backup/CopyFileChunked.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

// The chunked copy on its own: exact bytes over whatever was there, and a copy that fails or
// is cut short leaves the destination as it was, with no half-written file beside it.
class tst_CopyFileChunked final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString& name) const { return m_dir->filePath(name); }
    static QByteArray randomBytes(int size) {
        // Rounded up to whole 32-bit words for fillRange, then cut back: a size of 5 makes 8
        // bytes, fills two words and keeps 5.
        QByteArray bytes((size + 3) / 4 * 4, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        bytes.truncate(size);
        return bytes;
    }
    // A failed check in here returns from this helper only, and the test goes on. The file is
    // closed on return, so the bytes are there for the copy to read.
    static void write(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), qint64(bytes.size()));
    }
    // An unreadable file and an empty one both give no bytes. In the empty-source rows it is
    // therefore the file listing that proves the copy exists.
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Every file in the folder: a temporary copy left behind shows up here.
    QStringList files() const { return QDir(m_dir->path()).entryList(QDir::Files, QDir::Name); }
    // Chunks of an odd size, so that neither the kernel's copy nor the plain one sees round pieces.
    static constexpr qint64 kChunk = 3 * 4096 + 7;

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void copiesExactBytesInChunks_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("existing");  // -1: no destination yet
        QTest::addColumn<qint64>("chunk");
        QTest::addColumn<bool>("kernel");
        const int chunk = int(kChunk);
        // Each case runs twice, because the kernel's copy and the plain one must give the same
        // result.
        for (const bool kernel : {true, false}) {
            const char* way = kernel ? "kernel copy: " : "plain copy: ";
            const auto row = [way](const char* name) { return QByteArray(way) + name; };
            QTest::newRow(row("empty source").constData()) << 0 << -1 << kChunk << kernel;
            QTest::newRow(row("one byte").constData()) << 1 << -1 << kChunk << kernel;
            QTest::newRow(row("one chunk less a byte").constData()) << chunk - 1 << -1 << kChunk << kernel;
            QTest::newRow(row("exactly one chunk").constData()) << chunk << -1 << kChunk << kernel;
            QTest::newRow(row("one chunk and a byte").constData()) << chunk + 1 << -1 << kChunk << kernel;
            // 36890 bytes go over 49180, so a copy that failed to drop the old tail would show up
            // in the comparison.
            QTest::newRow(row("over a longer file").constData()) << 3 * chunk + 5 << 4 * chunk << kChunk << kernel;
            QTest::newRow(row("over a shorter file").constData()) << 3 * chunk + 5 << 10 << kChunk << kernel;
            QTest::newRow(row("empty source over a file").constData()) << 0 << 5000 << kChunk << kernel;
            // A chunk longer than the plain copy's buffer goes through in several reads and writes.
            QTest::newRow(row("chunks of the window's size").constData()) << int(kCopyChunkSize) + 3 << -1 << kCopyChunkSize
                                                              << kernel;
        }
    }
    void copiesExactBytesInChunks() {
        QFETCH(int, size);
        QFETCH(int, existing);
        QFETCH(qint64, chunk);
        QFETCH(bool, kernel);
        const QByteArray source = randomBytes(size);
        write(path("source"), source);
        if (existing >= 0) write(path("copy"), randomBytes(existing));

        int chunks = 0;
        CopyOptions hooks;
        hooks.chunkSize = chunk;
        hooks.kernelCopy = kernel;
        // Called before each chunk with the bytes already copied. Only the last chunk may be
        // short, so that number is always a whole multiple of the chunk size.
        hooks.beforeChunk = [&](qint64 done, qint64 total) {
            QCOMPARE(done, chunks * chunk);
            QCOMPARE(total, qint64(size));
            ++chunks;
        };
        CopyFailure failure;
        QVERIFY2(CopyFileChunked(path("source"), path("copy"), hooks, &failure), qPrintable(failure.description));
        QCOMPARE(read(path("copy")), source);
        // Division rounded up: 12296 bytes in chunks of 12295 give 24590 / 12295 = 2, and an empty
        // source gives 0, so the hook is not called at all.
        QCOMPARE(chunks, int((size + chunk - 1) / chunk));
        QCOMPARE(files(), QStringList({"copy", "source"}));
    }

    void cutCopyLeavesDestinationAsItWas_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("cutAt");  // the question that answers yes, counted from 1
        QTest::newRow("over an older backup") << true << 6;
        QTest::newRow("to a new name") << false << 6;
        // The last question comes after the flush, when only the rename is left.
        QTest::newRow("over an older backup, while flushing") << true << 21;
        QTest::newRow("to a new name, while flushing") << false << 21;
    }
    void cutCopyLeavesDestinationAsItWas() {
        QFETCH(bool, existing);
        QFETCH(int, cutAt);
        // Exactly 20 chunks, so questions 1 to 20 belong to the chunks and question 21 is the one
        // after the flush.
        write(path("source"), randomBytes(int(20 * kChunk)));
        const QByteArray before = randomBytes(7000);
        if (existing) write(path("copy"), before);

        int chunks = 0;
        int asked = 0;
        CopyOptions hooks;
        hooks.chunkSize = kChunk;
        hooks.beforeChunk = [&chunks](qint64, qint64) { ++chunks; };
        // Says yes once only. A copy that ignored the answer and asked again would get a no and
        // push asked past cutAt.
        hooks.cancelled = [&] { return ++asked == cutAt; };
        CopyFailure failure;
        QVERIFY(!CopyFileChunked(path("source"), path("copy"), hooks, &failure));
        QCOMPARE(failure.kind, CopyFailure::Kind::Cancelled);
        QCOMPARE(asked, cutAt);
        // A chunk is announced before its question is asked: cutting at question 6 has already
        // announced 6 chunks, not 5. Cutting at 21 finds all 20 announced.
        QCOMPARE(chunks, qMin(cutAt, 20));
        QCOMPARE(QFile::exists(path("copy")), existing);
        if (existing) QCOMPARE(read(path("copy")), before);
        QCOMPARE(files(), existing ? QStringList({"copy", "source"}) : QStringList({"source"}));
    }

    void failedCopyTouchesNothing_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<CopyFailure::Kind>("kind");
        QTest::newRow("source missing") << "missing" << "copy" << false << CopyFailure::Kind::Io;
        QTest::newRow("destination folder missing") << "source" << "no-such-folder/copy" << false
                                                    << CopyFailure::Kind::Io;
        QTest::newRow("copy found unsound") << "source" << "copy" << true << CopyFailure::Kind::Rejected;
        // The destination exists but is a folder, which the copy must not replace.
        QTest::newRow("destination is a folder") << "source" << "folder" << false << CopyFailure::Kind::Io;
    }
    void failedCopyTouchesNothing() {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, rejected);
        QFETCH(CopyFailure::Kind, kind);
        write(path("source"), randomBytes(10000));
        const QByteArray before = randomBytes(3000);
        // Written for every row, also where the copy aims elsewhere, so the checks at the end are
        // the same for all.
        write(path("copy"), before);
        QVERIFY(QDir(m_dir->path()).mkdir("folder"));

        CopyOptions hooks;
        QString checked;
        // An empty answer accepts the copy, and any other text rejects it and becomes the
        // failure's description. checked stays empty when the copy fails before it gets this far.
        hooks.verify = [&](const QString& copy) {
            checked = copy;
            return rejected ? QStringLiteral("not a database") : QString();
        };
        CopyFailure failure;
        QVERIFY(!CopyFileChunked(path(source), path(destination), hooks, &failure));
        QCOMPARE(failure.kind, kind);
        QVERIFY(!failure.description.isEmpty());
        if (rejected) QCOMPARE(failure.description, QStringLiteral("not a database"));
        // The check looks at the copy itself, never at the file it is to replace.
        if (!checked.isEmpty()) QVERIFY(checked != path("copy"));
        QCOMPARE(read(path("copy")), before);
        // The listing holds plain files only, so the folder made above is not in it.
        QCOMPARE(files(), QStringList({"copy", "source"}));
    }

    // A write that fails gives the system's own description of why, and leaves nothing behind.
    void failedWriteSaysWhy_data() {
        QTest::addColumn<bool>("kernel");
        QTest::addColumn<bool>("fullDisk");  // false: a limit on the size of files this process writes
        QTest::newRow("kernel copy, full disk") << true << true;
        QTest::newRow("plain copy, full disk") << false << true;
        QTest::newRow("kernel copy, file size limit") << true << false;
        QTest::newRow("plain copy, file size limit") << false << false;
    }
    void failedWriteSaysWhy() {
        QFETCH(bool, kernel);
        QFETCH(bool, fullDisk);
        // 300 KiB is more than both the 128 KiB disk and the 100 KiB limit. It is written before
        // the limit is set, or this write would fail too.
        write(path("source"), randomBytes(300 * 1024));
        TinyDisk disk(128 * 1024);
        QString destination = path("copy");
        if (fullDisk) {
            // Only the full-disk rows need the mount, so the file size rows still run without the
            // right to mount.
            if (!disk.isMounted()) QSKIP(qPrintable("no tiny disk: " + disk.error()));
            destination = disk.path("copy");
            write(destination, "older backup");
        }
#ifdef Q_OS_UNIX
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the copy can report.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (!fullDisk) {
            rlimit limit = before;
            // Only the soft limit is lowered. The hard one stays, so the process may raise its
            // limit again afterwards.
            limit.rlim_cur = 100 * 1024;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
#else
        if (!fullDisk) QSKIP("no file size limit here");
#endif
        CopyOptions options;
        options.kernelCopy = kernel;
        CopyFailure failure;
        const bool copied = CopyFileChunked(path("source"), destination, options, &failure);
#ifdef Q_OS_UNIX
        // Restored before the first check, because a failed check returns at once and would leave
        // the limit in force for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldSignal);
#endif
        QVERIFY(!copied);
        QCOMPARE(failure.kind, CopyFailure::Kind::Io);
        QCOMPARE(failure.description, fullDisk ? QStringLiteral("No space left on device") : QStringLiteral("File too large"));
        // The temporary copy would lie on the tiny disk in these rows, so that folder is listed as
        // well.
        if (fullDisk) QCOMPARE(QDir(disk.path({})).entryList(QDir::Files), QStringList{"copy"});
        if (fullDisk) QCOMPARE(read(destination), QByteArray("older backup"));
        // In the file size rows this shows that no part of the copy remained under its final name
        // or any other.
        QCOMPARE(files(), QStringList({"source"}));
    }
};

ZORV_TEST_MAIN(tst_CopyFileChunked)
#include "tst_CopyFileChunked.moc"
