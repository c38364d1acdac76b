#include "shell/SingleInstance.h"

#include "shell/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

namespace {

void tellRunning(Prompts& prompts) {
    prompts.message(nullptr, QStringLiteral("برنامه در حال اجراست"), QStringLiteral("Warnnig"),
                    Prompts::Icon::Information);
}

void tellFolderNotWritable(Prompts& prompts, const QLockFile& lock) {
    // A path reads left to right inside the Persian sentence.
    const QString folder =
        QChar(0x2066) + QDir::toNativeSeparators(QFileInfo(lock.fileName()).absolutePath()) + QChar(0x2069);
    prompts.message(nullptr,
                    QStringLiteral("در پوشه برنامه «%1» نمی‌توان نوشت (پوشه فقط‌خواندنی است یا دیسک پر است). "
                                   "برنامه بسته می‌شود.")
                        .arg(folder),
                    QStringLiteral("Zorv"), Prompts::Icon::Critical);
}

bool folderWritable(const QLockFile& lock) { return QFileInfo(QFileInfo(lock.fileName()).absolutePath()).isWritable(); }

// Removes a lock judged stale and takes it. Qt removes a lock file only when no process on this
// computer holds it open, so a copy that is just starting here keeps its lock.
bool takeOver(QLockFile& lock) {
    lock.removeStaleLockFile();
    return lock.tryLock(0);
}

}  // namespace

bool AcquireSingleInstance(QLockFile& lock, Prompts& prompts) {
    // Only a dead owner makes a lock stale, never its age: a copy may run for days.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) return true;

    if (lock.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        if (!lock.getLockInfo(&pid, &host, &application)) {
            // Empty or garbled: no running copy writes such a file.
            if (takeOver(lock)) return true;
        } else if (!host.isEmpty() && host != QSysInfo::machineHostName()) {
            const bool noCopyThere = prompts.askYesNo(
                nullptr,
                QStringLiteral("قفل برنامه را نسخه‌ای روی رایانه «%1» گذاشته است. اگر برنامه روی آن رایانه "
                               "باز است، «نه» را بزنید؛ دو نسخه با هم اطلاعات را خراب می‌کنند.\n\n"
                               "آیا مطمئن هستید که برنامه روی رایانه «%1» باز نیست؟")
                    .arg(host),
                QStringLiteral("Zorv"), Prompts::Icon::Question);
            if (!noCopyThere) return false;
            if (takeOver(lock)) return true;
        }
    }

    // Either the lock is held by a copy running here, or it could not be made or removed.
    if (lock.error() != QLockFile::LockFailedError || !folderWritable(lock))
        tellFolderNotWritable(prompts, lock);
    else
        tellRunning(prompts);
    return false;
}
