#pragma once

#include <QString>

namespace store {
class Database;
}

// ProposeCode for a subject database on a clinic's server (address as store::Database opens it):
// the same rule. Opens a connection of its own; a seat that has one uses the overload below.
QString ProposeCodeOnServer(const QString& address);

// The proposal on a connection the seat holds already. The server keeps the numbers that codes
// take as runs of consecutive numbers (AddServerCodeRuns), so the proposal is one statement of
// indexed look-ups at any size; where the runs are missing it adds them, and where they cannot be
// had it reads the codes instead. failed (when given) is set when the codes could not be read:
// the proposal is then empty without the database being empty.
QString ProposeCodeOnServer(store::Database& db, bool* failed);

// Adds to the server the runs of taken code numbers and the triggers on IDE that keep them, filled
// from IDE, in one transaction; true when they are there afterwards. Needs the right to create a
// schema, a table, functions and triggers in the database (the owner's); the triggers then keep the
// runs for every role that writes IDE.
bool AddServerCodeRuns(store::Database& db);
