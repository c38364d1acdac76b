#include "store/Engine.h"
#include "store/ServerSettings.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QVector>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace store {
namespace {

// Type numbers of the server's catalogue (pg_type.oid) that come back as something else than text.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701;
// Every registration of every seat takes this lock for its transaction, one after the other.
constexpr const char* kRegistrationLock = "SELECT pg_advisory_xact_lock(7342013)";

// Turns the text the store writes into the server's dialect: "?" marks become $1, $2…; a numbered
// "?3" names the store's third value wherever it stands (the server numbers only the values the
// text uses, so `values` tells which of the store's values each $n is); a quoted
// name is folded to lower case as the server folds unquoted names (names match without regard to
// case on both engines); texts in single quotes are left alone. An INSERT reports its row's rowid.
QByteArray translate(const QString& sql, QVector<int>& values) {
    QString out;
    out.reserve(sql.size() + 16);
    values.clear();
    int next = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            const int end = sql.indexOf(QLatin1Char('\''), i + 1);
            const int stop = end < 0 ? sql.size() - 1 : end;
            out += sql.mid(i, stop - i + 1);
            i = stop;
        } else if (c == QLatin1Char('"')) {
            int j = i + 1;
            QString name;
            while (j < sql.size()) {
                if (sql[j] == QLatin1Char('"')) {
                    if (j + 1 < sql.size() && sql[j + 1] == QLatin1Char('"')) {
                        name += QLatin1String("\"\"");
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += sql[j++];
            }
            out += QLatin1Char('"') + name.toLower() + QLatin1Char('"');
            i = j;
        } else if (c == QLatin1Char('?')) {
            // "?3" names the third value, as "$3" does on the server; a plain "?" takes the next.
            int j = i + 1;
            while (j < sql.size() && sql[j].isDigit()) ++j;
            const int number = j > i + 1 ? sql.mid(i + 1, j - i - 1).toInt() : ++next;
            int slot = int(values.indexOf(number));
            if (slot < 0) {
                slot = int(values.size());
                values.push_back(number);
            }
            out += QLatin1Char('$') + QString::number(slot + 1);
            i = j - 1;
        } else {
            out += c;
        }
    }
    static const QRegularExpression insert(QStringLiteral("^\\s*INSERT\\s"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression returning(QStringLiteral("\\bRETURNING\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (insert.match(out).hasMatch() && !returning.match(out).hasMatch()) {
        while (out.endsWith(QLatin1Char(';')) || out.endsWith(QLatin1Char(' '))) out.chop(1);
        out += QLatin1String(" RETURNING rowid");
    }
    return out.toUtf8();
}

class ServerConnection;

class ServerStatement final : public StatementEngine {
public:
    ServerStatement(std::shared_ptr<ServerConnection> connection, QByteArray sql, QVector<int> values)
        : m_connection(std::move(connection)), m_sql(std::move(sql)), m_values(std::move(values)),
          m_params(m_values.isEmpty() ? 0 : *std::max_element(m_values.begin(), m_values.end())) {}
    ~ServerStatement() override { clear(); }
    ServerStatement(const ServerStatement&) = delete;
    ServerStatement& operator=(const ServerStatement&) = delete;

    void reset() override {
        clear();
        for (QVariant& param : m_params) param = QVariant();
    }

    bool bind(int index, const QVariant& value) override {
        if (index < 1 || index > m_params.size()) return false;
        m_params[index - 1] = value;
        return true;
    }

    bool next(bool& failed) override;

    int columnCount() const override { return m_result ? PQnfields(m_result) : 0; }
    QString columnName(int column) const override {
        return m_result ? QString::fromUtf8(PQfname(m_result, column)) : QString();
    }

    QVariant value(int column) const override {
        if (!m_result || m_row < 0 || column < 0 || column >= PQnfields(m_result)) return {};
        if (PQgetisnull(m_result, m_row, column)) return {};
        const char* text = PQgetvalue(m_result, m_row, column);
        const int length = PQgetlength(m_result, m_row, column);
        switch (PQftype(m_result, column)) {
        case kInt2:
        case kInt4:
        case kInt8:
            return QVariant(qlonglong(std::strtoll(text, nullptr, 10)));
        case kFloat4:
        case kFloat8:
            return QVariant(std::strtod(text, nullptr));
        case kBool:
            return QVariant(qlonglong(text[0] == 't' ? 1 : 0));
        case kBytea: {
            size_t size = 0;
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
            QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
            PQfreemem(bytes);
            return QVariant(data);
        }
        default:
            return QVariant(QString::fromUtf8(text, length));
        }
    }

    qint64 int64(int column) const override { return value(column).toLongLong(); }

private:
    void clear() {
        if (m_result) PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
        m_executed = false;
    }

    std::shared_ptr<ServerConnection> m_connection;
    QByteArray m_sql;
    QVector<int> m_values;  // the store's value (from 1) each $n of the text stands for
    QVector<QVariant> m_params;
    PGresult* m_result = nullptr;
    int m_row = -1;
    bool m_executed = false;
};

class ServerConnection final : public ConnectionEngine, public std::enable_shared_from_this<ServerConnection> {
public:
    ServerConnection(PGconn* conn, QString name) : m_conn(conn), m_name(std::move(name)) {}
    ~ServerConnection() override { PQfinish(m_conn); }
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    EngineKind kind() const override { return EngineKind::Server; }

    std::unique_ptr<StatementEngine> prepare(const QString& sql) override {
        QVector<int> values;
        QByteArray text = translate(sql, values);
        return std::make_unique<ServerStatement>(shared_from_this(), std::move(text), std::move(values));
    }

    bool exec(const QString& sql) override {
        const QString command = sql.trimmed();
        // Settings of the embedded file mean nothing to a server.
        if (command.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive)) return true;
        const bool rollback = command.compare(QLatin1String("ROLLBACK"), Qt::CaseInsensitive) == 0;
        if (!ready(rollback)) return !rollback ? false : true;
        // One round trip: the transaction and its lock go to the server together.
        if (command.compare(QLatin1String("BEGIN IMMEDIATE"), Qt::CaseInsensitive) == 0)
            return run(QByteArray("BEGIN; ") + kRegistrationLock);
        QVector<int> values;
        return run(translate(sql, values));
    }

    qint64 lastInsertRowid() const override { return m_lastRowid; }
    int changes() const override { return m_changes; }
    QString lastError() const override { return m_error; }

    QStringList columns(const QString& table) override {
        // A column's comment keeps the spelling it had in the file the table came from.
        auto query = prepare(QStringLiteral(
            "SELECT coalesce(col_description(a.attrelid, a.attnum), a.attname) FROM pg_attribute a "
            "WHERE a.attrelid = to_regclass(quote_ident(lower(?))) AND a.attnum > 0 AND NOT a.attisdropped "
            "AND a.attname <> 'rowid' ORDER BY a.attnum"));
        query->bind(1, table);
        QStringList names;
        bool failed = false;
        while (query->next(failed)) names << query->value(0).toString();
        return names;
    }

    QString tableName(const QString& table) override {
        auto query = prepare(QStringLiteral(
            "SELECT coalesce(obj_description(c.oid, 'pg_class'), c.relname) FROM pg_class c "
            "WHERE c.oid = to_regclass(quote_ident(lower(?))) AND c.relkind IN ('r', 'p')"));
        query->bind(1, table);
        bool failed = false;
        return query->next(failed) ? query->value(0).toString() : QString();
    }

    // Runs one statement with bound values; takes the result on success.
    PGresult* execute(const QByteArray& sql, const QVector<QVariant>& params, bool again = false) {
        if (!ready(false)) return nullptr;
        const bool idle = !m_inTransaction;
        const int n = int(params.size());
        std::vector<QByteArray> storage(static_cast<size_t>(n));
        std::vector<const char*> values(static_cast<size_t>(n), nullptr);
        std::vector<int> lengths(size_t(n), 0), formats(size_t(n), 0);
        std::vector<Oid> types(size_t(n), 0);
        for (int i = 0; i < n; ++i) {
            const QVariant& value = params[i];
            if (value.isNull() || !value.isValid()) continue;
            if (value.typeId() == QMetaType::QByteArray) {
                storage[size_t(i)] = value.toByteArray();
                formats[size_t(i)] = 1;
                types[size_t(i)] = kBytea;
            } else if (value.typeId() == QMetaType::Bool) {
                storage[size_t(i)] = value.toBool() ? "1" : "0";
            } else if (value.typeId() == QMetaType::Double) {
                storage[size_t(i)] = QByteArray::number(value.toDouble(), 'g', 17);
            } else {
                storage[size_t(i)] = value.toString().toUtf8();
            }
            values[size_t(i)] = storage[size_t(i)].constData();
            lengths[size_t(i)] = int(storage[size_t(i)].size());
        }
        const QByteArray* name = preparedName(sql, types);
        PGresult* result = name ? PQexecPrepared(m_conn, name->constData(), n, values.data(), lengths.data(),
                                                 formats.data(), 0)
                                : PQexecParams(m_conn, sql.constData(), n, types.data(), values.data(),
                                               lengths.data(), formats.data(), 0);
        if (name && staleResultType(result)) {
            // A table whose columns changed since the statement was prepared: it is prepared
            // anew at its next run, and runs unprepared now.
            PQclear(result);
            forget(sql, types);
            result = PQexecParams(m_conn, sql.constData(), n, types.data(), values.data(), lengths.data(),
                                  formats.data(), 0);
        }
        if (!settle(result)) {
            PQclear(result);
            // A session the server ended while the seat was idle (a restart, a cut network) is
            // found out by the next statement. A read outside a transaction changes nothing, so
            // it runs once more on a new connection: only a server that cannot be reached now
            // fails it.
            if (!again && idle && PQstatus(m_conn) == CONNECTION_BAD && isRead(sql)) return execute(sql, params, true);
            return nullptr;
        }
        return result;
    }

    const QString& name() const { return m_name; }

private:
    static bool isRead(const QByteArray& sql) {
        const QByteArray head = sql.trimmed().left(7).toUpper();
        return head.startsWith("SELECT ") || head.startsWith("SELECT\n") || head.startsWith("WITH ") ||
               head.startsWith("WITH\n");
    }

    static QByteArray statementKey(const QByteArray& sql, const std::vector<Oid>& types) {
        QByteArray key = sql;
        key += '\0';
        key.append(reinterpret_cast<const char*>(types.data()), qsizetype(types.size() * sizeof(Oid)));
        return key;
    }

    // The name of the server's prepared statement for a text this connection runs again and
    // again: a text is prepared at its second run (one that runs once costs no extra round trip),
    // and then parsed and planned once for the life of the connection. Null: run it unprepared.
    const QByteArray* preparedName(const QByteArray& sql, const std::vector<Oid>& types) {
        const QByteArray key = statementKey(sql, types);
        const auto found = m_prepared.constFind(key);
        if (found != m_prepared.constEnd()) return &found.value();
        if (m_prepared.size() >= kMostPrepared) return nullptr;
        if (!m_seen.contains(key)) {
            // Texts seen once are forgotten now and then, so one-off texts do not pile up.
            if (m_seen.size() >= kMostSeen) m_seen.clear();
            m_seen.insert(key);
            return nullptr;
        }
        // A transaction that already failed refuses every command: the statement then runs
        // unprepared and reports the failure as it is.
        if (PQtransactionStatus(m_conn) == PQTRANS_INERROR) return nullptr;
        const QByteArray name = "zorv_" + QByteArray::number(++m_statements);
        PGresult* made = PQprepare(m_conn, name.constData(), sql.constData(), int(types.size()), types.data());
        const bool ok = made && PQresultStatus(made) == PGRES_COMMAND_OK;
        PQclear(made);
        if (!ok) {
            // A connection lost here is taken up by the run itself; a text the server refuses
            // is run unprepared, which gives its error.
            if (PQstatus(m_conn) == CONNECTION_BAD) return nullptr;
            m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
            return nullptr;
        }
        m_seen.remove(key);
        return &m_prepared.insert(key, name).value();
    }

    bool staleResultType(PGresult* result) const {
        if (!result || PQresultStatus(result) != PGRES_FATAL_ERROR) return false;
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        // Only outside a transaction may the statement simply run again.
        return state && std::strcmp(state, "0A000") == 0 && PQtransactionStatus(m_conn) == PQTRANS_IDLE;
    }

    void forget(const QByteArray& sql, const std::vector<Oid>& types) {
        const QByteArray key = statementKey(sql, types);
        const QByteArray name = m_prepared.take(key);
        if (!name.isEmpty()) PQclear(PQexec(m_conn, ("DEALLOCATE " + name).constData()));
    }

    bool run(const QByteArray& sql) {
        PGresult* result = PQexec(m_conn, sql.constData());
        const bool ok = settle(result);
        PQclear(result);
        return ok;
    }

    // Records what a finished command left: rows touched, the new rowid, or the failure.
    bool settle(PGresult* result) {
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            const char* touched = PQcmdTuples(result);
            m_changes = touched && *touched ? std::atoi(touched) : 0;
            const QByteArray tag = PQcmdStatus(result);
            if (tag.startsWith("INSERT") && status == PGRES_TUPLES_OK && PQntuples(result) > 0 && PQnfields(result) > 0)
                m_lastRowid = std::strtoll(PQgetvalue(result, PQntuples(result) - 1, 0), nullptr, 10);
            m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
            return true;
        }
        if (PQstatus(m_conn) == CONNECTION_BAD) {
            lost();
        } else {
            m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
        }
        return false;
    }

    void lost() {
        // A transaction that was open is gone with the connection: nothing of it may be
        // committed on a new one, so statements fail until the caller rolls back.
        if (m_inTransaction) m_brokenTransaction = true;
        m_inTransaction = false;
        m_error = QStringLiteral("ارتباط با سرور پایگاه داده «%1» برقرار نیست.").arg(m_name);
    }

    // Reconnects a connection that was lost; false while the server cannot be reached or a
    // transaction was lost with the old connection.
    bool ready(bool rollback) {
        if (PQstatus(m_conn) == CONNECTION_BAD) {
            lost();
            // Prepared statements live in the server's session and went with it.
            m_prepared.clear();
            m_seen.clear();
            PQreset(m_conn);
            if (PQstatus(m_conn) == CONNECTION_BAD) return false;
            PQsetClientEncoding(m_conn, "UTF8");
            PQclear(PQexec(m_conn, "SET standard_conforming_strings = on"));
        }
        if (m_brokenTransaction) {
            if (rollback) {
                m_brokenTransaction = false;
                return false;
            }
            m_error = QStringLiteral("ارتباط با سرور پایگاه داده «%1» در میان کار قطع شد؛ آن کار ذخیره نشد.")
                          .arg(m_name);
            return false;
        }
        return true;
    }

    static constexpr int kMostPrepared = 256;
    static constexpr int kMostSeen = 1024;

    PGconn* m_conn;
    QString m_name;
    QHash<QByteArray, QByteArray> m_prepared;  // text and value types → the server's statement name
    QSet<QByteArray> m_seen;                   // texts run once on this connection
    quint64 m_statements = 0;
    QString m_error;
    qint64 m_lastRowid = 0;
    int m_changes = 0;
    bool m_inTransaction = false;
    bool m_brokenTransaction = false;
};

bool ServerStatement::next(bool& failed) {
    if (!m_executed) {
        m_executed = true;
        QVector<QVariant> params;
        params.reserve(m_values.size());
        for (const int value : m_values) params.push_back(m_params[value - 1]);
        m_result = m_connection->execute(m_sql, params);
        if (!m_result) {
            failed = true;
            return false;
        }
        m_row = -1;
    }
    if (!m_result || m_row + 1 >= PQntuples(m_result)) return false;
    ++m_row;
    return true;
}

}  // namespace

std::shared_ptr<ConnectionEngine> openServer(const QString& address, QString& error) {
    const QByteArray info = address.toUtf8();
    PGconn* conn = PQconnectdb(info.constData());
    if (!conn) {
        error = QStringLiteral("سرور پایگاه داده در دسترس نیست.");
        return nullptr;
    }
    // Kept left to right inside a Persian sentence (U+2066 … U+2069 isolate it).
    const QString name = QStringLiteral("\u2066%1:%2/%3\u2069")
                             .arg(QString::fromUtf8(PQhost(conn)), QString::fromUtf8(PQport(conn)),
                                  QString::fromUtf8(PQdb(conn)));
    if (PQstatus(conn) != CONNECTION_OK) {
        error = ConnectionRefusal(name, QString::fromUtf8(PQerrorMessage(conn)));
        PQfinish(conn);
        return nullptr;
    }
    PQsetClientEncoding(conn, "UTF8");
    // Quotes in literals are only ever doubled, never escaped with a backslash.
    PQclear(PQexec(conn, "SET standard_conforming_strings = on"));
    return std::make_shared<ServerConnection>(conn, name);
}

}  // namespace store
