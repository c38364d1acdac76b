#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 check of a downloaded installer against the maker's public key: the server publishes
// the detached signature (64 bytes) beside the installer, the key is fixed when Zorvupdate is built.
namespace InstallerSignature {

inline constexpr int signatureSize = 64;
inline constexpr int publicKeyHexSize = 64;

// True when publicKeyHex is 64 hex digits.
bool IsUsableKey(const QString& publicKeyHex);

// True only when the file exists, the key is usable and the signature is the maker's signature
// of exactly the file's bytes.
bool Verify(const QString& filePath, const QByteArray& signature, const QString& publicKeyHex);

}  // namespace InstallerSignature
