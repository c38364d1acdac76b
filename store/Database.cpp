#include "store/Database.h"

#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

namespace store {

Statement::Statement(sqlite3* db, const QString& sql) {
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
        m_stmt = nullptr;
        m_failed = true;
    }
}

Statement::Statement(Statement&& other) noexcept : m_stmt(other.m_stmt), m_failed(other.m_failed) {
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = other.m_stmt;
        m_failed = other.m_failed;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

void Statement::reset() {
    if (!m_stmt) return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_failed = false;
}

void Statement::bind(int index, const QVariant& value) {
    if (!m_stmt) return;
    int rc = SQLITE_OK;
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
    if (rc != SQLITE_OK) m_failed = true;
}

bool Statement::next() {
    if (!m_stmt || m_failed) return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) m_failed = true;
    return false;
}

bool Statement::run() {
    if (!m_stmt || m_failed) return false;
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) m_failed = true;
    return !m_failed;
}

int Statement::columnCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

QString Statement::columnName(int column) const {
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, column)) : QString();
}

QVariant Statement::value(int column) const {
    if (!m_stmt) return {};
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(m_stmt, column);
        return QVariant(QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_stmt, column)));
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)));
    }
    }
}

qint64 Statement::int64(int column) const { return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0; }

Database::~Database() { close(); }

bool Database::open(const QString& path) {
    close();
    m_path = path;
    // Without SQLITE_OPEN_CREATE a missing file is an error, never a new empty database.
    const QByteArray name = QFileInfo(path).absoluteFilePath().toUtf8();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        m_error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open");
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, 5000);
    // Journal DELETE keeps the database one self-contained file that a byte copy can back up.
    if (!exec(QStringLiteral("PRAGMA journal_mode=DELETE")) || !exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
        close();
        return false;
    }
    // A file that is not a database fails here rather than at the first query.
    Statement probe = prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!probe.next()) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        close();
        return false;
    }
    return true;
}

void Database::close() {
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

QString Database::lastError() const {
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : m_error;
}

Statement Database::prepare(const QString& sql) {
    if (!m_db) return {};
    return Statement(m_db, sql);
}

bool Database::exec(const QString& sql) {
    if (!m_db) return false;
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (message) {
        m_error = QString::fromUtf8(message);
        sqlite3_free(message);
    }
    return rc == SQLITE_OK;
}

qint64 Database::lastInsertRowid() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

int Database::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

QStringList Database::columns(const QString& table) {
    QStringList names;
    Statement info = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    info.bind(1, table);
    while (info.next()) names << info.value(0).toString();
    return names;
}

bool Database::hasTable(const QString& table) { return !columns(table).isEmpty(); }

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace store
