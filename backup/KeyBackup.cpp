/*
 * Encrypts a file using only a public key, and opens it again with the passphrase behind that key.
 * MakeBackupKey runs the passphrase through keyPair and hands out the public half with the cost
 * and salt. EncryptToKey copies those parameters into the preamble, and DecryptWithPassphrase
 * feeds them to keyPair again to rebuild the same pair, whose secret half unseals the file's own
 * key. That key drives a secretstream whose state carries over from piece to piece, so pieces open
 * only in the order they were written. Both directions write through QSaveFile, so the destination
 * changes only at commit.
 */
#include "backup/KeyBackup.h"

#include "accounts/EncryptedBackup.h"
#include "store/FileSafety.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <sodium.h>

#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// Eight letters with no closing zero, so sizeof is the exact length in the file and has to be
// passed wherever a QByteArray is made from it.
constexpr char kMagic[8] = {'Z', 'O', 'R', 'V', 'P', 'K', '0', '1'};
constexpr qint64 kPiece = 64 * 1024;
// A sealed piece is 17 bytes longer than its plain text: 65536 becomes 65553. Reading and writing
// must agree on this size, or the piece borders shift and nothing opens.
constexpr qint64 kSealedPiece = kPiece + crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr int kFileKeyBytes = crypto_secretstream_xchacha20poly1305_KEYBYTES;
constexpr int kSealedKeyBytes = kFileKeyBytes + crypto_box_SEALBYTES;
// 8 + 32 + 80 = 120 bytes. The whole preamble is also the additional data of every piece, so a
// change to any of its bytes makes the pieces fail to open.
constexpr int kPreambleSize = int(sizeof kMagic) + KeyBackupParameterBytes + kSealedKeyBytes;
static_assert(crypto_pwhash_SALTBYTES == 16, "the preamble holds a salt of 16 bytes");
static_assert(crypto_box_PUBLICKEYBYTES == KeyBackupPublicKeyBytes, "public key size");

// Secret bytes wiped when they go.
template <int N>
struct Secret {
    unsigned char bytes[N];
    Secret() { sodium_memzero(bytes, N); }
    ~Secret() { sodium_memzero(bytes, N); }
    // Copying is off so that the bytes stay in the one place the destructor wipes.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
};

KeyBackupResult result(KeyBackupResult::Outcome outcome, const QString& detail = {}) {
    KeyBackupResult r;
    r.outcome = outcome;
    r.detail = detail;
    return r;
}

// The key pair of the passphrase under the parameters (cost, then salt).
bool keyPair(const QString& passphrase, const unsigned char* parameters, unsigned char* publicKey,
             unsigned char* secretKey) {
    // Bytes 0 to 7 hold the operations, 8 to 15 the memory and 16 to 31 the salt. The same
    // passphrase and parameters always give the same pair, which is why the secret key need not be
    // stored.
    const quint64 operations = qFromLittleEndian<quint64>(parameters);
    const quint64 memory = qFromLittleEndian<quint64>(parameters + 8);
    Secret<crypto_box_SEEDBYTES> seed;
    QByteArray secret = passphrase.toUtf8();
    const int rc = crypto_pwhash(seed.bytes, sizeof seed.bytes, secret.constData(),
                                 static_cast<unsigned long long>(secret.size()), parameters + 16, operations,
                                 size_t(memory), crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before rc is looked at, so the UTF-8 copy goes on failure too. The caller's QString is
    // not touched.
    sodium_memzero(secret.data(), size_t(secret.size()));
    return rc == 0 && crypto_box_seed_keypair(publicKey, secretKey, seed.bytes) == 0;
}

bool flushed(QSaveFile& out) {
    // Qt's own buffer has to reach the system first, since fsync knows only of bytes already
    // handed over.
    if (!out.flush()) return false;
#ifndef Q_OS_WIN
    if (out.handle() >= 0 && ::fsync(out.handle()) != 0) return false;
#endif
    return true;
}

}  // namespace

// On failure the key comes back empty, so its valid() is false; callers have no other sign of it.
BackupKey MakeBackupKey(const QString& passphrase, HashCost cost) {
    BackupKey key;
    // sodium_init returns 1 when the library is already set up, so only a negative value is a
    // failure.
    if (sodium_init() < 0) return key;
    unsigned char parameters[KeyBackupParameterBytes];
    qToLittleEndian<quint64>(cost.operations, parameters);
    qToLittleEndian<quint64>(cost.memoryBytes, parameters + 8);
    randombytes_buf(parameters + 16, crypto_pwhash_SALTBYTES);
    unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
    Secret<crypto_box_SECRETKEYBYTES> secretKey;
    if (!keyPair(passphrase, parameters, publicKey, secretKey.bytes)) return key;
    key.publicKey = QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
    key.parameters = QByteArray(reinterpret_cast<const char*>(parameters), sizeof parameters);
    return key;
}

bool IsKeyBackup(const QString& path) {
    QFile file(path);
    // A file that cannot be opened or is shorter than the mark gives false. Nothing after the mark
    // is looked at.
    return file.open(QIODevice::ReadOnly) && file.read(sizeof kMagic) == QByteArray(kMagic, sizeof kMagic);
}

KeyBackupResult EncryptToKey(const QString& source, const QString& destination, const BackupKey& key,
                             const std::function<bool(qint64, qint64)>& progress) {
    // The size check also guards the memcpy below, which reads a fixed 32 bytes from the
    // parameters.
    if (!key.valid()) return result(KeyBackupResult::Outcome::Io, QStringLiteral("کلید نسخه پشتیبان درست نیست"));
    if (sodium_init() < 0) return result(KeyBackupResult::Outcome::Io, QStringLiteral("libsodium"));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return result(KeyBackupResult::Outcome::Io, in.errorString());
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) return result(KeyBackupResult::Outcome::Io, out.errorString());

    unsigned char preamble[kPreambleSize];
    memcpy(preamble, kMagic, sizeof kMagic);
    memcpy(preamble + sizeof kMagic, key.parameters.constData(), KeyBackupParameterBytes);
    Secret<kFileKeyBytes> fileKey;
    crypto_secretstream_xchacha20poly1305_keygen(fileKey.bytes);
    unsigned char* sealedKey = preamble + sizeof kMagic + KeyBackupParameterBytes;
    if (crypto_box_seal(sealedKey, fileKey.bytes, kFileKeyBytes,
                        reinterpret_cast<const unsigned char*>(key.publicKey.constData())) != 0)
        return result(KeyBackupResult::Outcome::Io, QStringLiteral("crypto_box_seal"));

    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&state, header, fileKey.bytes);
    // For failures once the stream state exists: it wipes the state and drops the temporary file,
    // leaving the destination as it was.
    const auto fail = [&](KeyBackupResult::Outcome outcome, const QString& detail) {
        sodium_memzero(&state, sizeof state);
        out.cancelWriting();
        return result(outcome, detail);
    };
    if (out.write(reinterpret_cast<const char*>(preamble), kPreambleSize) != kPreambleSize ||
        out.write(reinterpret_cast<const char*>(header), sizeof header) != qint64(sizeof header))
        return fail(KeyBackupResult::Outcome::Io, out.errorString());

    std::vector<unsigned char> sealed(static_cast<size_t>(kSealedPiece));
    const qint64 total = in.size();
    qint64 done = 0;
    // The body runs at least once, so an empty source still gets one final piece of 17 bytes,
    // which decryption needs to find an end.
    do {
        const QByteArray piece = in.read(kPiece);
        // Fewer bytes than the length taken at the start still promises means a read error or a
        // source that shrank; without this check the loop could go on without advancing.
        if (piece.size() < qMin(kPiece, total - done)) return fail(KeyBackupResult::Outcome::Io, in.errorString());
        done += piece.size();
        // With 150000 bytes the pieces are 65536, 65536 and 18928, and only the third is final.
        // With exactly 131072 the second is final and no empty piece follows.
        const unsigned char tag = done >= total ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
        unsigned long long sealedSize = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, sealed.data(), &sealedSize,
                                                   reinterpret_cast<const unsigned char*>(piece.constData()),
                                                   static_cast<unsigned long long>(piece.size()), preamble,
                                                   kPreambleSize, tag);
        if (out.write(reinterpret_cast<const char*>(sealed.data()), qint64(sealedSize)) != qint64(sealedSize))
            return fail(KeyBackupResult::Outcome::Io, out.errorString());
        // Also asked after the last piece; false there still cancels, because nothing is committed
        // yet.
        if (progress && !progress(done, total)) return fail(KeyBackupResult::Outcome::Cancelled, {});
    } while (done < total);
    sodium_memzero(&state, sizeof state);
    if (!flushed(out)) return fail(KeyBackupResult::Outcome::Io, out.errorString());
    if (!out.commit()) return result(KeyBackupResult::Outcome::Io, out.errorString());
    store::SyncFolder(QFileInfo(destination).absolutePath());
    return result(KeyBackupResult::Outcome::Done);
}

KeyBackupResult DecryptWithPassphrase(const QString& source, const QString& destination, const QString& passphrase,
                                      const std::function<void()>& betweenPieces) {
    if (sodium_init() < 0) return result(KeyBackupResult::Outcome::Io, QStringLiteral("libsodium"));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return result(KeyBackupResult::Outcome::Io, in.errorString());
    const QByteArray preambleBytes = in.read(kPreambleSize);
    // The mark is judged before the lengths: a file without it is NotKeyBackup, while one cut
    // short after it is Damaged.
    if (!preambleBytes.startsWith(QByteArray(kMagic, sizeof kMagic)))
        return result(KeyBackupResult::Outcome::NotKeyBackup);
    const QByteArray header = in.read(crypto_secretstream_xchacha20poly1305_HEADERBYTES);
    if (preambleBytes.size() != kPreambleSize || header.size() != crypto_secretstream_xchacha20poly1305_HEADERBYTES)
        return result(KeyBackupResult::Outcome::Damaged);
    const auto* preamble = reinterpret_cast<const unsigned char*>(preambleBytes.constData());
    const unsigned char* parameters = preamble + sizeof kMagic;
    const quint64 operations = qFromLittleEndian<quint64>(parameters);
    const quint64 memory = qFromLittleEndian<quint64>(parameters + 8);
    // The cost comes from the file, so it is checked before Argon2id is asked to spend that much
    // work and memory.
    switch (CheckBackupCost(operations, memory)) {
        case EncryptionResult::Outcome::Done:
            break;
        case EncryptionResult::Outcome::CostTooHigh:
            return result(KeyBackupResult::Outcome::CostTooHigh);
        default:
            return result(KeyBackupResult::Outcome::Damaged);
    }

    unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
    Secret<crypto_box_SECRETKEYBYTES> secretKey;
    // A wrong passphrase does not fail here; it yields a different pair, which then cannot open
    // the sealed key.
    if (!keyPair(passphrase, parameters, publicKey, secretKey.bytes))
        return result(KeyBackupResult::Outcome::Io, QStringLiteral("out of memory"));
    Secret<kFileKeyBytes> fileKey;
    // A wrong passphrase, a changed salt and a damaged sealed key all fail alike here, hence the
    // joint outcome.
    if (crypto_box_seal_open(fileKey.bytes, parameters + KeyBackupParameterBytes, kSealedKeyBytes, publicKey,
                             secretKey.bytes) != 0)
        return result(KeyBackupResult::Outcome::WrongPassphraseOrDamaged);
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &state, reinterpret_cast<const unsigned char*>(header.constData()), fileKey.bytes) != 0)
        return result(KeyBackupResult::Outcome::Damaged);

    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) return result(KeyBackupResult::Outcome::Io, out.errorString());
    std::vector<unsigned char> plain(static_cast<size_t>(kPiece));
    const auto fail = [&](KeyBackupResult::Outcome outcome, const QString& detail = {}) {
        sodium_memzero(plain.data(), plain.size());
        sodium_memzero(&state, sizeof state);
        out.cancelWriting();
        return result(outcome, detail);
    };
    for (;;) {
        const QByteArray sealed = in.read(kSealedPiece);
        unsigned long long plainSize = 0;
        unsigned char tag = 0;
        // A piece shorter than 17 bytes cannot hold even an empty text. Pieces that are altered,
        // swapped or cut fail in the pull.
        if (sealed.size() < crypto_secretstream_xchacha20poly1305_ABYTES ||
            crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &plainSize, &tag,
                                                       reinterpret_cast<const unsigned char*>(sealed.constData()),
                                                       static_cast<unsigned long long>(sealed.size()), preamble,
                                                       kPreambleSize) != 0)
            return fail(KeyBackupResult::Outcome::Damaged);
        if (out.write(reinterpret_cast<const char*>(plain.data()), qint64(plainSize)) != qint64(plainSize))
            return fail(KeyBackupResult::Outcome::Io, out.errorString());
        if (betweenPieces) betweenPieces();
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) break;
        // The file ended on a piece border without a final piece, so its tail is missing although
        // every piece so far opened.
        if (in.atEnd()) return fail(KeyBackupResult::Outcome::Damaged);
    }
    // Catches bytes after a full-sized final piece. After a shorter one they are read along with
    // it and make the pull fail.
    if (!in.atEnd()) return fail(KeyBackupResult::Outcome::Damaged);
    sodium_memzero(plain.data(), plain.size());
    sodium_memzero(&state, sizeof state);
    if (!out.commit()) return result(KeyBackupResult::Outcome::Io, out.errorString());
    return result(KeyBackupResult::Outcome::Done);
}
