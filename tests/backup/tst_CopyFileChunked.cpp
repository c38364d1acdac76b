#include "TestMain.h"
#include "backup/CopyFileChunked.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

// The chunked copy on its own: exact bytes over whatever was there, and a copy that fails or
// is cut short leaves the destination as it was, with no half-written file beside it.
class tst_CopyFileChunked final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString& name) const { return m_dir->filePath(name); }
    static QByteArray randomBytes(int size) {
        QByteArray bytes((size + 3) / 4 * 4, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        bytes.truncate(size);
        return bytes;
    }
    static void write(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), qint64(bytes.size()));
    }
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Every file in the folder: a temporary copy left behind shows up here.
    QStringList files() const { return QDir(m_dir->path()).entryList(QDir::Files, QDir::Name); }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void copiesExactBytesInChunks_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("existing");  // -1: no destination yet
        QTest::newRow("empty source") << 0 << -1;
        QTest::newRow("one byte") << 1 << -1;
        const int chunk = int(kCopyChunkSize);
        QTest::newRow("one chunk less a byte") << chunk - 1 << -1;
        QTest::newRow("exactly one chunk") << chunk << -1;
        QTest::newRow("one chunk and a byte") << chunk + 1 << -1;
        QTest::newRow("over a longer file") << 3 * chunk + 5 << 4 * chunk;
        QTest::newRow("over a shorter file") << 3 * chunk + 5 << 10;
        QTest::newRow("empty source over a file") << 0 << 5000;
    }
    void copiesExactBytesInChunks() {
        QFETCH(int, size);
        QFETCH(int, existing);
        const QByteArray source = randomBytes(size);
        write(path("source"), source);
        if (existing >= 0) write(path("copy"), randomBytes(existing));

        int chunks = 0;
        CopyOptions hooks;
        hooks.beforeChunk = [&chunks](qint64, qint64) { ++chunks; };
        CopyFailure failure;
        QVERIFY2(CopyFileChunked(path("source"), path("copy"), hooks, &failure), qPrintable(failure.description));
        QCOMPARE(read(path("copy")), source);
        QCOMPARE(chunks, int((size + kCopyChunkSize - 1) / kCopyChunkSize));
        QCOMPARE(files(), QStringList({"copy", "source"}));
    }

    void cutCopyLeavesDestinationAsItWas_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("over an older backup") << true;
        QTest::newRow("to a new name") << false;
    }
    void cutCopyLeavesDestinationAsItWas() {
        QFETCH(bool, existing);
        write(path("source"), randomBytes(int(20 * kCopyChunkSize)));
        const QByteArray before = randomBytes(7000);
        if (existing) write(path("copy"), before);

        int chunks = 0;
        CopyOptions hooks;
        hooks.beforeChunk = [&chunks](qint64, qint64) { ++chunks; };
        hooks.cancelled = [&chunks] { return chunks > 5; };
        CopyFailure failure;
        QVERIFY(!CopyFileChunked(path("source"), path("copy"), hooks, &failure));
        QCOMPARE(failure.kind, CopyFailure::Kind::Cancelled);
        QCOMPARE(chunks, 6);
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
        QTest::newRow("destination is a folder") << "source" << "folder" << false << CopyFailure::Kind::Io;
    }
    void failedCopyTouchesNothing() {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, rejected);
        QFETCH(CopyFailure::Kind, kind);
        write(path("source"), randomBytes(10000));
        const QByteArray before = randomBytes(3000);
        write(path("copy"), before);
        QVERIFY(QDir(m_dir->path()).mkdir("folder"));

        CopyOptions hooks;
        QString checked;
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
        QCOMPARE(files(), QStringList({"copy", "source"}));
    }
};

ZORV_TEST_MAIN(tst_CopyFileChunked)
#include "tst_CopyFileChunked.moc"
