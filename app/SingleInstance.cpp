#include "app/SingleInstance.h"

#include "app/Prompts.h"

#include <QLockFile>

bool AcquireSingleInstance(QLockFile& lock, Prompts& prompts) {
    // Only a dead owner makes a lock stale, never its age: a copy may run for days.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) return true;
    prompts.message(nullptr, QStringLiteral("برنامه در حال اجراست"), QStringLiteral("Warnnig"),
                    Prompts::Icon::Information);
    return false;
}
