#include "backup/CopyFileChunked.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The bytes written must be on the disk before the copy may replace anything.
bool syncToDisk(QFile& file, QString* error) {
    if (!file.flush()) {
        *error = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    if (_commit(file.handle()) != 0) {
#else
    if (::fsync(file.handle()) != 0) {
#endif
        *error = systemError(errno);
        return false;
    }
    return true;
}

// Makes the rename itself durable: the folder's entry is written too.
void syncFolder(const QString& folder) {
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(folder);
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
    if (!in.open(QIODevice::ReadOnly)) return fail(CopyFailure::Kind::Io, in.errorString());
    const qint64 length = in.size();

    const QFileInfo target(destination);
    QTemporaryFile out(target.absolutePath() + QLatin1Char('/') + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!out.open()) return fail(CopyFailure::Kind::Io, out.errorString());

    const qint64 chunkSize = qMax<qint64>(1, options.chunkSize);
    QByteArray chunk(int(chunkSize), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        if (options.beforeChunk) options.beforeChunk(done, length);
        if (options.cancelled && options.cancelled()) return fail(CopyFailure::Kind::Cancelled, {});
        const qint64 got = in.read(chunk.data(), qMin(chunkSize, length - done));
        if (got < 0) return fail(CopyFailure::Kind::Io, in.errorString());
        if (got == 0)
            return fail(CopyFailure::Kind::Io, QStringLiteral("فایل مبدأ در میانه رونوشت کوتاه‌تر شد."));
        if (out.write(chunk.constData(), got) != got) return fail(CopyFailure::Kind::Io, out.errorString());
        done += got;
    }
    QString error;
    if (!syncToDisk(out, &error)) return fail(CopyFailure::Kind::Io, error);
    out.close();

    if (options.verify) {
        const QString problem = options.verify(out.fileName());
        if (!problem.isEmpty()) return fail(CopyFailure::Kind::Rejected, problem);
    }

    // A replaced file keeps its permissions; a new one takes the source's, as a plain copy would.
    out.setPermissions(target.exists() ? target.permissions() : QFileInfo(source).permissions());
    std::error_code renamed;
    std::filesystem::rename(QFileInfo(out.fileName()).filesystemAbsoluteFilePath(),
                            target.filesystemAbsoluteFilePath(), renamed);
    if (renamed) return fail(CopyFailure::Kind::Io, QString::fromLocal8Bit(renamed.message().c_str()));
    out.setAutoRemove(false);
    syncFolder(target.absolutePath());
    return true;
}
