/*
 * Turns the account schema text into a list of CREATE TABLE statements keyed by table name, then
 * uses that list to name the tables and to create the ones a database lacks. The text is parsed
 * again on each call.
 */
#include "store/AccountTables.h"

#include "store/Database.h"

#include <QRegularExpression>
#include <QStringList>

namespace store {

namespace {

// The statements of the schema text, comments dropped, each with the table it makes.
QList<QPair<QString, QString>> tableStatements() {
    QString text;
    for (const QString& line : QString::fromUtf8(kAccountSchemaSql).split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--"))) text += line + QLatin1Char('\n');
    static const QRegularExpression create(QStringLiteral("^\\s*CREATE TABLE (\\w+)"));
    QList<QPair<QString, QString>> statements;
    // The split cuts at every semicolon, so the schema text can't hold one inside a literal or a
    // comment that follows code on its line.
    for (const QString& statement : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const auto match = create.match(statement);
        if (match.hasMatch()) statements.append({match.captured(1), statement.trimmed()});
    }
    return statements;
}

}  // namespace

QStringList AccountTableNames() {
    QStringList names;
    for (const auto& table : tableStatements()) names << table.first;
    return names;
}

bool IsAccountTable(const QString& name) {
    return AccountTableNames().contains(name, Qt::CaseInsensitive);
}

bool AddAccountTables(Database& database) {
    QList<QPair<QString, QString>> missing;
    for (const auto& table : tableStatements())
        if (!database.hasTable(table.first)) missing.append(table);
    if (missing.isEmpty()) return true;
    // Tested after the empty check, so a server that already has every table still gives true.
    if (database.isServer()) return false;
    // SQLite refuses a nested BEGIN, so a caller already inside a transaction gets false here.
    if (!database.exec(QStringLiteral("BEGIN"))) return false;
    for (const auto& table : missing) {
        if (!database.exec(table.second)) {
            database.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    return database.exec(QStringLiteral("COMMIT"));
}

}  // namespace store
