#pragma once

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
    sqlite3_stmt* m_stmt = nullptr;
    bool m_failed = false;
};

// A connection to one database file. The file must exist: opening never creates one.
class Database final {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens read-write with durable commits (journal DELETE, synchronous FULL).
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }
    QString lastError() const;

    Statement prepare(const QString& sql);
    bool exec(const QString& sql);
    qint64 lastInsertRowid() const;
    int changes() const;

    // Names of the table's columns in stored order; empty when the table does not exist.
    QStringList columns(const QString& table);
    bool hasTable(const QString& table);

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_error;
};

// Quotes an identifier for SQL: "Group", "1".
QString quoteIdentifier(const QString& name);

}  // namespace store
