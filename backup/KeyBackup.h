#pragma once

#include "accounts/AccountBook.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Automatic backups encrypted to a public key, so that the program can encrypt with no one present
// and no key that opens them lies on the disk. The key pair is derived from a backup passphrase
// (Argon2id, then crypto_box_seed_keypair); only the public key and the derivation's cost and salt
// are kept. Each backup gets a fresh key, sealed to the public key (crypto_box_seal), and the
// database is encrypted with it in pieces of 64 KiB (XChaCha20-Poly1305 secretstream, the last
// piece marked final), every piece bound to the file's preamble:
//
//     "ZORVPK01" | operations (8, little endian) | memory (8) | salt (16) | sealed key (80)
//     | secretstream header (24) | pieces
//
// The file carries the cost and salt, so the passphrase alone opens it.

inline constexpr int KeyBackupPublicKeyBytes = 32;
// Cost (16 bytes) and salt (16 bytes) of the derivation, as they appear in the preamble.
inline constexpr int KeyBackupParameterBytes = 32;

struct BackupKey {
    QByteArray publicKey;
    QByteArray parameters;
    bool valid() const { return publicKey.size() == KeyBackupPublicKeyBytes && parameters.size() == KeyBackupParameterBytes; }
};

// A new key pair from the passphrase with a fresh salt; only its public half is returned.
BackupKey MakeBackupKey(const QString& passphrase, HashCost cost = HashCost::moderate());

struct KeyBackupResult {
    enum class Outcome { Done, NotKeyBackup, WrongPassphraseOrDamaged, Damaged, CostTooHigh, Io, Cancelled };
    Outcome outcome = Outcome::Done;
    QString detail;
    bool ok() const { return outcome == Outcome::Done; }
};

// True when the file starts with the preamble's mark.
bool IsKeyBackup(const QString& path);

// Encrypts source to the key into destination, through a temporary file that is flushed to disk
// and renamed into place. progress, when given, runs after each piece; false stops.
KeyBackupResult EncryptToKey(const QString& source, const QString& destination, const BackupKey& key,
                             const std::function<bool(qint64 done, qint64 total)>& progress = {});

// Opens a backup made by EncryptToKey with the passphrase into destination (written only when the
// whole file opened). A cost above what the program writes is refused before any key is derived.
KeyBackupResult DecryptWithPassphrase(const QString& source, const QString& destination, const QString& passphrase,
                                      const std::function<void()>& betweenPieces = {});
