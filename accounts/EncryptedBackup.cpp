/*
 * Seals a file under a passphrase and opens it again piece by piece, so the file is not held whole
 * in memory. Both directions derive a key from the passphrase with the cost and salt kept in the
 * preamble, then run libsodium's secretstream over the pieces, passing the preamble along as
 * additional data. Reading follows the order of writing: 40 bytes of preamble, 24 of stream
 * header, then the pieces. Output goes through QSaveFile, so nothing appears at the destination
 * until the commit after the last piece. Failures come back as an EncryptionResult.
 */
#include "accounts/EncryptedBackup.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <sodium.h>
#include <vector>

namespace {

constexpr char kMagic[8] = {'Z', 'O', 'R', 'V', 'E', 'N', 'C', '1'};
// Piece borders are not stored in the file; DecryptBackup finds them by reading kSealedPiece bytes
// at a time. A change of this size would keep existing backups of several pieces from opening.
constexpr qint64 kPiece = 64 * 1024;
// Sealing adds 17 bytes to a piece, so a full one grows from 65,536 to 65,553.
constexpr qint64 kSealedPiece = kPiece + crypto_secretstream_xchacha20poly1305_ABYTES;
// What is sealed with every piece as additional data: the mark, the cost and the salt.
constexpr int kPreambleSize = int(sizeof kMagic) + 8 + 8 + crypto_pwhash_SALTBYTES;

// Holds the derived key for one call and wipes it on every way out of the scope, early returns
// included. Copying is forbidden so that no second copy of the bytes is left behind.
class Key final {
public:
    Key() { sodium_memzero(bytes, sizeof bytes); }
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    unsigned char bytes[crypto_secretstream_xchacha20poly1305_KEYBYTES];
};

// Argon2id over the UTF-8 bytes of the passphrase. Salt, operations and memory must equal those
// used when the file was written, or another key results. The UTF-8 copy is wiped whether or not
// the derivation worked; callers report false as being out of memory.
bool deriveKey(Key& key, const QString& passphrase, const unsigned char* salt, unsigned long long operations,
               size_t memory) {
    QByteArray secret = passphrase.toUtf8();
    const int rc = crypto_pwhash(key.bytes, sizeof key.bytes, secret.constData(),
                                 static_cast<unsigned long long>(secret.size()), salt, operations, memory,
                                 crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(secret.data(), size_t(secret.size()));
    return rc == 0;
}

EncryptionResult result(EncryptionResult::Outcome outcome, const QString& detail = {}) {
    EncryptionResult r;
    r.outcome = outcome;
    r.detail = detail;
    return r;
}

// The cost the preamble asks for, checked against what the library accepts and what the program
// writes; Done when a key may be derived with it.
EncryptionResult::Outcome costOutcome(const QByteArray& preamble, quint64* operations, quint64* memory) {
    // Needs at least 24 bytes of preamble, so callers check its length first. Both numbers are
    // stored little-endian, which keeps a backup readable on any machine.
    const auto* p = reinterpret_cast<const unsigned char*>(preamble.constData());
    *operations = qFromLittleEndian<quint64>(p + 8);
    *memory = qFromLittleEndian<quint64>(p + 16);
    return CheckBackupCost(*operations, *memory);
}

}  // namespace

HashCost MostBackupCost() { return HashCost::moderate(); }

// The lower limits are tested first: zero operations together with an enormous memory figure is
// Damaged, not CostTooHigh. A cost equal to MostBackupCost() still passes, which the program's own
// backups need.
EncryptionResult::Outcome CheckBackupCost(quint64 operations, quint64 memory) {
    const HashCost most = MostBackupCost();
    if (operations < crypto_pwhash_OPSLIMIT_MIN || memory < crypto_pwhash_MEMLIMIT_MIN)
        return EncryptionResult::Outcome::Damaged;
    if (operations > most.operations || memory > most.memoryBytes) return EncryptionResult::Outcome::CostTooHigh;
    return EncryptionResult::Outcome::Done;
}

EncryptionResult CheckEncryptedHeader(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return result(EncryptionResult::Outcome::Io, in.errorString());
    const QByteArray preamble = in.read(kPreambleSize);
    // Fewer than 8 bytes, or another mark, means some other kind of file. Once the mark matches, a
    // file shorter than 64 bytes (40 of preamble and 24 of stream header) counts as Damaged.
    if (preamble.size() < int(sizeof kMagic) || !preamble.startsWith(QByteArray(kMagic, sizeof kMagic)))
        return result(EncryptionResult::Outcome::NotEncrypted);
    if (preamble.size() != kPreambleSize || in.read(crypto_secretstream_xchacha20poly1305_HEADERBYTES).size() !=
                                                 crypto_secretstream_xchacha20poly1305_HEADERBYTES)
        return result(EncryptionResult::Outcome::Damaged);
    quint64 operations = 0, memory = 0;
    return result(costOutcome(preamble, &operations, &memory));
}

// A file that cannot be opened also gives false, so false does not prove that the file is a plain
// one.
bool IsEncryptedBackup(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.read(sizeof kMagic) == QByteArray(kMagic, sizeof kMagic);
}

// The cost is not checked here against MostBackupCost(): a caller passing a higher one gets a file
// that DecryptBackup turns away as CostTooHigh.
EncryptionResult EncryptBackup(const QString& source, const QString& destination, const QString& passphrase,
                               HashCost cost, const std::function<void()>& betweenPieces) {
    if (sodium_init() < 0) return result(EncryptionResult::Outcome::Io, QStringLiteral("libsodium"));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return result(EncryptionResult::Outcome::Io, in.errorString());
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) return result(EncryptionResult::Outcome::Io, out.errorString());

    // Layout: mark at 0, operations at 8, memory at 16, salt at 24. costOutcome and DecryptBackup
    // read the same offsets.
    unsigned char preamble[kPreambleSize];
    memcpy(preamble, kMagic, sizeof kMagic);
    qToLittleEndian<quint64>(cost.operations, preamble + 8);
    qToLittleEndian<quint64>(cost.memoryBytes, preamble + 16);
    unsigned char* salt = preamble + 24;
    // A fresh salt for each backup gives a different key even when the passphrase is the same.
    randombytes_buf(salt, crypto_pwhash_SALTBYTES);
    Key key;
    if (!deriveKey(key, passphrase, salt, cost.operations, cost.memoryBytes))
        return result(EncryptionResult::Outcome::Io, QStringLiteral("out of memory"));

    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&state, header, key.bytes);
    out.write(reinterpret_cast<const char*>(preamble), kPreambleSize);
    out.write(reinterpret_cast<const char*>(header), sizeof header);

    std::vector<unsigned char> sealed(static_cast<size_t>(kSealedPiece));
    // The size is taken once and decides which piece is final. The loop runs at least once, so an
    // empty source still gets one sealed, empty final piece, which DecryptBackup needs to see.
    const qint64 total = in.size();
    qint64 done = 0;
    do {
        const QByteArray piece = in.read(kPiece);
        // A piece may be short only at the end of the source; anywhere else the read failed, and
        // going on would seal an incomplete copy as if it were whole.
        if (piece.size() < qMin(kPiece, total - done)) {
            out.cancelWriting();
            return result(EncryptionResult::Outcome::Io, in.errorString());
        }
        done += piece.size();
        // A source of 100,000 bytes gives a piece of 65,536 marked MESSAGE and one of 34,464
        // marked FINAL. At an exact multiple of 64 KiB the last full piece is the final one.
        const unsigned char tag = done >= total ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
        unsigned long long sealedSize = 0;
        crypto_secretstream_xchacha20poly1305_push(
            &state, sealed.data(), &sealedSize, reinterpret_cast<const unsigned char*>(piece.constData()),
            static_cast<unsigned long long>(piece.size()), preamble, kPreambleSize, tag);
        if (out.write(reinterpret_cast<const char*>(sealed.data()), qint64(sealedSize)) !=
            qint64(sealedSize)) {
            out.cancelWriting();
            return result(EncryptionResult::Outcome::Io, out.errorString());
        }
        if (betweenPieces) betweenPieces();
    } while (done < total);
    sodium_memzero(&state, sizeof state);
    if (!out.commit()) return result(EncryptionResult::Outcome::Io, out.errorString());
    return result(EncryptionResult::Outcome::Done);
}

EncryptionResult DecryptBackup(const QString& source, const QString& destination, const QString& passphrase,
                               const std::function<void()>& betweenPieces) {
    if (sodium_init() < 0) return result(EncryptionResult::Outcome::Io, QStringLiteral("libsodium"));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return result(EncryptionResult::Outcome::Io, in.errorString());
    const QByteArray preamble = in.read(kPreambleSize);
    if (preamble.size() < int(sizeof kMagic) || !preamble.startsWith(QByteArray(kMagic, sizeof kMagic)))
        return result(EncryptionResult::Outcome::NotEncrypted);
    const QByteArray header = in.read(crypto_secretstream_xchacha20poly1305_HEADERBYTES);
    if (preamble.size() != kPreambleSize ||
        header.size() != crypto_secretstream_xchacha20poly1305_HEADERBYTES)
        return result(EncryptionResult::Outcome::Damaged);
    const auto* p = reinterpret_cast<const unsigned char*>(preamble.constData());
    quint64 operations = 0, memory = 0;
    // The cost comes from the file and nothing has authenticated it yet, so it is limited before
    // Argon2id spends that much time and memory.
    if (const auto cost = costOutcome(preamble, &operations, &memory); cost != EncryptionResult::Outcome::Done)
        return result(cost);
    Key key;
    if (!deriveKey(key, passphrase, p + 24, operations, size_t(memory)))
        return result(EncryptionResult::Outcome::Io, QStringLiteral("out of memory"));
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &state, reinterpret_cast<const unsigned char*>(header.constData()), key.bytes) != 0)
        return result(EncryptionResult::Outcome::Damaged);

    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) return result(EncryptionResult::Outcome::Io, out.errorString());
    std::vector<unsigned char> plain(static_cast<size_t>(kPiece));
    bool first = true;
    for (;;) {
        // A full read is one sealed piece; a shorter one can only be the last. The plain text is
        // 17 bytes smaller, so it fits the buffer of kPiece bytes.
        const QByteArray sealed = in.read(kSealedPiece);
        unsigned long long plainSize = 0;
        unsigned char tag = 0;
        // A file that ends right after its header gives an empty read here and is reported like a
        // wrong passphrase. Pulling also fails when pieces were reordered or the preamble differs
        // from the one sealed with them.
        if (sealed.size() < crypto_secretstream_xchacha20poly1305_ABYTES ||
            crypto_secretstream_xchacha20poly1305_pull(
                &state, plain.data(), &plainSize, &tag,
                reinterpret_cast<const unsigned char*>(sealed.constData()),
                static_cast<unsigned long long>(sealed.size()), p, kPreambleSize) != 0) {
            out.cancelWriting();
            // The first piece is where a wrong key shows; a later piece fails only when changed.
            return result(first ? EncryptionResult::Outcome::WrongPassphraseOrDamaged
                                : EncryptionResult::Outcome::Damaged);
        }
        first = false;
        if (out.write(reinterpret_cast<const char*>(plain.data()), qint64(plainSize)) != qint64(plainSize)) {
            out.cancelWriting();
            return result(EncryptionResult::Outcome::Io, out.errorString());
        }
        if (betweenPieces) betweenPieces();
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) break;
        // A cut exactly between two pieces leaves every remaining piece valid; the missing FINAL
        // tag is what gives it away.
        if (in.atEnd()) {  // cut off before its final piece
            out.cancelWriting();
            return result(EncryptionResult::Outcome::Damaged);
        }
    }
    sodium_memzero(plain.data(), plain.size());
    sodium_memzero(&state, sizeof state);
    // This has to come before the commit: every piece up to the final one was genuine, so the loop
    // itself has found nothing wrong.
    if (!in.atEnd()) {  // something appended after the final piece
        out.cancelWriting();
        return result(EncryptionResult::Outcome::Damaged);
    }
    if (!out.commit()) return result(EncryptionResult::Outcome::Io, out.errorString());
    return result(EncryptionResult::Outcome::Done);
}
