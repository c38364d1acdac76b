/*
 * Keeps two root folders, one for the programs and shipped files and one for the clinic's data,
 * and fills the second from the first. locate() gives two different roots only when the marker
 * file lies beside the programs; isPackaged() then compares them as cleaned text, and path() and
 * dataPath() build names under one or the other. fillDataFolder() makes the folders before it
 * copies files into them, because a copy starts as a temporary file in its target's folder.
 */
#include "shell/Installation.h"

#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

// m_folder is declared before m_data, so it is already cleaned when m_data copies it; the two
// being equal is what makes isPackaged() false.
Installation::Installation(QString folder) : m_folder(QDir::cleanPath(std::move(folder))), m_data(m_folder) {}

Installation::Installation(QString programFolder, QString dataFolder)
    : m_folder(QDir::cleanPath(std::move(programFolder))), m_data(QDir::cleanPath(std::move(dataFolder))) {}

QString Installation::thisAccountsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/zorv");
}

Installation Installation::locate(const QString& programFolder, const QString& dataFolder) {
    if (QFileInfo::exists(QDir(programFolder).filePath(packageMarkerName()))) return Installation(programFolder, dataFolder);
    return Installation(programFolder);
}

QString Installation::path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

QString Installation::dataPath(const QString& name) const { return m_data + QLatin1Char('/') + name; }

QString Installation::updaterProgram() const {
#ifdef Q_OS_WIN
    return path(QStringLiteral("Zorvupdate.exe"));
#else
    return path(QStringLiteral("Zorvupdate"));
#endif
}

namespace {

constexpr QFile::Permissions kDataFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                         QFile::ReadGroup | QFile::WriteGroup;

bool makeFolder(const QString& folder, QString* failedPath) {
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder)) return true;
    if (failedPath) *failedPath = folder;
    return false;
}

// Copies `from` to `to` unless `to` exists: into a file of its own beside `to` first, then renamed
// into place. The rename never replaces, so a copy another start put there meanwhile wins.
bool copyIfMissing(const QString& from, const QString& to, QString* failedPath) {
    if (QFileInfo::exists(to)) return true;
    QFile source(from);
    QTemporaryFile copy(to + QStringLiteral(".XXXXXX"));
    if (!source.open(QIODevice::ReadOnly)) {
        if (failedPath) *failedPath = from;
        return false;
    }
    bool written = copy.open();
    while (written && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        // An empty read before the end counts as a failure, and so does a short write. An empty
        // source skips the loop and yields an empty file.
        written = !chunk.isEmpty() && copy.write(chunk) == chunk.size();
    }
    written = written && copy.flush() && copy.setPermissions(kDataFile);
    if (written) {
        // Closed first because Windows does not rename an open file. Until setAutoRemove(false),
        // the destructor deletes the temporary, so a failed copy leaves no partial file under the
        // final name.
        copy.close();
        if (QFile::rename(copy.fileName(), to)) {
            copy.setAutoRemove(false);
            return true;
        }
    }
    // Another start may have put the file there while this one copied.
    if (QFileInfo::exists(to)) return true;
    if (failedPath) *failedPath = to;
    return false;
}

}  // namespace

bool Installation::fillDataFolder(QString* failedPath) const {
    if (!isPackaged()) return true;
    const QString files[] = {QStringLiteral("DBZorv.mdb"), QStringLiteral("Theme.adz"), QStringLiteral("skin/skin.txt")};
    if (!makeFolder(m_data, failedPath)) return false;
    // A user outside the folder's group may find everything there and still change nothing.
    if (!QFileInfo(m_data).isWritable()) {
        if (failedPath) *failedPath = m_data;
        return false;
    }
    if (!makeFolder(dataPath(QStringLiteral("skin")), failedPath) || !makeFolder(backupFolder(), failedPath))
        return false;
    // Stops at the first failure. Files copied before it stay, and the next call passes over them
    // because they exist.
    for (const QString& name : files)
        if (!copyIfMissing(path(name), dataPath(name), failedPath)) return false;
    return true;
}
