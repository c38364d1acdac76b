/*
 * Moves a subject file into a fresh database on the shared test server and hands back its address;
 * each failure prints its reason to stderr and returns an empty string.
 */
#include "ServerCopy.h"

#include "TestServer.h"
#include "store/ServerMigration.h"

#include <cstdio>

QString ServerCopyOf(const QString& databaseFile, const QString& passwordFolder) {
    // Commits reach the disk, as the file's do: the figures compare like with like.
    TestServer::makeDurable();
    TestServer& server = TestServer::shared();
    const store::ServerSettings settings = server.freshDatabase();
    // Incomplete settings are how a failed start shows, so they are tested before an address is
    // built.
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
