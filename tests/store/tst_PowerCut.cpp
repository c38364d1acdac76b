#include "TestMain.h"
#include "TestProgramFolder.h"
#include "store/Database.h"
#include "store/RecordSet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Power cuts while answers are being stored. Every database file is opened through a disk of the
// test's own (an SQLite VFS wrapping the real one): a write reaches the real file at once, so the
// program reads what it wrote, but the disk keeps apart what a power cut would leave, which is
// only what a file's sync made durable. A file's creation or removal lasts only once its folder
// is synced, as on a POSIX file system: SQLite's own VFS syncs the folder on the first sync of a
// journal it created and, when asked, after removing one. At a cut the disk goes dead (every
// later write, sync and read fails, as the program's last calls would on a dead machine); once
// the program has let go of the files they are put back as the disk held them: without what was
// not synced, or with a random prefix of it, the last write torn.
namespace {

struct Inode {
    struct Change {
        qint64 offset = 0;
        QByteArray bytes;
        qint64 truncateTo = -1;
    };
    QByteArray durable;
    std::vector<Change> pending;

    static void apply(QByteArray& content, const Change& change, qint64 keep) {
        if (change.truncateTo >= 0) {
            content.resize(change.truncateTo);
            return;
        }
        const qint64 end = change.offset + keep;
        if (content.size() < end) content.resize(end, '\0');
        std::memcpy(content.data() + change.offset, change.bytes.constData(), size_t(keep));
    }
    void sync() {
        for (const Change& change : pending) apply(durable, change, change.bytes.size());
        pending.clear();
    }
};

// A name in the folder given to a file, or taken away (no inode).
struct NameChange {
    std::string path;
    Inode* inode = nullptr;
};

class Disk final {
public:
    std::map<std::string, Inode*> names;         // what the program sees
    std::map<std::string, Inode*> durableNames;  // what the folder holds on the disk
    std::vector<NameChange> pendingNames;
    std::vector<std::unique_ptr<Inode>> inodes;
    qint64 operations = 0;
    qint64 cutAt = -1;
    bool dead = false;

    // One step that changes what is on the disk; false once the power is gone.
    bool step() {
        if (dead) return false;
        ++operations;
        if (cutAt > 0 && operations >= cutAt) dead = true;
        return !dead;
    }
    void syncFolder() {
        for (const NameChange& change : pendingNames) durableNames[change.path] = change.inode;
        pendingNames.clear();
    }
    Inode* adopt(const std::string& path) {
        QFile file(QString::fromStdString(path));
        inodes.push_back(std::make_unique<Inode>());
        Inode* inode = inodes.back().get();
        if (file.open(QIODevice::ReadOnly)) inode->durable = file.readAll();
        names[path] = durableNames[path] = inode;
        return inode;
    }
    Inode* create(const std::string& path) {
        inodes.push_back(std::make_unique<Inode>());
        Inode* inode = inodes.back().get();
        names[path] = inode;
        pendingNames.push_back({path, inode});
        return inode;
    }
    void remove(const std::string& path) {
        names[path] = nullptr;
        pendingNames.push_back({path, nullptr});
    }

    // Lays the files out as the disk holds them after the power went; torn keeps a random prefix
    // of what was not yet synced, each file and the folder on their own.
    void cut(std::mt19937_64& random, bool torn) {
        const auto upTo = [&](size_t count) {
            return torn ? size_t(std::uniform_int_distribution<size_t>(0, count)(random)) : size_t(0);
        };
        std::map<std::string, Inode*> onDisk = durableNames;
        const size_t kept = upTo(pendingNames.size());
        for (size_t i = 0; i < kept; ++i) onDisk[pendingNames[i].path] = pendingNames[i].inode;
        std::map<Inode*, QByteArray> contents;
        for (const auto& inode : inodes) {
            QByteArray content = inode->durable;
            const size_t whole = upTo(inode->pending.size());
            for (size_t i = 0; i < whole; ++i) Inode::apply(content, inode->pending[i], inode->pending[i].bytes.size());
            if (torn && whole < inode->pending.size() && inode->pending[whole].truncateTo < 0) {
                const Inode::Change& change = inode->pending[whole];
                Inode::apply(content, change,
                             std::uniform_int_distribution<qint64>(0, change.bytes.size() - 1)(random));
            }
            contents[inode.get()] = content;
        }
        for (const auto& [path, ignored] : names) onDisk.emplace(path, nullptr);
        for (const auto& [path, inode] : onDisk) {
            const QString name = QString::fromStdString(path);
            QFile::remove(name);
            if (!inode) continue;
            QFile file(name);
            if (!file.open(QIODevice::WriteOnly) || file.write(contents[inode]) != contents[inode].size())
                qFatal("cannot lay out %s after a cut", path.c_str());
        }
        reset();
    }
    void reset() {
        names.clear();
        durableNames.clear();
        pendingNames.clear();
        inodes.clear();
        operations = 0;
        cutAt = -1;
        dead = false;
    }
};

Disk g_disk;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

struct File {
    sqlite3_file base;
    Inode* inode;        // null for a file whose contents do not outlive the program (temp files)
    bool syncsFolder;    // the first sync also syncs the folder, as SQLite's own VFS does
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + offset()); }
    static constexpr size_t offset() { return (sizeof(File) + 15) & ~size_t(15); }
};

File* cast(sqlite3_file* file) { return reinterpret_cast<File*>(file); }

int fileClose(sqlite3_file* f) {
    sqlite3_file* real = cast(f)->real();
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    return rc;
}
int fileRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    if (g_disk.dead) return SQLITE_IOERR_READ;
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xRead(real, buffer, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    File* file = cast(f);
    if (file->inode && !g_disk.step()) return SQLITE_IOERR_WRITE;
    sqlite3_file* real = file->real();
    const int rc = real->pMethods->xWrite(real, buffer, amount, offset);
    if (rc == SQLITE_OK && file->inode)
        file->inode->pending.push_back({offset, QByteArray(static_cast<const char*>(buffer), amount), -1});
    return rc;
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    File* file = cast(f);
    if (file->inode && !g_disk.step()) return SQLITE_IOERR_TRUNCATE;
    sqlite3_file* real = file->real();
    const int rc = real->pMethods->xTruncate(real, size);
    if (rc == SQLITE_OK && file->inode) file->inode->pending.push_back({0, {}, size});
    return rc;
}
int fileSync(sqlite3_file* f, int) {
    File* file = cast(f);
    if (!file->inode) return g_disk.dead ? SQLITE_IOERR_FSYNC : SQLITE_OK;
    if (!g_disk.step()) return SQLITE_IOERR_FSYNC;
    file->inode->sync();
    if (file->syncsFolder) {
        g_disk.syncFolder();
        file->syncsFolder = false;
    }
    return SQLITE_OK;
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    if (g_disk.dead) return SQLITE_IOERR_FSTAT;
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xFileSize(real, size);
}
int fileLock(sqlite3_file* f, int level) {
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xLock(real, level);
}
int fileUnlock(sqlite3_file* f, int level) {
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xUnlock(real, level);
}
int fileCheckReservedLock(sqlite3_file* f, int* out) {
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xCheckReservedLock(real, out);
}
int fileControl(sqlite3_file* f, int op, void* argument) {
    // A size hint would grow the real file past what the disk is told of.
    if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE) return SQLITE_NOTFOUND;
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xFileControl(real, op, argument);
}
int fileSectorSize(sqlite3_file* f) {
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xSectorSize(real);
}
int fileDeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xDeviceCharacteristics(real);
}
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xShmMap(real, region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xShmLock(real, offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) {
    sqlite3_file* real = cast(f)->real();
    real->pMethods->xShmBarrier(real);
}
int fileShmUnmap(sqlite3_file* f, int deleteFlag) {
    sqlite3_file* real = cast(f)->real();
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

// Version 2: no memory-mapped reads, so every read passes through xRead.
const sqlite3_io_methods kFileMethods = {
    2,        fileClose,        fileRead,   fileWrite,          fileTruncate,  fileSync,
    fileSize, fileLock,         fileUnlock, fileCheckReservedLock, fileControl, fileSectorSize,
    fileDeviceCharacteristics, fileShmMap, fileShmLock,        fileShmBarrier, fileShmUnmap, nullptr,
    nullptr};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = cast(f);
    file->base.pMethods = nullptr;
    file->inode = nullptr;
    file->syncsFolder = false;
    const int kinds = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;
    const bool lasting = name && (flags & kinds) && !(flags & SQLITE_OPEN_DELETEONCLOSE);
    const std::string path = name ? name : "";
    int exists = 0;
    if (lasting) {
        if (g_disk.dead) return SQLITE_CANTOPEN;
        g_real->xAccess(g_real, name, SQLITE_ACCESS_EXISTS, &exists);
        if (!exists && (flags & SQLITE_OPEN_CREATE) && !g_disk.step()) return SQLITE_CANTOPEN;
    }
    sqlite3_file* real = file->real();
    const int rc = g_real->xOpen(g_real, name, real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    if (lasting) {
        const auto known = g_disk.names.find(path);
        if (exists)
            file->inode = known != g_disk.names.end() && known->second ? known->second : g_disk.adopt(path);
        else
            file->inode = g_disk.create(path);
        file->syncsFolder = !exists && (flags & SQLITE_OPEN_CREATE) && !(flags & SQLITE_OPEN_MAIN_DB);
    }
    file->base.pMethods = &kFileMethods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncFolder) {
    if (g_disk.dead) return SQLITE_IOERR_DELETE;
    const std::string path = name;
    const bool lasting = g_disk.names.count(path) != 0;
    if (lasting && !g_disk.step()) return SQLITE_IOERR_DELETE;
    const int rc = g_real->xDelete(g_real, name, 0);
    if (rc != SQLITE_OK || !lasting) return rc;
    g_disk.remove(path);
    if (syncFolder) g_disk.syncFolder();
    return SQLITE_OK;
}

int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    if (g_disk.dead) return SQLITE_IOERR_ACCESS;
    return g_real->xAccess(g_real, name, flags, out);
}

void installDisk() {
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    g_vfs.iVersion = std::min(g_real->iVersion, 3);
    g_vfs.szOsFile = int(File::offset()) + g_real->szOsFile;
    g_vfs.zName = "powercut";
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.xAccess = vfsAccess;
    sqlite3_vfs_register(&g_vfs, 1);
}

qint64 environmentNumber(const char* name, qint64 fallback) {
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

// What the program said it stored: answer codes by subject code and item.
using Stored = std::map<QString, std::map<int, QString>>;

}  // namespace

class tst_PowerCut final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;
    QTemporaryDir m_work;

    QString database() const { return m_work.filePath(QStringLiteral("DBZorv.mdb")); }

    // Subjects registered and their answers clicked, as the registration and the test windows
    // do it through their record set on Answer, until the disk dies. reported holds what the
    // program reported stored; attempted the one write that was in flight when the power went.
    void runClinic(std::mt19937_64& random, Stored& reported, Stored& attempted) {
        RecordSet answers;
        if (!answers.open(database(), QStringLiteral("SELECT * FROM Answer "))) return;
        std::uniform_int_distribution<int> option(0, 3);
        for (int subject = 1; subject <= 3 && !g_disk.dead; ++subject) {
            const QString code = QStringLiteral("90%1").arg(subject);
            answers.refresh();
            answers.addNew();
            answers.setValue(QStringLiteral("Code"), code);
            attempted[code];
            if (!answers.update()) return;
            reported[code];
            for (int item = 1; item <= 10 && !g_disk.dead; ++item) {
                const QString answer = QString::number(option(random));
                answers.setValue(QString::number(item), answer);
                attempted[code][item] = answer;
                if (!answers.update()) return;
                reported[code][item] = answer;
            }
        }
    }

    // Why the file after the cut does not hold what the program reported; empty when it does.
    QString checkAfterCut(const Stored& reported, const Stored& attempted) {
        store::Database db;
        if (!db.open(database())) return QStringLiteral("does not open: ") + db.lastError();
        store::Statement integrity = db.prepare(QStringLiteral("PRAGMA integrity_check"));
        if (!integrity.next() || integrity.value(0).toString() != QLatin1String("ok"))
            return QStringLiteral("integrity_check: ") + integrity.value(0).toString();
        for (const auto& [code, items] : attempted) {
            store::Statement rows = db.prepare(QStringLiteral("SELECT * FROM Answer WHERE Code = ?"));
            rows.bind(1, code);
            const bool present = rows.next();
            const auto stored = reported.find(code);
            if (!present) {
                if (stored != reported.end()) return QStringLiteral("subject %1 lost").arg(code);
                continue;
            }
            for (int item = 1; item <= 30; ++item) {
                const QString value = rows.value(item).toString();
                const auto attempt = items.find(item);
                const bool isReported = stored != reported.end() && stored->second.count(item);
                if (isReported ? value != stored->second.at(item)
                               : !value.isEmpty() && (attempt == items.end() || value != attempt->second))
                    return QStringLiteral("subject %1 item %2 holds \"%3\"").arg(code).arg(item).arg(value);
            }
            if (rows.next()) return QStringLiteral("subject %1 stored twice").arg(code);
        }
        return {};
    }

    void freshDatabase() {
        QFile::remove(database());
        QFile::remove(database() + QStringLiteral("-journal"));
        QVERIFY(QFile::copy(m_folder->subjectDatabase(), database()));
        QVERIFY(QFile::setPermissions(database(), QFile::ReadOwner | QFile::WriteOwner));
        g_disk.reset();
    }

private slots:
    void initTestCase() {
        m_folder = std::make_unique<TestProgramFolder>();
        QVERIFY2(m_folder->isValid(), qPrintable(m_folder->error()));
        QVERIFY(m_work.isValid());
        installDisk();
    }
    void cleanupTestCase() { sqlite3_vfs_unregister(&g_vfs); }

    // Raise the count with ZORV_POWER_CUTS; rerun a failure with the seed it printed in
    // ZORV_POWER_CUT_SEED.
    void everyAnswerReportedStoredOutlivesAPowerCut() {
        const qint64 cuts = environmentNumber("ZORV_POWER_CUTS", 300);
        const quint64 seed = quint64(environmentNumber("ZORV_POWER_CUT_SEED", qint64(std::random_device{}())));
        qInfo("power cuts: %lld, seed %llu (ZORV_POWER_CUT_SEED=%llu reruns them)", cuts, seed, seed);
        std::mt19937_64 random(seed);

        // A run without a cut tells how many steps a clinic's work takes on the disk.
        freshDatabase();
        Stored reported, attempted;
        runClinic(random, reported, attempted);
        const qint64 steps = g_disk.operations;
        QCOMPARE(reported.size(), size_t(3));
        QVERIFY(steps > 0);

        int lost = 0, damaged = 0, torn = 0;
        QString first;
        for (qint64 cut = 0; cut < cuts; ++cut) {
            freshDatabase();
            // One past the last step is a cut after the last answer was reported stored.
            const qint64 cutAt = std::uniform_int_distribution<qint64>(1, steps + 1)(random);
            g_disk.cutAt = cutAt;
            const bool tornWrites = std::bernoulli_distribution(0.5)(random);
            torn += tornWrites;
            Stored reported, attempted;
            runClinic(random, reported, attempted);
            g_disk.cut(random, tornWrites);
            const QString problem = checkAfterCut(reported, attempted);
            if (problem.isEmpty()) continue;
            ++lost;
            damaged += !problem.startsWith(QLatin1String("subject"));
            if (first.isEmpty())
                first = QStringLiteral("cut %1 at step %2 of %3%4: %5")
                            .arg(cut)
                            .arg(cutAt)
                            .arg(steps)
                            .arg(tornWrites ? QStringLiteral(" (torn)") : QString())
                            .arg(problem);
        }
        qInfo("%d of %lld cuts (%d with torn writes) lost what was reported stored, %d of them by a damaged file", lost, cuts,
              torn, damaged);
        QVERIFY2(lost == 0, qPrintable(QStringLiteral("%1 of %2 cuts lost what was reported stored (seed %3); first: %4")
                                           .arg(lost)
                                           .arg(cuts)
                                           .arg(seed)
                                           .arg(first)));
    }
};

ZORV_TEST_MAIN(tst_PowerCut)
#include "tst_PowerCut.moc"
