#include "tablet/TabletSettings.h"

#include "store/Database.h"
#include "store/SchemaText.h"

namespace tablet {

namespace {

const QString kOn = QStringLiteral("TabletOn");
const QString kPort = QStringLiteral("TabletPort");

QString preference(store::Database& db, const QString& name) {
    store::Statement query = db.prepare(QStringLiteral("SELECT Value FROM Preference WHERE Name = ?"));
    query.bind(1, name);
    return query.next() ? query.value(0).toString() : QString();
}

}  // namespace

TabletSettings TabletSettings::load(const QString& settingsDatabase) {
    TabletSettings settings;
    store::Database db;
    if (!db.open(settingsDatabase) || !db.hasTable(QStringLiteral("Preference"))) return settings;
    settings.on = preference(db, kOn) == QLatin1String("1");
    bool ok = false;
    const int port = preference(db, kPort).toInt(&ok);
    if (ok && port >= 1 && port <= 65535) settings.port = port;
    return settings;
}

bool TabletSettings::save(const QString& settingsDatabase) const {
    if (port < 1 || port > 65535) return false;
    store::Database db;
    if (!db.open(settingsDatabase) || !db.exec(QStringLiteral("BEGIN IMMEDIATE"))) return false;
    // An older settings file gets the table in the same transaction.
    bool ok = db.hasTable(QStringLiteral("Preference")) || db.exec(QString::fromUtf8(store::kPreferenceSchema));
    for (const auto& [name, value] : {std::pair{kOn, QString(on ? QStringLiteral("1") : QStringLiteral("0"))},
                                      std::pair{kPort, QString::number(port)}}) {
        if (!ok) break;
        store::Statement save =
            db.prepare(QStringLiteral("INSERT INTO Preference (Name, Value) VALUES (?, ?) "
                                      "ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value"));
        save.bind(1, name);
        save.bind(2, value);
        ok = save.run();
    }
    if (ok && db.exec(QStringLiteral("COMMIT"))) return true;
    db.exec(QStringLiteral("ROLLBACK"));
    return false;
}

}  // namespace tablet
