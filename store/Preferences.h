#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

namespace store {

class Database;

// The Preference table of the settings database (Name, Value): small choices the program
// remembers (the last export folder, the double entry, the tablet, the automatic backups).

// The value under name on an open connection; empty when there is none, or no table yet.
QString ReadPreference(Database& db, const QString& name);

// Sets each name to its value on an open connection, within whatever transaction the caller
// holds; an older file without the table gets it first. False at the first write that fails.
bool WritePreferences(Database& db, std::initializer_list<std::pair<QString, QString>> values);

}  // namespace store
