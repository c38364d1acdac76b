#pragma once

#include "store/Engine.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// One prepared statement; finalised when it goes out of scope.
class Statement final {
public:
    Statement() = default;
    Statement(sqlite3* db, const QString& sql);
    explicit Statement(std::unique_ptr<StatementEngine> engine);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool isValid() const { return m_stmt != nullptr; }
    void reset();
    void bind(int index, const QVariant& value);  // index counts from 1
    // Steps once: true while a row is available.
    bool next();
    // Runs to the end; true when the statement completed without error.
    bool run();
    int columnCount() const;
    QString columnName(int column) const;
    QVariant value(int column) const;
    qint64 int64(int column) const;
    bool failed() const { return m_failed; }

private:
    std::unique_ptr<StatementEngine> m_stmt;
    bool m_failed = false;
};

// A connection to one database: a file, which must exist (opening never creates one), or a
// clinic's server named by an address (see isServerAddress).
class Database final {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens read-write with durable commits (journal DELETE, synchronous EXTRA on a file).
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_engine != nullptr; }
    const QString& path() const { return m_path; }
    QString lastError() const;
    EngineKind engine() const { return m_engine ? m_engine->kind() : EngineKind::Embedded; }
    bool isServer() const { return engine() == EngineKind::Server; }

    Statement prepare(const QString& sql);
    bool exec(const QString& sql);
    qint64 lastInsertRowid() const;
    int changes() const;

    // Names of the table's columns in stored order; empty when the table does not exist.
    QStringList columns(const QString& table);
    bool hasTable(const QString& table);
    // The table's own spelling of its name (matched without regard to case); empty when none.
    QString tableName(const QString& table);

    sqlite3* handle() const;

    // True when path names a server ("postgresql://…") rather than a file.
    static bool isServerAddress(const QString& path);

private:
    std::shared_ptr<ConnectionEngine> m_engine;
    QString m_path;
    QString m_error;
};

// Quotes an identifier for SQL: "Group", "1".
QString quoteIdentifier(const QString& name);

}  // namespace store
