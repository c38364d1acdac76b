#pragma once

#include <QString>

// Damaged and half-written subject databases, made the way they come about.

// Runs every statement of the script on the database; false when one fails.
bool RunScript(const QString& database, const QString& script);

// Fills the IDE table of the database with count subjects (a few hundred bytes each).
bool AddSubjects(const QString& database, int count);

// Another process opens the database, rewrites every subject inside one transaction with a
// small page cache (so half of the rewrite already lies in the file) and is killed before it
// commits. While it holds the transaction, the database file is copied to tornCopy (when given):
// a copy taken in the middle of a write. Afterwards the database has a hot journal beside it.
// Returns what went wrong, or an empty text.
QString KillWriterMidTransaction(const QString& database, const QString& tornCopy = {});

// Overwrites count pages from the third on with random bytes, as a failing disk or a stray write
// would; the file keeps its length.
bool OverwritePages(const QString& database, int count);

// The whole file's bytes (empty when it cannot be read).
QByteArray FileBytes(const QString& path);

// A tiny file system (tmpfs of the given size) mounted on a temporary folder for as long as the
// object lives, so a copy into it runs out of space. Needs the right to mount (root on Linux).
class TinyDisk final {
public:
    explicit TinyDisk(qint64 bytes);
    ~TinyDisk();
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;
    bool isMounted() const { return m_mounted; }
    QString path(const QString& name) const;
    // Why it could not be mounted.
    const QString& error() const { return m_error; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};
