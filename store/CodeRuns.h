#pragma once

#include <QString>

struct sqlite3;

namespace store {

// The subject database keeps, beside IDE, the numbers that subject codes take as runs of
// consecutive numbers (table CodeRun: lo, hi), kept up to date by triggers on IDE at every
// insert, delete and change of a code. Only codes written the way proposals write numbers count
// (digits 0-9, no leading zero, at most 18 digits): exactly the codes a look-up of a proposed
// number can find. The first free number at or above n is then one look-up, whatever the size.

// The statements that make the table, its index and its triggers, as AddCodeRuns runs them.
QString CodeRunSchema();

// True when the database has the table and all its triggers.
bool HasCodeRuns(sqlite3* db);

// Adds the table and its triggers to a subject database that lacks them and fills it from IDE,
// in one transaction; true when the database has them afterwards.
bool AddCodeRuns(const QString& subjectDatabase);

}  // namespace store
