#pragma once

#include "accounts/AccountBook.h"

#include <QString>

#include <functional>

// A backup of the subject database under a passphrase. The file starts with a fixed mark and
// the Argon2id cost and salt the key was derived with; then comes the database in pieces of
// 64 KiB sealed with XChaCha20-Poly1305 (libsodium's secretstream), the last piece marked final.
// A wrong passphrase, a changed byte, a piece removed or added or a cut-off file all fail to open.

struct EncryptionResult {
    // CostTooHigh: the file asks for a key costlier than any the program writes.
    enum class Outcome { Done, NotEncrypted, WrongPassphraseOrDamaged, Damaged, CostTooHigh, Io };
    Outcome outcome = Outcome::Done;
    QString detail;  // the system's description (Io)
    bool done() const { return outcome == Outcome::Done; }
};

// True when the file at path starts with the mark of an encrypted backup.
bool IsEncryptedBackup(const QString& path);

// The most a key of an encrypted backup may cost to derive: what the program itself writes
// (HashCost::moderate()). A file asking for more is none of the program's, and deriving its key
// could hold the program for a minute and a gigabyte of memory.
HashCost MostBackupCost();
// A key cost a backup's header asks for: Damaged below what the library accepts, CostTooHigh
// above MostBackupCost(), else Done.
EncryptionResult::Outcome CheckBackupCost(quint64 operations, quint64 memory);

// Reads the mark, cost and salt at the start of the file without deriving any key: Done when the
// file may be opened with a passphrase; NotEncrypted, Damaged (cut short, or a cost below what
// the library accepts), CostTooHigh or Io otherwise.
EncryptionResult CheckEncryptedHeader(const QString& path);

// Encrypts source into destination through a temporary file that is flushed to disk and renamed
// into place, so a failure leaves the destination as it was. betweenPieces runs after each piece.
EncryptionResult EncryptBackup(const QString& source, const QString& destination, const QString& passphrase,
                               HashCost cost = HashCost::moderate(),
                               const std::function<void()>& betweenPieces = {});

// Decrypts source into destination the same way; the destination is written only when the whole
// file opened with the passphrase. The header is checked as CheckEncryptedHeader does before any
// key is derived.
EncryptionResult DecryptBackup(const QString& source, const QString& destination, const QString& passphrase,
                               const std::function<void()>& betweenPieces = {});
