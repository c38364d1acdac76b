#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace store {

// A database file from outside (a backup, a file copied into the folder) may bring rows, never
// behaviour. The program's own schema is what it makes itself: the shipped tables, the tables the
// start-up steps add, the code-run table with its index and triggers. This check compares a file's
// schema with that, object by object.

enum class DatabaseFile { Subjects, Settings };

enum class SchemaStrictness {
    // Anything that acts: a view, a trigger that is not the program's own word for word, a
    // virtual table, and in the program's own tables a CHECK, a generated column, a foreign key.
    // Tables and indexes of no use to the program are left alone (the file a clinic runs on).
    Behaviour,
    // As well, every table and index the program does not make (a file that takes the place of
    // the subject database, or a backup of it).
    Exact,
};

struct ForeignSchema {
    // What was found, each in Persian with its name («تریگر «x» روی جدول «Answer»»), in the order
    // the file lists them.
    QStringList found;
    // The schema could not be read: SQLite's description.
    QString error;
    bool clean() const { return found.isEmpty() && error.isEmpty(); }
    // The first few of found, joined for a message.
    QString described() const;
};

// Checks the schema of an open connection. Nothing is written and no statement of the file's
// schema runs.
ForeignSchema FindForeignSchema(sqlite3* db, DatabaseFile file, SchemaStrictness strictness);

// The same on the file at path, opened read-only and immutable: no lock, no journal, no write.
ForeignSchema FindForeignSchema(const QString& path, DatabaseFile file, SchemaStrictness strictness);

}  // namespace store
