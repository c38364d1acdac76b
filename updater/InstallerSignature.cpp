#include "updater/InstallerSignature.h"

#include <sodium.h>

#include <QFile>

namespace InstallerSignature {

namespace {

bool DecodeKey(const QString& publicKeyHex, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES]) {
    static_assert(crypto_sign_PUBLICKEYBYTES * 2 == publicKeyHexSize);
    const QByteArray hex = publicKeyHex.trimmed().toLatin1();
    if (hex.size() != publicKeyHexSize) return false;
    size_t length = 0;
    return sodium_hex2bin(key, sizeof key, hex.constData(), static_cast<size_t>(hex.size()), nullptr, &length,
                          nullptr) == 0 &&
           length == sizeof key;
}

}  // namespace

bool IsUsableKey(const QString& publicKeyHex) {
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    return DecodeKey(publicKeyHex, key);
}

bool Verify(const QString& filePath, const QByteArray& signature, const QString& publicKeyHex) {
    static_assert(crypto_sign_BYTES == signatureSize);
    if (sodium_init() < 0) return false;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (!DecodeKey(publicKeyHex, key) || signature.size() != signatureSize) return false;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    const auto* signatureBytes = reinterpret_cast<const unsigned char*>(signature.constData());
    if (size == 0) {
        static const unsigned char none = 0;
        return crypto_sign_verify_detached(signatureBytes, &none, 0, key) == 0;
    }
    // Mapped rather than read, so an installer of any size is checked without a copy in memory.
    const uchar* bytes = file.map(0, size);
    if (!bytes) return false;
    const bool good =
        crypto_sign_verify_detached(signatureBytes, bytes, static_cast<unsigned long long>(size), key) == 0;
    file.unmap(const_cast<uchar*>(bytes));
    return good;
}

}  // namespace InstallerSignature
