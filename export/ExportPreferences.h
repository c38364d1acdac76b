#pragma once

#include <QString>

namespace dataout {

// The export's own settings in the settings database: a small table of named values that the
// program adds to an older database at start, in one transaction, leaving the other tables alone.
// False, with error, when the table could not be added.
bool PreparePreferenceTable(const QString& settingsDatabase, QString* error = nullptr);

// The folder the last export went to; empty when none is remembered.
QString LastExportFolder(const QString& settingsDatabase);
bool RememberExportFolder(const QString& settingsDatabase, const QString& folder);

}  // namespace dataout
