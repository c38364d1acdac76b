#pragma once

#include <QString>

#include <functional>

// The copy of backup and restore: a file copied whole in chunks, with the window's event pass
// before each chunk. The copy goes to a temporary file beside the destination, is flushed to
// disk, checked, and only then renamed over the destination, so a copy that fails or is cut
// short leaves the destination exactly as it was.

// 64 pieces of 4048 bytes. Pieces of 4048 bytes one at a time cost more in calls than the disk
// costs and copy at a third of cp's speed; chunks of this size copy as fast as cp does, and an
// event pass before each still comes every fraction of a millisecond.
inline constexpr qint64 kCopyChunkSize = 64 * 4048;

struct CopyOptions {
    qint64 chunkSize = kCopyChunkSize;
    // Runs before each chunk with the bytes copied so far and the whole length.
    std::function<void(qint64 done, qint64 total)> beforeChunk;
    // Asked before each chunk; true stops the copy.
    std::function<bool()> cancelled;
    // Checks the finished copy (given by its temporary path) before it replaces the destination;
    // returns what is wrong with it, or an empty text when it may go in place.
    std::function<QString(const QString& copyPath)> verify;
};

struct CopyFailure {
    enum class Kind { None, Io, Cancelled, Rejected };
    Kind kind = Kind::None;
    // The system's description of the error (Io), or what verify found wrong (Rejected).
    QString description;
};

// Copies source over destination. True when the destination now holds exactly the source's
// bytes; otherwise false, the destination untouched, and failure (when given) says why.
bool CopyFileChunked(const QString& source, const QString& destination, const CopyOptions& options = {},
                     CopyFailure* failure = nullptr);
