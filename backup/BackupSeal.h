#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The seal of a plain backup: a small text file beside it, named after it with ".sha256" added
// (Zorv-….mdbB.sha256), holding the SHA-256 of the backup's bytes and its length:
//
//     sha256 <64 hexadecimal digits>
//     length <bytes>
//
// A backup that rotted on its disk or stick no longer matches its seal and is refused as
// damaged before anything of it is used. (`sha256sum NAME.mdbB` prints the same digits.)

struct Seal {
    QByteArray sha256;  // 32 bytes
    qint64 length = -1;
    bool operator==(const Seal& other) const { return sha256 == other.sha256 && length == other.length; }
    bool operator!=(const Seal& other) const { return !(*this == other); }
};

QString SealPath(const QString& backup);

// The seal of the file's bytes as they are now; nullopt when it cannot be read (error says why).
// betweenPieces, when given, runs between pieces of a few MiB.
std::optional<Seal> SealOfFile(const QString& path, const std::function<void()>& betweenPieces = {},
                               QString* error = nullptr);

// Writes the seal of backup beside it: through a temporary file that is flushed to disk and renamed
// into place, the folder synced after. False with the system's description when it could not.
bool WriteSeal(const QString& backup, const Seal& seal, QString* error = nullptr);

// Removes the seal beside backup, durably; true when there is none afterwards.
bool RemoveSeal(const QString& backup);

struct SealRead {
    enum class State { Missing, Present, Unreadable };
    State state = State::Missing;
    Seal seal;
};

// Reads the seal beside backup. A seal file that is not of the form above is Unreadable: a seal
// that cannot be read vouches for nothing.
SealRead ReadSeal(const QString& backup);
