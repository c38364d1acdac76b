#include "backup/DatabaseCheck.h"

#include "backup/CopyFileChunked.h"
#include "store/Database.h"
#include "store/Engine.h"
#include "store/SchemaCheck.h"
#include "store/SchemaText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <sqlite3.h>

namespace {

struct Table {
    QString name;
    QStringList columns;
};

// Closes the connection when it goes out of scope.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

// Steps a statement to its end, collecting the first column of every row; false on an error.
bool readColumn(sqlite3* db, const char* sql, const QString& argument, QStringList* rows) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
    if (!argument.isNull()) {
        const QByteArray text = argument.toUtf8();
        sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        *rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

const char* const kTablesSql = "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid";
const char* const kColumnsSql = "SELECT name FROM pragma_table_info(?)";

// The tables and columns of the shipped schema, read from a database made from it in memory.
const QVector<Table>& expectedTables() {
    static const QVector<Table> tables = [] {
        QVector<Table> made;
        Connection memory;
        if (sqlite3_open_v2(":memory:", &memory.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK ||
            !store::secureEmbedded(memory.db) ||
            sqlite3_exec(memory.db, store::kSubjectSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("the built-in subject schema does not run: %s", sqlite3_errmsg(memory.db));
        QStringList names;
        readColumn(memory.db, kTablesSql, {}, &names);
        for (const QString& name : names) {
            Table table{name, {}};
            readColumn(memory.db, kColumnsSql, name, &table.columns);
            made << table;
        }
        return made;
    }();
    return tables;
}

DatabaseCheck failed(sqlite3* db, const QString& detail = {}) {
    const int code = db ? sqlite3_errcode(db) & 0xff : SQLITE_CANTOPEN;
    const DatabaseCheck::Verdict verdict = code == SQLITE_NOTADB || code == SQLITE_CANTOPEN
                                               ? DatabaseCheck::Verdict::NotSubjectDatabase
                                               : DatabaseCheck::Verdict::Damaged;
    return {verdict, detail.isEmpty() && db ? QString::fromUtf8(sqlite3_errmsg(db)) : detail};
}

}  // namespace

DatabaseCheck CheckSubjectDatabase(const QString& path, const std::function<void()>& whileChecking) {
    using Verdict = DatabaseCheck::Verdict;
    // immutable: no lock is taken, no journal beside the file is looked at, nothing is written.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
    Connection file;
    if (sqlite3_open_v2(uri.constData(), &file.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        return failed(file.db);
    if (!store::secureEmbedded(file.db)) return failed(file.db, QStringLiteral("cannot turn on the safety settings"));

    // The check looks up every row in every index; a page cache of 64 MiB keeps the pages it
    // comes back to in memory instead of reading them again and again.
    sqlite3_exec(file.db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);

    QStringList present;
    if (!readColumn(file.db, kTablesSql, {}, &present)) return failed(file.db);
    const store::ForeignSchema foreign =
        store::FindForeignSchema(file.db, store::DatabaseFile::Subjects, store::SchemaStrictness::Exact);
    if (!foreign.error.isEmpty()) return failed(file.db, foreign.error);
    if (!foreign.clean()) return {Verdict::Foreign, foreign.described()};
    for (const Table& table : expectedTables()) {
        if (!present.contains(table.name, Qt::CaseInsensitive))
            return {Verdict::NotSubjectDatabase, QStringLiteral("no table %1").arg(table.name)};
        QStringList columns;
        if (!readColumn(file.db, kColumnsSql, table.name, &columns)) return failed(file.db);
        for (const QString& column : table.columns)
            if (!columns.contains(column, Qt::CaseInsensitive))
                return {Verdict::NotSubjectDatabase, QStringLiteral("table %1 has no column %2").arg(table.name, column)};
    }

    QStringList problems;
    if (whileChecking) {
        const auto step = [](void* hook) {
            (*static_cast<const std::function<void()>*>(hook))();
            return 0;
        };
        sqlite3_progress_handler(file.db, 10000, step, const_cast<std::function<void()>*>(&whileChecking));
    }
    if (!readColumn(file.db, "PRAGMA integrity_check", {}, &problems)) return failed(file.db);
    if (problems != QStringList{QStringLiteral("ok")})
        return {Verdict::Damaged, problems.value(0, QStringLiteral("integrity_check gave no answer"))};
    return {};
}

JournalPlayback PlayBackJournalInto(const QString& sourceDatabase, const QString& copy) {
    const QString journal = sourceDatabase + QStringLiteral("-journal");
    if (QFileInfo(journal).size() <= 0) return {};
    const QString copiedJournal = copy + QStringLiteral("-journal");
    QFile::remove(copiedJournal);
    JournalPlayback result;
    CopyFailure failure;
    if (!CopyFileChunked(journal, copiedJournal, {}, &failure)) {
        result = {JournalPlayback::Outcome::NotCopied, failure.description};
    } else {
        // The first read of the copy plays its hot journal back, as it would have on the source.
        Connection db;
        if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &db.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            !store::secureEmbedded(db.db) ||
            sqlite3_exec(db.db, "PRAGMA synchronous = EXTRA; SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            result = {JournalPlayback::Outcome::NotPlayedBack, db.error()};
    }
    // A journal SQLite did not take as hot stays behind; the copy goes in place without it.
    QFile::remove(copiedJournal);
    return result;
}

void HoldReadTransaction(store::Database& reading, const QString& path) {
    if (!store::Database::isServerAddress(path) && reading.open(path) && reading.exec(QStringLiteral("BEGIN")))
        reading.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master")).next();
}
