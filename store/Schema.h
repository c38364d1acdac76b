#pragma once

#include <QString>

namespace store {

// Tables added to the program's databases after they were first shipped. A database made before
// them (an old copy restored from a backup) gets the missing ones when the program starts, all in
// one transaction that touches no other table. False, with the database's description of the
// failure, when they could not be added; the file is then as it was.
bool AddHistoryTables(const QString& subjectDatabase, QString* error = nullptr);
bool AddNormTables(const QString& settingsDatabase, QString* error = nullptr);
// The keyings of paper sheets keyed twice and their checks.
bool AddDoubleEntryTables(const QString& subjectDatabase, QString* error = nullptr);

// The statements of one schema text, each without its closing semicolon and comments.
QStringList SchemaStatements(const QString& text);

}  // namespace store
