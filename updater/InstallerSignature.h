#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 and SHA-256 as Zorvupdate uses them: the maker's public key is fixed when Zorvupdate
// is built, and the maker's signature covers the small manifest published beside the installer
// (see UpdateManifest), which in turn names the installer's size and SHA-256.
namespace InstallerSignature {

inline constexpr int signatureSize = 64;
inline constexpr int publicKeyHexSize = 64;
inline constexpr int sha256Size = 32;

// True when publicKeyHex is 64 hex digits.
bool IsUsableKey(const QString& publicKeyHex);

// True only when the key is usable and the signature is the maker's signature of exactly these bytes.
bool VerifyDetached(const QByteArray& message, const QByteArray& signature, const QString& publicKeyHex);

// The SHA-256 of the file's bytes and their number, read in pieces; false when it cannot be read.
bool HashFile(const QString& filePath, QByteArray* sha256, qint64* size);

}  // namespace InstallerSignature
