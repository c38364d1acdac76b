#pragma once

#include <QString>

#include <functional>

namespace store {

struct MigrationResult {
    bool ok = false;
    bool alreadyDone = false;  // an earlier run completed; nothing was copied this time
    QString message;           // Persian, for the user
};

// Copies every table of the subject database file into an empty server database in one
// transaction: the tables with their columns, rows in stored order (rowid kept), indexes, and a
// unique index on the subject code. Row counts and a checksum of every table are compared before
// the transaction commits; a failed or cancelled run leaves the server as it was, so it is simply
// run again. progress(done, total) is called as rows are copied and returns false to cancel.
MigrationResult MigrateToServer(const QString& databaseFile, const QString& serverAddress,
                                const std::function<bool(qint64 done, qint64 total)>& progress = {});

// The same, carrying a seat's accounts, their settings and its audit trail over from its settings
// file, in the same transaction and with the same checks. They go into the tables that the
// server's set-up made (see AccountTables.h); a server without them takes a seat that has no
// accounts and no trail, and refuses one that has.
MigrationResult MigrateSeatToServer(const QString& databaseFile, const QString& settingsFile,
                                    const QString& serverAddress,
                                    const std::function<bool(qint64 done, qint64 total)>& progress = {});

// Restore of a backup file onto the server: the file's tables replace the server's in one
// transaction, with the same checks as a migration; a failure leaves the server as it was.
MigrationResult RestoreToServer(const QString& databaseFile, const QString& serverAddress,
                                const std::function<bool(qint64 done, qint64 total)>& progress = {});

// Backup of a server: every table but those of accounts and the trail, in one consistent snapshot (one repeatable-read transaction)
// written to a new SQLite file of the same form as DBZorv.mdb, compared with the server before
// it replaces databaseFile.
MigrationResult SnapshotServer(const QString& serverAddress, const QString& databaseFile,
                               const std::function<bool(qint64 done, qint64 total)>& progress = {});

// The table that marks a server database as filled by a completed migration.
inline const char* const kMigrationTable = "zorv_migration";

}  // namespace store
