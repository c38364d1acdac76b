/*
 * Reads and upserts named values in the Preference table, checking for the table first so that a
 * database without it reads as empty and gains it when written to.
 */
#include "store/Preferences.h"

#include "store/Database.h"
#include "store/SchemaText.h"

namespace store {

QString ReadPreference(Database& db, const QString& name) {
    if (!db.hasTable(QStringLiteral("Preference"))) return QString();
    Statement query = db.prepare(QStringLiteral("SELECT Value FROM Preference WHERE Name = ?"));
    query.bind(1, name);
    return query.next() ? query.value(0).toString() : QString();
}

bool WritePreferences(Database& db, std::initializer_list<std::pair<QString, QString>> values) {
    if (!db.hasTable(QStringLiteral("Preference")) && !db.exec(QString::fromUtf8(kPreferenceSchema))) return false;
    Statement save = db.prepare(QStringLiteral("INSERT INTO Preference (Name, Value) VALUES (?, ?) "
                                               "ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value"));
    for (const auto& [name, value] : values) {
        // One prepared statement serves all pairs, so it must be reset before each new binding.
        save.reset();
        save.bind(1, name);
        save.bind(2, value);
        // Pairs saved before the failure aren't undone here; that is left to the caller's
        // transaction.
        if (!save.run()) return false;
    }
    return true;
}

}  // namespace store
