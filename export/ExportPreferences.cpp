/*
 * Keeps the last export folder as a named value in the settings database, opening a connection of
 * its own for each operation and creating the table before a write if it is absent.
 */
#include "export/ExportPreferences.h"

#include "store/Database.h"
#include "store/Preferences.h"
#include "store/SchemaText.h"

namespace dataout {

namespace {
const QString kExportFolder = QStringLiteral("ExportFolder");
}

bool PreparePreferenceTable(const QString& settingsDatabase, QString* error) {
    store::Database db;
    const auto failed = [&] {
        // The error is read before the rollback, which runs a statement of its own on the same
        // connection.
        if (error) *error = db.lastError();
        if (db.isOpen()) db.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (!db.open(settingsDatabase)) return failed();
    // An existing table ends the work here, so repeated calls change nothing.
    if (db.hasTable(QStringLiteral("Preference"))) return true;
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE")) ||
        !db.exec(QString::fromUtf8(store::kPreferenceSchema)) ||
        !db.exec(QStringLiteral("COMMIT")))
        return failed();
    return true;
}

QString LastExportFolder(const QString& settingsDatabase) {
    store::Database db;
    return db.open(settingsDatabase) ? store::ReadPreference(db, kExportFolder) : QString();
}

bool RememberExportFolder(const QString& settingsDatabase, const QString& folder) {
    if (!PreparePreferenceTable(settingsDatabase)) return false;
    store::Database db;
    if (!db.open(settingsDatabase)) return false;
    return store::WritePreferences(db, {{kExportFolder, folder}});
}

}  // namespace dataout
