#pragma once

#include <QString>

namespace tablet {

// This computer's choice of the tablet test, kept in the settings database's small table of named
// values: off until the clinic turns it on, and the port the page is served on.
struct TabletSettings {
    static constexpr int kDefaultPort = 8443;
    bool on = false;
    int port = kDefaultPort;

    static TabletSettings load(const QString& settingsDatabase);
    // False when it could not be stored.
    bool save(const QString& settingsDatabase) const;
};

}  // namespace tablet
