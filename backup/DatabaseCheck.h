#pragma once

#include <QString>

#include <functional>

namespace store {
class Database;
}

// What a file must be before it may take the place of the subject database, or of a backup of
// it: a sound SQLite database (PRAGMA integrity_check answers "ok") holding every table and
// column of the shipped subject schema, and nothing of a schema the program does not make itself
// (no trigger, view, table or index of anyone else's; see store/SchemaCheck.h). Further columns
// in the program's own tables do no harm.

struct DatabaseCheck {
    enum class Verdict { Sound, Damaged, NotSubjectDatabase, Foreign };
    Verdict verdict = Verdict::Sound;
    // What SQLite found wrong, the first table or column that is missing, or (Foreign) what the
    // file holds that is not the program's, in Persian.
    QString detail;
    bool sound() const { return verdict == Verdict::Sound; }
};

// Checks the file at path. The file is opened read-only and immutable: nothing is written to it
// and a journal beside it is neither read nor played back. The check reads the whole file and
// every index; whileChecking, when given, runs every few thousand steps of it (the window's event
// pass: a database of a million subjects takes seconds).
DatabaseCheck CheckSubjectDatabase(const QString& path, const std::function<void()>& whileChecking = {});

struct JournalPlayback {
    enum class Outcome { Done, NotCopied, NotPlayedBack };
    Outcome outcome = Outcome::Done;
    // The system's description (NotCopied) or SQLite's (NotPlayedBack).
    QString detail;
};

// A copy of a database file that has a hot journal beside it (a write cut short) holds half of
// that write; SQLite would play the journal back before reading. Does the same to the copy: the
// journal is copied beside it and played back into it there. The source and its journal are
// only read. Done also when there was no journal.
JournalPlayback PlayBackJournalInto(const QString& sourceDatabase, const QString& copy);

// Holds a read transaction on the subject file at path on reading, for as long as reading stays
// open: no write lands half-way through a copy of the file, and a journal left by an interrupted
// write is rolled back first. Nothing is held on a server's address.
void HoldReadTransaction(store::Database& reading, const QString& path);
