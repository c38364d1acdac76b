/*
 * Loads and saves the tablet switch and port as two named preferences; a database that cannot be
 * opened gives the defaults, off and 8443.
 */
#include "tablet/TabletSettings.h"

#include "store/Database.h"
#include "store/Preferences.h"

namespace tablet {

namespace {

const QString kOn = QStringLiteral("TabletOn");
const QString kPort = QStringLiteral("TabletPort");

}  // namespace

TabletSettings TabletSettings::load(const QString& settingsDatabase) {
    TabletSettings settings;
    store::Database db;
    if (!db.open(settingsDatabase)) return settings;
    settings.on = store::ReadPreference(db, kOn) == QLatin1String("1");
    bool ok = false;
    const int port = store::ReadPreference(db, kPort).toInt(&ok);
    // Text, 0 or 70000 fails this test and leaves 8443, while on keeps what was read.
    if (ok && port >= 1 && port <= 65535) settings.port = port;
    return settings;
}

bool TabletSettings::save(const QString& settingsDatabase) const {
    if (port < 1 || port > 65535) return false;
    store::Database db;
    if (!db.open(settingsDatabase) || !db.exec(QStringLiteral("BEGIN IMMEDIATE"))) return false;
    // An older settings file gets the table in the same transaction.
    const bool ok = store::WritePreferences(
        db, {{kOn, on ? QStringLiteral("1") : QStringLiteral("0")}, {kPort, QString::number(port)}});
    if (ok && db.exec(QStringLiteral("COMMIT"))) return true;
    // A failed COMMIT can leave the transaction open, so it is rolled back just as a failed write
    // is; switch and port change together or not at all.
    db.exec(QStringLiteral("ROLLBACK"));
    return false;
}

}  // namespace tablet
