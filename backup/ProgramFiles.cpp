#include "backup/ProgramFiles.h"

#include "shell/Installation.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace {

// Files of the program folder that need not exist at the moment, but whose name a backup must
// not take: a database's journal, say, would be played back into it at the next start.
QStringList namedFiles(const Installation& installation) {
    QStringList paths;
    for (const QString& database : {installation.subjectDatabase(), installation.settingsDatabase()})
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) paths << database + QLatin1String(suffix);
    paths << installation.path(QStringLiteral("Zorv")) << installation.path(QStringLiteral("Zorv.exe"))
          << installation.updaterProgram() << installation.lockFile() << installation.skinNameFile();
    return paths;
}

// Every file in the folder and its subfolders, apart from the backup folder and backups.
void existingFiles(const QString& folder, const QString& backupFolder, QStringList* files) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            if (entry.absoluteFilePath() != backupFolder) existingFiles(entry.absoluteFilePath(), backupFolder, files);
        } else if (entry.suffix().compare(QLatin1String("mdbB"), Qt::CaseInsensitive) != 0) {
            *files << entry.absoluteFilePath();
        }
    }
}

}  // namespace

QString ProgramFileAt(const Installation& installation, const QString& path) {
    const QString folder = QFileInfo(installation.folder()).canonicalFilePath();
    const QFileInfo destination(path);
    const QString parent = QFileInfo(destination.absolutePath()).canonicalFilePath();
    // A folder that does not exist holds no program file; the copy itself fails there.
    if (folder.isEmpty() || parent.isEmpty() || destination.fileName().isEmpty()) return {};
    const QDir programFolder(folder);
    const QString resolved = parent + QLatin1Char('/') + destination.fileName();

    const Installation canonical(folder);
    for (const QString& named : namedFiles(canonical))
        if (resolved == named) return programFolder.relativeFilePath(named);

    std::error_code error;
    const std::filesystem::path target = destination.filesystemAbsoluteFilePath();
    if (!std::filesystem::exists(target, error)) return {};
    QStringList files;
    existingFiles(folder, canonical.backupFolder(), &files);
    for (const QString& file : files)
        if (std::filesystem::equivalent(target, QFileInfo(file).filesystemAbsoluteFilePath(), error))
            return programFolder.relativeFilePath(file);
    return {};
}
