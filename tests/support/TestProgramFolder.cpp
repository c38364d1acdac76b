/*
 * Builds a throwaway program folder for a test and gives tests direct SQL access to its databases.
 * The constructor copies the built folder and, for server mode, saves the server settings in the
 * copy and migrates the copied subject database to a fresh one. m_server stays empty in file mode,
 * and installation() relies on that to choose the engine. The SQL helpers open a new connection
 * for each call.
 */
#include "TestProgramFolder.h"

#include "TestServer.h"
#include "store/Database.h"
#include "store/ServerMigration.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
// Skips files whose path relative to from starts with "Zorv": "Zorv.lock" is left out, while
// "DBZorv.mdb" and "fonts/Zorv.ttf" would be copied. The first copy that fails ends the walk with
// false.
bool copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = QDir(from).relativeFilePath(source);
        const QString target = to + QLatin1Char('/') + relative;
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!relative.startsWith(QLatin1String("Zorv")) && !QFile::copy(source, target)) {
            return false;
        }
        // QFile::copy carries over the source's permissions, so a read-only source would give
        // tests a file they cannot change.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
    return true;
}
}  // namespace

QString TestProgramFolder::builtProgramFolder() { return QStringLiteral(ZORV_TEST_PROGRAM_DIR); }

TestProgramFolder::TestProgramFolder(bool onServer) {
    const QString built = builtProgramFolder();
    m_valid = m_dir.isValid() && QFileInfo::exists(built + QStringLiteral("/DBZorv.mdb")) &&
              copyTree(built, m_dir.path());
    // Executables stay in the build tree; what a window starts is its own business to find.
    QFile::remove(m_dir.filePath(QStringLiteral("Zorv.lock")));
    if (!m_valid || !onServer) return;
    TestServer& server = TestServer::shared();
    const store::ServerSettings settings = server.freshDatabase();
    const Installation local(m_dir.path());
    if (!settings.isComplete() || !settings.save(local.serverSettingsFile())) {
        m_error = server.error();
        m_valid = false;
        return;
    }
    // address() also writes the password file, so it has to come before the migration connects
    // with m_server.
    m_server = server.address(settings, local.serverPasswordFile());
    const store::MigrationResult migrated = store::MigrateToServer(local.localSubjectDatabase(), m_server);
    // The message is taken whatever the outcome, so isValid() decides success, not an empty
    // error().
    m_valid = migrated.ok;
    m_error = migrated.message;
}

Installation TestProgramFolder::installation() const {
    Installation installation(m_dir.path());
    installation.useAccountFolder(m_account.path(), false);
    if (onServer()) installation.useServer(m_server);
    return installation;
}

namespace {
// Callers declare db before the statement, so the statement is destroyed first. Parameters count
// from 1: args[0] is bound to position 1.
store::Statement prepared(store::Database& db, const QString& path, const QString& sql, const QVariantList& args) {
    if (!db.open(path)) return {};
    store::Statement statement = db.prepare(sql);
    for (int i = 0; i < args.size(); ++i) statement.bind(i + 1, args[i]);
    return statement;
}
}  // namespace

// Gives the first column of the first row, or an invalid QVariant when there is no row.
QVariant queryValue(const QString& databasePath, const QString& sql, const QVariantList& arguments) {
    store::Database db;
    store::Statement statement = prepared(db, databasePath, sql, arguments);
    return statement.next() ? statement.value(0) : QVariant();
}

QVariantList queryColumn(const QString& databasePath, const QString& sql, const QVariantList& arguments) {
    store::Database db;
    store::Statement statement = prepared(db, databasePath, sql, arguments);
    QVariantList values;
    while (statement.next()) values << statement.value(0);
    return values;
}

bool execSql(const QString& databasePath, const QString& sql, const QVariantList& arguments) {
    store::Database db;
    store::Statement statement = prepared(db, databasePath, sql, arguments);
    return statement.run();
}

// SQLite takes the refusal inside the trigger, while PostgreSQL needs a separate trigger function.
// That function is shared by the tables of a database, so a later call with another message
// changes it for earlier triggers too. Both triggers fire per row, so a statement that touches no
// row is not refused.
bool addRefusal(const QString& databasePath, const QString& table, const QString& event, const QString& message) {
    if (!store::Database::isServerAddress(databasePath))
        return execSql(databasePath, QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, '%3'); END")
                                         .arg(event, table, message));
    return execSql(databasePath, QStringLiteral("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                                "$$BEGIN RAISE EXCEPTION '%1'; END$$")
                                     .arg(message)) &&
           execSql(databasePath,
                   QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION refuse()").arg(event, table));
}

// PostgreSQL names triggers per table and so needs the table; SQLite names them per database. The
// server's function stays behind for the next addRefusal() to replace.
bool dropRefusal(const QString& databasePath, const QString& table) {
    return execSql(databasePath, store::Database::isServerAddress(databasePath)
                                     ? QStringLiteral("DROP TRIGGER refuse ON %1").arg(table)
                                     : QStringLiteral("DROP TRIGGER refuse"));
}
