/*
 * Flushes a folder's directory entries to disk, except on Windows where it does nothing, and
 * strips spaces from the ends of a text.
 */
#include "store/FileSafety.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace store {

void SyncFolder(const QString& folder) {
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(folder);
#endif
}

// Tabs and inner blanks stay; a text of blanks alone comes back empty.
QString TrimBlanks(const QString& text) {
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' ')) ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' ')) --end;
    return text.mid(begin, end - begin);
}

}  // namespace store
