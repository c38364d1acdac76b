#include "backup/CopyFileChunked.h"

#include "store/FileSafety.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The plain copy reads and writes through a buffer of this size.
constexpr qint64 kPlainBufferSize = qint64(1) << 20;

// Copies up to count bytes at offset inside the kernel. Returns the bytes copied, 0 when the
// kernel copies nothing here, or -1 with errno set.
qint64 kernelCopy(int in, int out, qint64 offset, qint64 count) {
#ifdef Q_OS_LINUX
    loff_t from = offset;
    loff_t to = offset;
    ssize_t copied;
    do {
        copied = ::copy_file_range(in, &from, out, &to, size_t(count), 0);
    } while (copied < 0 && errno == EINTR);
    return copied;
#else
    Q_UNUSED(in);
    Q_UNUSED(out);
    Q_UNUSED(offset);
    Q_UNUSED(count);
    errno = ENOSYS;
    return -1;
#endif
}

// Reads up to count bytes at offset (at most one buffer) and writes them at the same offset.
// Returns the bytes copied, 0 at the end of the source, or -1 with errno set.
qint64 plainCopy(int in, int out, qint64 offset, qint64 count, QByteArray& buffer) {
    if (buffer.isEmpty()) buffer.resize(int(kPlainBufferSize));
    const qint64 wanted = qMin<qint64>(count, buffer.size());
#ifdef Q_OS_WIN
    if (_lseeki64(in, offset, SEEK_SET) < 0 || _lseeki64(out, offset, SEEK_SET) < 0) return -1;
    const qint64 got = _read(in, buffer.data(), unsigned(wanted));
#else
    qint64 got;
    do {
        got = ::pread(in, buffer.data(), size_t(wanted), off_t(offset));
    } while (got < 0 && errno == EINTR);
#endif
    if (got <= 0) return got;
    for (qint64 written = 0; written < got;) {
#ifdef Q_OS_WIN
        const qint64 put = _write(out, buffer.constData() + written, unsigned(got - written));
#else
        const qint64 put = ::pwrite(out, buffer.constData() + written, size_t(got - written), off_t(offset + written));
#endif
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return -1;
        written += put;
    }
    return got;
}

// The bytes written must be on the disk before the copy may replace anything. Returns 0 or the
// system's error number.
int syncToDisk(int fd) {
#ifdef Q_OS_WIN
    return _commit(fd) == 0 ? 0 : errno;
#else
    return ::fsync(fd) == 0 ? 0 : errno;
#endif
}


}  // namespace

bool CopyFileChunked(const QString& source, const QString& destination, const CopyOptions& options,
                     CopyFailure* failure) {
    const auto fail = [failure](CopyFailure::Kind kind, const QString& description) {
        if (failure) *failure = {kind, description};
        return false;
    };
    if (failure) *failure = {};

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return fail(CopyFailure::Kind::Io, in.errorString());
    const qint64 length = in.size();

    const QFileInfo target(destination);
    QTemporaryFile out(target.absolutePath() + QLatin1Char('/') + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!out.open()) return fail(CopyFailure::Kind::Io, out.errorString());

    // Both files are used through their descriptors only; Qt's buffers stay empty.
    const int from = in.handle();
    const int to = out.handle();
    const qint64 chunkSize = qMax<qint64>(1, options.chunkSize);
    bool kernel = options.kernelCopy;
    QByteArray buffer;
    qint64 done = 0;
    while (done < length) {
        if (options.beforeChunk) options.beforeChunk(done, length);
        if (options.cancelled && options.cancelled()) return fail(CopyFailure::Kind::Cancelled, {});
        const qint64 chunkEnd = qMin(length, done + chunkSize);
        while (done < chunkEnd) {
            qint64 copied = kernel ? kernelCopy(from, to, done, chunkEnd - done) : -1;
            // Where the kernel cannot copy between these two files (another file system, an old
            // kernel, a file it does not copy), the rest goes the plain way. A real error, a
            // full disk say, comes back there with the system's own description.
            if (copied <= 0) {
                kernel = false;
                copied = plainCopy(from, to, done, chunkEnd - done, buffer);
            }
            if (copied < 0) return fail(CopyFailure::Kind::Io, systemError(errno));
            if (copied == 0)
                return fail(CopyFailure::Kind::Io, QStringLiteral("فایل مبدأ در میانه رونوشت کوتاه‌تر شد."));
            done += copied;
        }
    }
    // The flush and the check run side by side: the disk writes the copy out while the check
    // reads it from memory. The window keeps its event passes while it waits for the disk.
    std::future<int> flushed;
    try {
        flushed = std::async(std::launch::async, [to] { return syncToDisk(to); });
    } catch (const std::system_error&) {
        // No thread to be had: the flush runs here, before the check.
        flushed = std::async(std::launch::deferred, [to] { return syncToDisk(to); });
        flushed.wait();
    }
    const QString problem = options.verify ? options.verify(out.fileName()) : QString();
    while (flushed.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        if (options.whileFlushing) options.whileFlushing();
    const int flushError = flushed.get();
    out.close();
    if (flushError != 0) return fail(CopyFailure::Kind::Io, systemError(flushError));
    if (!problem.isEmpty()) return fail(CopyFailure::Kind::Rejected, problem);
    if (options.cancelled && options.cancelled()) return fail(CopyFailure::Kind::Cancelled, {});
    if (options.beforeReplace)
        if (const QString problem = options.beforeReplace(); !problem.isEmpty())
            return fail(CopyFailure::Kind::Io, problem);

    // A replaced file keeps its permissions; a new one takes the source's, as a plain copy would.
    out.setPermissions(target.exists() ? target.permissions() : QFileInfo(source).permissions());
    std::error_code renamed;
    std::filesystem::rename(QFileInfo(out.fileName()).filesystemAbsoluteFilePath(),
                            target.filesystemAbsoluteFilePath(), renamed);
    if (renamed) return fail(CopyFailure::Kind::Io, QString::fromLocal8Bit(renamed.message().c_str()));
    out.setAutoRemove(false);
    store::SyncFolder(target.absolutePath());
    return true;
}
