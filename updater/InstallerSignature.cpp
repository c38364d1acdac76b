/*
 * Checks Ed25519 signatures and hashes files through libsodium, keeping no state between calls.
 * Verification starts the library, turns the hex key into bytes and then tests the signature over
 * the message as given. A failure at any step comes back as a plain false, so a caller cannot tell
 * an unusable key from a wrong signature.
 */
#include "updater/InstallerSignature.h"

#include <sodium.h>

#include <QFile>

namespace InstallerSignature {

namespace {

bool DecodeKey(const QString& publicKeyHex, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
    static_assert(crypto_sign_PUBLICKEYBYTES * 2 == publicKeyHexSize);
    // White space around the key is dropped. Characters outside Latin-1 become question marks,
    // which the hex decoder then refuses.
    const QByteArray hex = publicKeyHex.trimmed().toLatin1();
    if (hex.size() != publicKeyHexSize) return false;
    size_t length = 0;
    // Without an end pointer libsodium reports an error when it stops at a character that is not a
    // hex digit, so 64 good digits give 32 bytes and nothing shorter passes.
    return sodium_hex2bin(key, sizeof key, hex.constData(), static_cast<size_t>(hex.size()), nullptr, &length,
                          nullptr) == 0 &&
           length == sizeof key;
}

}  // namespace

bool IsUsableKey(const QString& publicKeyHex) {
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    return DecodeKey(publicKeyHex, key);
}

bool VerifyDetached(const QByteArray& message, const QByteArray& signature, const QString& publicKeyHex) {
    static_assert(crypto_sign_BYTES == signatureSize);
    if (sodium_init() < 0) return false;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    // The length must be tested first, because libsodium takes only a pointer and reads 64 bytes
    // from it.
    if (!DecodeKey(publicKeyHex, key) || signature.size() != signatureSize) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()), key) == 0;
}

// The two results are written only on success, so after false they still hold the caller's values.
bool HashFile(const QString& filePath, QByteArray* sha256, qint64* size) {
    static_assert(crypto_hash_sha256_BYTES == sha256Size);
    if (sodium_init() < 0) return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        // A read error must not be taken for the end of the file, or the digest of a part would be
        // returned as that of the whole. An empty file is no error: its size is 0.
        if (got < 0) return false;
        if (got == 0) break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.constData()),
                                  static_cast<unsigned long long>(got));
        total += got;
    }
    QByteArray digest(sha256Size, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    *sha256 = digest;
    *size = total;
    return true;
}

}  // namespace InstallerSignature
