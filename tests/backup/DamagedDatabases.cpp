/*
 * Prepares SQLite files and a cramped disk for the backup tests. Rows are inserted through the
 * program's own store, a torn write comes from a forked child killed inside its transaction, and
 * page damage is written straight into the file. Failures come back as a false result or an error
 * text, so the calling test decides whether to fail or skip. Forking and mounting are done on
 * Linux only; elsewhere both report an error.
 */
#include "DamagedDatabases.h"

#include "TestProgramFolder.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

bool RunScript(const QString& database, const QString& script) {
    store::Database db;
    return db.open(database) && db.exec(script);
}

// A count of 3 inserts the codes 1, 2 and 3. The first row is made before the limit is tested, so
// count must be at least 1.
bool AddSubjects(const QString& database, int count) {
    return execSql(database,
                   "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
                   "INSERT INTO IDE (Code, FName, LName) SELECT i, hex(randomblob(60)), hex(randomblob(60)) FROM c",
                   {count});
}

QByteArray FileBytes(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QString KillWriterMidTransaction(const QString& database, const QString& tornCopy) {
#ifdef Q_OS_LINUX
    int ready[2];
    if (::pipe(ready) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray file = QFile::encodeName(database);
    const pid_t child = ::fork();
    if (child < 0) return QString::fromLocal8Bit(std::strerror(errno));
    if (child == 0) {
        // The writer: nothing of Qt, only SQLite, and no way out but the kill.
        ::close(ready[0]);
        sqlite3* db = nullptr;
        // Eight cached pages cannot hold the update, so SQLite spills changed pages into the file
        // before any commit.
        const bool wrote =
            sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db,
                         "PRAGMA cache_size = 8; BEGIN IMMEDIATE; "
                         "UPDATE IDE SET FName = hex(randomblob(150)), LName = hex(randomblob(150));",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
        const char answer = wrote ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
        // pause() returns after a handled signal. The loop keeps the transaction and its locks
        // until the kill.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    // If the child dies silently, read() returns 0 instead of hanging, because the parent has
    // already closed its own writing end.
    const bool wrote = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    QString error;
    if (!wrote) error = QStringLiteral("the writer could not write");
    if (wrote && !tornCopy.isEmpty()) {
        // QFile::copy refuses to overwrite an existing file.
        QFile::remove(tornCopy);
        if (!QFile::copy(database, tornCopy)) error = QStringLiteral("the copy could not be taken");
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A missing file also has size 0, so this catches both an absent and an empty journal.
    if (error.isEmpty() && QFileInfo(database + QStringLiteral("-journal")).size() <= 0)
        error = QStringLiteral("the writer left no journal");
    return error;
#else
    Q_UNUSED(database);
    Q_UNUSED(tornCopy);
    return QStringLiteral("needs fork()");
#endif
}

bool OverwritePages(const QString& database, int count) {
    QFile file(database);
    if (!file.open(QIODevice::ReadWrite)) return false;
    const qint64 pageSize = queryValue(database, QStringLiteral("PRAGMA page_size")).toLongLong();
    // The first two pages stay intact. With 4096-byte pages and a count of 3, bytes 8192 to 20479
    // are overwritten, so the file needs at least 20480.
    if (pageSize <= 0 || file.size() < (count + 2) * pageSize) return false;
    // The fixed seed gives the same damage on every run.
    QRandomGenerator random(20231);
    QByteArray page(int(pageSize), Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        random.fillRange(reinterpret_cast<quint32*>(page.data()), page.size() / 4);
        if (!file.seek((2 + i) * pageSize) || file.write(page) != pageSize) return false;
    }
    return file.flush();
}

TinyDisk::TinyDisk(qint64 bytes) {
    static int serial = 0;
    m_folder = QDir::tempPath() + QStringLiteral("/zorv-tiny-disk-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("cannot make ") + m_folder;
        return;
    }
#ifdef Q_OS_LINUX
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
#else
    Q_UNUSED(bytes);
    m_error = QStringLiteral("no tmpfs here");
#endif
}

TinyDisk::~TinyDisk() {
#ifdef Q_OS_LINUX
    // Detaching works even while a file on the disk is still open. It must precede rmdir, which
    // removes only an empty folder that is not a mount point.
    if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
#endif
    QDir().rmdir(m_folder);
}

QString TinyDisk::path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
