#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct sqlite3;

namespace store {

// The database engine a connection talks to: the embedded file or a clinic's server.
enum class EngineKind { Embedded, Server };

// One statement of one engine. Values are always bound, never pasted into the text.
class StatementEngine {
public:
    virtual ~StatementEngine() = default;
    virtual void reset() = 0;
    virtual bool bind(int index, const QVariant& value) = 0;
    // Steps once; false at the end or on failure (failed() tells them apart).
    virtual bool next(bool& failed) = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual QVariant value(int column) const = 0;
    virtual qint64 int64(int column) const = 0;
};

// One open connection of one engine.
class ConnectionEngine {
public:
    virtual ~ConnectionEngine() = default;
    virtual EngineKind kind() const = 0;
    // Null when the text does not compile; lastError() tells why.
    virtual std::unique_ptr<StatementEngine> prepare(const QString& sql) = 0;
    virtual bool exec(const QString& sql) = 0;
    virtual qint64 lastInsertRowid() const = 0;
    virtual int changes() const = 0;
    virtual QString lastError() const = 0;
    // Names of the table's columns in stored order, spelled as the table spells them.
    virtual QStringList columns(const QString& table) = 0;
    // The table's own spelling of its name; empty when there is no such table.
    virtual QString tableName(const QString& table) = 0;
    virtual sqlite3* handle() const { return nullptr; }
};

// Opens the database file at path; the file must exist. Null with error set on failure.
std::shared_ptr<ConnectionEngine> openEmbedded(const QString& path, QString& error);
// What every connection to a database file runs with, set before its first statement: SQLite's
// defensive mode (no writable schema, no raw page writes) and an untrusted schema, so a trigger,
// view or index in the file cannot call a function or virtual table that has effects beyond its
// rows. False when the library refuses either.
bool secureEmbedded(sqlite3* db);
// Opens a connection to the server that address names. Null with error set on failure.
std::shared_ptr<ConnectionEngine> openServer(const QString& address, QString& error);
// Wraps a bare SQLite statement for callers that hold a raw handle.
std::unique_ptr<StatementEngine> prepareEmbedded(sqlite3* db, const QString& sql);

}  // namespace store
