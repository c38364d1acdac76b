#include "ServerCopy.h"

#include "TestServer.h"
#include "store/ServerMigration.h"

#include <cstdio>

QString ServerCopyOf(const QString& databaseFile, const QString& passwordFolder) {
    TestServer& server = TestServer::shared();
    const store::ServerSettings settings = server.freshDatabase();
    if (!settings.isComplete()) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(server.error()));
        return {};
    }
    const QString address = server.address(settings, passwordFolder + QStringLiteral("/server.pgpass"));
    const store::MigrationResult moved = store::MigrateToServer(databaseFile, address);
    if (!moved.ok) {
        std::fprintf(stderr, "migration failed: %s\n", qPrintable(moved.message));
        return {};
    }
    return address;
}
