/*
 * Forwards statement and connection calls to the engine behind them, a local file's or a server's,
 * chosen from the form of the path when the database is opened. Without an engine, calls give
 * neutral answers such as false, 0 or an empty value. A statement gathers bind and step failures
 * in one flag, so a caller can bind several values, run once and check only that result.
 */
#include "store/Database.h"

#include <QStringList>

namespace store {

Statement::Statement(sqlite3* db, const QString& sql) : m_stmt(prepareEmbedded(db, sql)) {
    if (!m_stmt) m_failed = true;
}

Statement::Statement(std::unique_ptr<StatementEngine> engine) : m_stmt(std::move(engine)) {
    if (!m_stmt) m_failed = true;
}

// The source is left without an engine, so its next() and run() return false from then on.
Statement::Statement(Statement&& other) noexcept : m_stmt(std::move(other.m_stmt)), m_failed(other.m_failed) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        m_stmt = std::move(other.m_stmt);
        m_failed = other.m_failed;
    }
    return *this;
}

Statement::~Statement() = default;

// Forgets an earlier bind or step failure so that the statement can run again; without an engine
// the flag stays as it is.
void Statement::reset() {
    if (!m_stmt) return;
    m_stmt->reset();
    m_failed = false;
}

void Statement::bind(int index, const QVariant& value) {
    if (m_stmt && !m_stmt->bind(index, value)) m_failed = true;
}

// False means either the end of the rows or a failure; failed() tells the two apart.
bool Statement::next() {
    if (!m_stmt || m_failed) return false;
    bool failed = false;
    const bool row = m_stmt->next(failed);
    if (failed) m_failed = true;
    return row;
}

bool Statement::run() {
    if (!m_stmt || m_failed) return false;
    bool failed = false;
    while (m_stmt->next(failed)) {
    }
    if (failed) m_failed = true;
    return !m_failed;
}

int Statement::columnCount() const { return m_stmt ? m_stmt->columnCount() : 0; }

QString Statement::columnName(int column) const { return m_stmt ? m_stmt->columnName(column) : QString(); }

QVariant Statement::value(int column) const { return m_stmt ? m_stmt->value(column) : QVariant(); }

qint64 Statement::int64(int column) const { return m_stmt ? m_stmt->int64(column) : 0; }

Database::~Database() { close(); }

bool Database::isServerAddress(const QString& path) {
    return path.startsWith(QLatin1String("postgresql://")) || path.startsWith(QLatin1String("postgres://"));
}

// The old connection is dropped even when the new one fails. The reason is then kept in m_error,
// as there is no engine to ask.
bool Database::open(const QString& path) {
    close();
    m_path = path;
    m_error.clear();
    m_engine = isServerAddress(path) ? openServer(path, m_error) : openEmbedded(path, m_error);
    return m_engine != nullptr;
}

void Database::close() { m_engine.reset(); }

QString Database::lastError() const { return m_engine ? m_engine->lastError() : m_error; }

Statement Database::prepare(const QString& sql) {
    if (!m_engine) return {};
    return Statement(m_engine->prepare(sql));
}

bool Database::exec(const QString& sql) { return m_engine && m_engine->exec(sql); }

qint64 Database::lastInsertRowid() const { return m_engine ? m_engine->lastInsertRowid() : 0; }

int Database::changes() const { return m_engine ? m_engine->changes() : 0; }

QStringList Database::columns(const QString& table) { return m_engine ? m_engine->columns(table) : QStringList(); }

bool Database::hasTable(const QString& table) { return !columns(table).isEmpty(); }

QString Database::tableName(const QString& table) { return m_engine ? m_engine->tableName(table) : QString(); }

sqlite3* Database::handle() const { return m_engine ? m_engine->handle() : nullptr; }

// A quote inside the name is doubled: a"b becomes "a""b".
QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace store
