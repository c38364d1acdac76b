#include "export/ExportSubjects.h"

#include "store/FileSafety.h"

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

namespace dataout {

namespace {

constexpr int kProgressEvery = 500;

// The finished file must be on the disk before it takes its name.
bool syncFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = file.errorString();
        return false;
    }
#ifdef Q_OS_WIN
    const bool synced = _commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    if (!synced) *error = QString::fromLocal8Bit(std::strerror(errno));
    return synced;
}


}  // namespace

std::optional<Format> FormatOfPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx")) return Format::Xlsx;
    if (suffix == QLatin1String("sav")) return Format::Sav;
    if (suffix == QLatin1String("csv")) return Format::Csv;
    return std::nullopt;
}

ExportOutcome ExportSubjects(const QString& subjectDatabase, const ListRestriction& restriction,
                             Format format, const QString& destination, const ExportOptions& options) {
    ExportOutcome outcome;
    const auto failed = [&outcome](const QString& description) {
        outcome.kind = ExportOutcome::Kind::Failed;
        outcome.description = description;
        return outcome;
    };

    SubjectRows rows;
    if (!rows.open(subjectDatabase, restriction)) return failed(rows.error());
    const qint64 total = rows.outline().count;

    const QFileInfo target(destination);
    // The temporary file lives beside the destination so that the rename stays on one disk;
    // it is removed when it goes out of scope unless it became the destination.
    QTemporaryFile part(target.absolutePath() + QLatin1Char('/') + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!part.open()) return failed(part.errorString());
    part.close();

    std::unique_ptr<SubjectWriter> writer = MakeWriter(format);
    if (!writer->begin(part.fileName(), rows.outline(), options.context)) return failed(writer->error());
    SubjectRow row;
    qint64 done = 0;
    if (options.progressed) options.progressed(0, total);
    while (rows.next(row)) {
        if (!writer->write(row)) return failed(writer->error());
        if (++done % kProgressEvery == 0) {
            if (options.progressed) options.progressed(done, total);
            if (options.cancelled && options.cancelled()) {
                outcome.kind = ExportOutcome::Kind::Cancelled;
                return outcome;
            }
        }
    }
    if (rows.failed()) return failed(rows.error());
    if (options.cancelled && options.cancelled()) {
        outcome.kind = ExportOutcome::Kind::Cancelled;
        return outcome;
    }
    // The last step (a workbook's packing) takes a while of its own.
    if (options.progressed) options.progressed(done, total);
    if (!writer->finish()) return failed(writer->error());
    writer.reset();

    QString error;
    if (!syncFile(part.fileName(), &error)) return failed(error);
    // A replaced file keeps its permissions; a new one stays readable by its owner alone, as
    // befits a clinic's records.
    if (target.exists()) QFile::setPermissions(part.fileName(), target.permissions());
    std::error_code renamed;
    std::filesystem::rename(QFileInfo(part.fileName()).filesystemAbsoluteFilePath(),
                            target.filesystemAbsoluteFilePath(), renamed);
    if (renamed) return failed(QString::fromLocal8Bit(renamed.message().c_str()));
    part.setAutoRemove(false);
    store::SyncFolder(target.absolutePath());
    if (options.progressed) options.progressed(total, total);
    outcome.kind = ExportOutcome::Kind::Written;
    outcome.rows = done;
    return outcome;
}

}  // namespace dataout
