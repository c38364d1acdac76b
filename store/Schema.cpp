/*
 * Brings an existing database up to date by running a schema text against it when one of the
 * tables it should hold is absent. The public Add functions differ only in the table names and the
 * schema text they hand to addTables. The text is cut into single statements, because each is
 * prepared on its own and may be altered for a server first.
 */
#include "store/Schema.h"

#include <QRegularExpression>
#include <QStringList>

#include "store/Database.h"
#include "store/SchemaText.h"

namespace store {

QStringList SchemaStatements(const QString& text) {
    // Comment lines are dropped before the split at semicolons, so a semicolon in one cannot cut a
    // statement in two.
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--"))) lines << line;
    }
    QStringList statements;
    // The schema texts hold no semicolon inside a literal.
    for (const QString& part : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty()) statements << part.trimmed();
    }
    return statements;
}

namespace {

bool addTables(const QString& path, const QStringList& tables, const char* schema, QString* error) {
    Database db;
    const auto fail = [&](bool rollback) {
        // The message is copied before ROLLBACK runs, since a further command may replace it.
        if (error) *error = db.lastError();
        if (rollback) db.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (!db.open(path)) return fail(false);
    bool missing = false;
    // One missing table is enough to run the whole text; with none missing, no transaction is
    // opened.
    for (const QString& table : tables) missing = missing || !db.hasTable(table);
    if (!missing) return true;
    if (!db.exec(QStringLiteral("BEGIN"))) return fail(false);
    for (QString statement : SchemaStatements(QString::fromUtf8(schema))) {
        // A server's tables carry the row number the record sets go by, as a migration makes them.
        static const QRegularExpression createTable(QStringLiteral("^CREATE\\s+TABLE\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
        // The column goes in just before the last character, so the statement must end with its
        // closing bracket: "CREATE TABLE T (a int)" becomes "CREATE TABLE T (a int, rowid bigint
        // ...)".
        if (db.isServer() && createTable.match(statement).hasMatch() && statement.endsWith(QLatin1Char(')')))
            statement.insert(statement.size() - 1, QStringLiteral(", rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"));
        Statement step = db.prepare(statement);
        if (!step.run()) return fail(true);
    }
    if (!db.exec(QStringLiteral("COMMIT"))) return fail(true);
    return true;
}

}  // namespace

bool AddHistoryTables(const QString& subjectDatabase, QString* error) {
    return addTables(subjectDatabase, {QStringLiteral("History"), QStringLiteral("HistoryWay")},
                     kHistorySchema, error);
}

bool AddNormTables(const QString& settingsDatabase, QString* error) {
    return addTables(settingsDatabase, {QStringLiteral("Norm")}, kNormSchema, error);
}

bool AddDoubleEntryTables(const QString& subjectDatabase, QString* error) {
    return addTables(subjectDatabase,
                     {QStringLiteral("AnswerKeying"), QStringLiteral("AnswerCheck"), QStringLiteral("AnswerResolution")},
                     kDoubleEntrySchema, error);
}

}  // namespace store
