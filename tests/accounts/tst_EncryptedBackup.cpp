/*
 * Encrypts small files in a temporary directory, opens them again whole or altered, and checks
 * both the outcome and what is left on disk. The tests share three file names: db is the plain
 * file, backup the encrypted one, and restored the destination of the decryption. Several tests
 * write "before" into restored first, so that a failed attempt that touched it shows. The
 * tampering tests use byte offsets in the file's header and the size of its pieces, so a change of
 * the file format must be followed here.
 */
#include "TestMain.h"
#include "accounts/EncryptedBackup.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QTemporaryDir>

#include <memory>

// Needed for the expected outcome to be a column of the cost table.
Q_DECLARE_METATYPE(EncryptionResult::Outcome)

// Backups under a passphrase: a round trip gives the same bytes; a wrong passphrase or any
// changed byte opens nothing and leaves the destination as it was.
class tst_EncryptedBackup : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // Letters and digits outside ASCII, so each test also covers the passphrase's conversion to
    // bytes.
    const QString m_passphrase = QStringLiteral("گذرواژه پشتيبان ۱۴۰۵");

    QString path(const QString& name) const { return m_dir->filePath(name); }
    // A file that cannot be read gives a marker and not an empty array. Otherwise the "empty" row
    // of the round trip would pass even if no restored file had been written.
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    static void write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // Leaves the plain bytes in db and their encrypted form in backup, replacing both when called
    // again. The minimal cost keeps the key derivation quick; decryption is never told the cost
    // and has to take it from the file.
    void encryptSample(const QByteArray& plain) {
        write(path(QStringLiteral("db")), plain);
        QVERIFY(EncryptBackup(path(QStringLiteral("db")), path(QStringLiteral("backup")), m_passphrase,
                              HashCost::minimal())
                    .done());
    }

private slots:
    // A new directory for each test and data row; the one before is deleted with its files when
    // the pointer is replaced.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // The sizes lie around the piece of 64 KiB, 65536 bytes: nothing, less than a piece, one piece
    // with no remainder, and 3 * 65536 + 123 = 196731 bytes, which end in a short piece.
    void roundTripGivesTheSameBytes_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("exactly one piece") << 64 * 1024;
        QTest::newRow("several pieces and a part") << 3 * 64 * 1024 + 123;
    }
    void roundTripGivesTheSameBytes() {
        QFETCH(int, size);
        QByteArray plain(size, '\0');
        for (char& c : plain) c = char(QRandomGenerator::global()->bounded(256));
        encryptSample(plain);
        QVERIFY(IsEncryptedBackup(path(QStringLiteral("backup"))));
        QVERIFY(!IsEncryptedBackup(path(QStringLiteral("db"))));
        // A single byte would turn up in the encrypted file by chance, and an empty array is
        // contained in any other, so the search for plain text is made only when 16 bytes of it
        // are unlikely to occur by accident.
        if (size > 16) QVERIFY(!read(path(QStringLiteral("backup"))).contains(plain.mid(0, 16)));
        QVERIFY(DecryptBackup(path(QStringLiteral("backup")), path(QStringLiteral("restored")), m_passphrase)
                    .done());
        QCOMPARE(read(path(QStringLiteral("restored"))), plain);
    }

    // Content and passphrase are the same both times, so the difference has to come from values
    // drawn anew for each file. Equal files would tell an onlooker that the database had not
    // changed.
    void sameDatabaseTwiceGivesDifferentFiles() {
        encryptSample("SQLite format 3");
        const QByteArray first = read(path(QStringLiteral("backup")));
        encryptSample("SQLite format 3");
        QVERIFY(first != read(path(QStringLiteral("backup"))));
    }

    void wrongPassphraseOpensNothing() {
        // 100000 bytes make two pieces, 65536 and 34464.
        encryptSample(QByteArray(100000, 'a'));
        write(path(QStringLiteral("restored")), "before");
        // The passphrase differs by one space at its end, so it must not be trimmed before use.
        const EncryptionResult result =
            DecryptBackup(path(QStringLiteral("backup")), path(QStringLiteral("restored")),
                          m_passphrase + QLatin1Char(' '));
        // A wrong key and altered data fail the same check, so one outcome stands for both.
        QCOMPARE(result.outcome, EncryptionResult::Outcome::WrongPassphraseOrDamaged);
        QCOMPARE(read(path(QStringLiteral("restored"))), QByteArray("before"));
    }

    // A number is the offset of the byte to change; the three words stand for changes that depend
    // on the file's length.
    void anyChangedByteOpensNothing_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("mark") << "0";
        // Byte 9 lies in the operations count, which starts at byte 8 in little-endian order, so
        // flipping its lowest bit changes the count by 256.
        QTest::newRow("cost") << "9";
        QTest::newRow("salt") << "30";
        QTest::newRow("stream header") << "70";
        QTest::newRow("first piece") << "200";
        QTest::newRow("last piece") << "last";
        QTest::newRow("cut off one piece") << "cut";
        QTest::newRow("bytes appended") << "append";
    }
    void anyChangedByteOpensNothing() {
        QFETCH(QString, where);
        // Two full pieces and a last one of 500 bytes, so that there is a first, a middle and a
        // last piece to damage.
        encryptSample(QByteArray(2 * 64 * 1024 + 500, 'b'));
        QByteArray bytes = read(path(QStringLiteral("backup")));
        // Each change is the smallest of its kind: one flipped bit, or a cut of 500 + 17 bytes,
        // which is the last piece with the bytes that encryption adds to it. After that cut the
        // file ends cleanly between two pieces, so only a mark on the final piece can show that
        // something is missing.
        if (where == QLatin1String("last"))
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
        else if (where == QLatin1String("cut"))
            bytes.chop(500 + 17);
        else if (where == QLatin1String("append"))
            bytes.append("more");
        else
            bytes[where.toInt()] = char(bytes[where.toInt()] ^ 1);
        write(path(QStringLiteral("backup")), bytes);
        write(path(QStringLiteral("restored")), "before");
        const EncryptionResult result =
            DecryptBackup(path(QStringLiteral("backup")), path(QStringLiteral("restored")), m_passphrase);
        // The outcome itself is left open, because it depends on the part that was hit: a changed
        // mark, cost or piece need not fail in the same way.
        QVERIFY(!result.done());
        QCOMPARE(read(path(QStringLiteral("restored"))), QByteArray("before"));
        // The three are db, backup and restored.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 3);  // no temporary file left behind
    }

    // The cost of a file's key is read before any key is worked out: a header asking for more
    // than the program writes is refused at once (the largest cost accepted before took most of
    // a minute and a gigabyte); one asking for less than the library accepts is damaged.
    void costOutsideWhatTheProgramWritesIsRefusedUnopened_data() {
        QTest::addColumn<quint64>("operations");
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<EncryptionResult::Outcome>("outcome");
        // The rows just over the limit are computed from the program's own maximum and move with
        // it. Each goes over in one value and keeps the other at the maximum, so both limits are
        // tested separately.
        const HashCost most = MostBackupCost();
        using O = EncryptionResult::Outcome;
        QTest::newRow("64 passes over a gigabyte") << quint64(64) << (quint64(1) << 30) << O::CostTooHigh;
        QTest::newRow("one pass more than ours") << quint64(most.operations + 1) << quint64(most.memoryBytes)
                                                 << O::CostTooHigh;
        QTest::newRow("a KiB more than ours") << quint64(most.operations) << quint64(most.memoryBytes + 1024)
                                              << O::CostTooHigh;
        // 4398046510080 bytes is 4 TiB less 1 KiB. Trying to work out such a key would exhaust the
        // machine, so the refusal must come from reading the numbers alone.
        QTest::newRow("the most the library takes") << quint64(0xffffffffu) << quint64(4398046510080ull)
                                                    << O::CostTooHigh;
        QTest::newRow("less memory than the library takes") << quint64(1) << quint64(1024) << O::Damaged;
    }
    void costOutsideWhatTheProgramWritesIsRefusedUnopened() {
        QFETCH(quint64, operations);
        QFETCH(quint64, memory);
        QFETCH(EncryptionResult::Outcome, outcome);
        encryptSample("a database");
        QByteArray bytes = read(path(QStringLiteral("backup")));
        // The header holds the operations count in bytes 8 to 15 and the memory in bytes 16 to 23,
        // both little-endian. Only these are overwritten; the rest of the file stays valid.
        qToLittleEndian<quint64>(operations, bytes.data() + 8);
        qToLittleEndian<quint64>(memory, bytes.data() + 16);
        write(path(QStringLiteral("backup")), bytes);
        // The header check and the decryption must agree, or a file could pass the first and be
        // refused by the second for another reason.
        QCOMPARE(CheckEncryptedHeader(path(QStringLiteral("backup"))).outcome, outcome);
        QCOMPARE(DecryptBackup(path(QStringLiteral("backup")), path(QStringLiteral("restored")), m_passphrase).outcome,
                 outcome);
        QVERIFY(!QFile::exists(path(QStringLiteral("restored"))));
    }

    void plainFileIsNotTakenForEncrypted() {
        write(path(QStringLiteral("plain")), "SQLite format 3\0 and more");
        QCOMPARE(DecryptBackup(path(QStringLiteral("plain")), path(QStringLiteral("restored")), m_passphrase)
                     .outcome,
                 EncryptionResult::Outcome::NotEncrypted);
        QVERIFY(!QFile::exists(path(QStringLiteral("restored"))));
    }

    // The folder "none" does not exist, so the output cannot be created. Besides the outcome, the
    // result must carry a text that says what went wrong.
    void unwritableDestinationIsReported() {
        write(path(QStringLiteral("db")), "data");
        const EncryptionResult result =
            EncryptBackup(path(QStringLiteral("db")), path(QStringLiteral("none/backup")), m_passphrase,
                          HashCost::minimal());
        QCOMPARE(result.outcome, EncryptionResult::Outcome::Io);
        QVERIFY(!result.detail.isEmpty());
    }
};

ZORV_TEST_MAIN(tst_EncryptedBackup)
#include "tst_EncryptedBackup.moc"
