#include "store/Engine.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace store {
namespace {

class EmbeddedStatement final : public StatementEngine {
public:
    explicit EmbeddedStatement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~EmbeddedStatement() override { sqlite3_finalize(m_stmt); }
    EmbeddedStatement(const EmbeddedStatement&) = delete;
    EmbeddedStatement& operator=(const EmbeddedStatement&) = delete;

    // sqlite3_reset alone keeps the old parameters; clearing them too makes any parameter not
    // bound again NULL instead of a value left from the previous run.
    void reset() override {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    bool bind(int index, const QVariant& value) override {
        int rc = SQLITE_OK;
        if (value.isNull() || !value.isValid()) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else {
            switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                // Going through 64 bits keeps a large unsigned value positive: 4294967295 stays
                // itself. A bool is stored as 1 or 0.
                rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite take its own copy, needed because bytes is gone
                // before the statement is stepped.
                rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            // Any other type, a double included, is bound as its text, so 1.5 arrives as '1.5' and
            // the column's affinity decides how it is stored.
            default: {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            }
        }
        return rc == SQLITE_OK;
    }

    bool next(bool& failed) override {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        // failed is only ever set, not cleared, so the caller must start it at false to tell the
        // end of the rows from an error.
        if (rc != SQLITE_DONE) failed = true;
        return false;
    }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }

    QString columnName(int column) const override { return QString::fromUtf8(sqlite3_column_name(m_stmt, column)); }

    // The variant's type follows the stored value in this row, not the column's declared type, so
    // one column can give different types from row to row.
    QVariant value(int column) const override {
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
            // The text is fetched before its byte count, since fetching may convert the value to
            // UTF-8 and change its length. Passing the count keeps text beyond an embedded zero
            // character.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)));
        }
        }
    }

    // SQLite converts here: NULL reads as 0, and so does text that doesn't start with a number.
    qint64 int64(int column) const override { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt;
};

class EmbeddedConnection final : public ConnectionEngine {
public:
    explicit EmbeddedConnection(sqlite3* db) : m_db(db) {}
    // The v2 close waits for statements still alive, so one that outlives its connection object
    // can still be finalised.
    ~EmbeddedConnection() override { sqlite3_close_v2(m_db); }
    EmbeddedConnection(const EmbeddedConnection&) = delete;
    EmbeddedConnection& operator=(const EmbeddedConnection&) = delete;

    EngineKind kind() const override { return EngineKind::Embedded; }

    std::unique_ptr<StatementEngine> prepare(const QString& sql) override { return prepareEmbedded(m_db, sql); }

    // Runs several statements separated by semicolons, stops at the first error and discards any
    // rows. Those already run stay in effect unless a transaction around them is rolled back.
    bool exec(const QString& sql) override {
        char* message = nullptr;
        const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
        if (message) sqlite3_free(message);
        return rc == SQLITE_OK;
    }

    qint64 lastInsertRowid() const override { return sqlite3_last_insert_rowid(m_db); }
    int changes() const override { return sqlite3_changes(m_db); }
    QString lastError() const override { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    QStringList columns(const QString& table) override {
        QStringList names;
        auto info = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        if (!info) return names;
        info->bind(1, table);
        bool failed = false;
        while (info->next(failed)) names << info->value(0).toString();
        return names;
    }

    // NOCASE folds only the ASCII letters, so names that differ in the case of other letters don't
    // match. Views are left out by the type test.
    QString tableName(const QString& table) override {
        auto name =
            prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"));
        if (!name) return {};
        name->bind(1, table);
        bool failed = false;
        return name->next(failed) ? name->value(0).toString() : QString();
    }

    sqlite3* handle() const override { return m_db; }

private:
    sqlite3* m_db;
};

}  // namespace

std::unique_ptr<StatementEngine> prepareEmbedded(sqlite3* db, const QString& sql) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in the text is compiled. Blank or comment-only text compiles
    // without error but yields no statement, and counts as a failure too.
    if (!db || sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return std::make_unique<EmbeddedStatement>(stmt);
}

bool secureEmbedded(sqlite3* db) {
    // The second is what PRAGMA trusted_schema=OFF sets; both are read back.
    int defensive = 0;
    // Both variables start at the unwanted value, so a library that accepts the call without
    // reporting the new setting still fails the test.
    int trusted = 1;
    return db && sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) == SQLITE_OK && defensive == 1 &&
           sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) == SQLITE_OK && trusted == 0;
}

std::shared_ptr<ConnectionEngine> openEmbedded(const QString& path, QString& error) {
    // Without SQLITE_OPEN_CREATE a missing file is an error, never a new empty database.
    const QByteArray name = QFileInfo(path).absoluteFilePath().toUtf8();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle; it carries the message, so it is read
        // before the handle is closed. It is null when SQLite couldn't allocate one.
        error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open");
        sqlite3_close(db);
        return nullptr;
    }
    // A lock held by another connection is waited for up to 5 seconds before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 5000);
    // From here the connection object owns db, so the early returns below close it without a call
    // of their own.
    auto connection = std::make_shared<EmbeddedConnection>(db);
    if (!secureEmbedded(db)) {
        error = QStringLiteral("cannot turn on the connection's safety settings");
        return nullptr;
    }
    // Journal DELETE keeps the database one self-contained file that a byte copy can back up.
    // EXTRA syncs the folder once the journal is removed: until then a power cut brings the
    // journal back and the next open rolls the reported commit back.
    if (!connection->exec(QStringLiteral("PRAGMA journal_mode=DELETE")) ||
        !connection->exec(QStringLiteral("PRAGMA synchronous=EXTRA"))) {
        error = connection->lastError();
        return nullptr;
    }
    // A file that is not a database fails here rather than at the first query.
    auto probe = connection->prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    bool failed = false;
    // count(*) gives one row even for an empty schema, so getting none can only mean an error.
    if (!probe || !probe->next(failed)) {
        error = connection->lastError();
        return nullptr;
    }
    return connection;
}

}  // namespace store
