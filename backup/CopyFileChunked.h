#pragma once

#include <QString>

#include <functional>

// The copy of backup and restore: a file copied whole in large pieces, with the window's event
// pass before each piece. The copy goes to a temporary file beside the destination, is flushed
// to disk and checked, and only then renamed over the destination, so a copy that fails or is cut
// short leaves the destination exactly as it was.

// The kernel copies each piece (copy_file_range) without the bytes passing through the program;
// where it cannot, a plain read and write does. Pieces of 16 MiB keep the number of calls and
// event passes small against the disk's time, and an event pass still comes every few
// milliseconds while the copy runs from the page cache.
inline constexpr qint64 kCopyChunkSize = qint64(16) << 20;

struct CopyOptions {
    qint64 chunkSize = kCopyChunkSize;
    // false: always the plain read and write, never the kernel's copy.
    bool kernelCopy = true;
    // Runs before each chunk with the bytes copied so far and the whole length.
    std::function<void(qint64 done, qint64 total)> beforeChunk;
    // Runs every few milliseconds while the finished copy is flushed to disk.
    std::function<void()> whileFlushing;
    // Asked before each chunk and once more before the copy replaces the destination; true stops
    // the copy.
    std::function<bool()> cancelled;
    // Checks the finished copy (given by its temporary path) before it replaces the destination;
    // returns what is wrong with it, or an empty text when it may go in place. It runs on the
    // calling thread while another thread flushes the copy to disk.
    std::function<QString(const QString& copyPath)> verify;
    // Runs once the copy is checked and on the disk, just before it replaces the destination;
    // returns what stands in the way, or an empty text.
    std::function<QString()> beforeReplace;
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
