/*
 * Copies a SQLite database into a PostgreSQL server, and takes a backup of such a server as a
 * SQLite file. Both directions first describe the source's tables and indexes from its catalog,
 * then create them on the other side, copy the rows in rowid order and build the indexes last.
 * Before the target is committed, row counts and SHA-256 digests of both sides must agree. The
 * upward entry points differ only in the settings file and the replace flag they hand to
 * copyToServer. Since the server keeps each name's spelling in a table or column comment,
 * SnapshotServer can give a file its own names back.
 */
#include "store/ServerMigration.h"

#include "store/AccountTables.h"
#include "store/Database.h"
#include "store/FileSafety.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>
#include <QStringList>
#include <QVariantList>

#include <cstdio>

namespace store {
namespace {

// The type is the one to be created on the receiving side: serverType fills it when a file goes to
// the server, embeddedType when SnapshotServer writes a file.
struct Column {
    QString name;
    QString type;  // on the server
};

// The name keeps the file's spelling. The row count is taken while the catalog is read and feeds
// the progress total and the closing summary; the comparison after the copy counts again.
struct Table {
    QString name;
    QVector<Column> columns;
    qint64 rows = 0;
};

// The columns stand in key order, which has to be kept because an index on (a, b) serves other
// searches than one on (b, a).
struct Index {
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;
};

// Doubles every single quote, so it's becomes 'it''s'. It is needed for COMMENT ON, which takes
// its text as a literal and not as a bound parameter.
QString quoteLiteral(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The server's type for a column declared with this type in the file (SQLite's affinity rules).
QString serverType(const QString& declared) {
    // The tests run in order and the first match wins, so VARCHAR(20) gives text and a name
    // holding both INT and CHAR gives bigint. A type that matches none, such as DATE or an empty
    // one, becomes text through the last line.
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT"))) return QStringLiteral("bigint");
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")))
        return QStringLiteral("text");
    if (type.contains(QLatin1String("BLOB"))) return QStringLiteral("bytea");
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB")))
        return QStringLiteral("double precision");
    return QStringLiteral("text");
}

// One value as it goes into a table's checksum: the same on both engines for the same value.
void addToChecksum(QCryptographicHash& hash, const QVariant& value) {
    // Null gets a mark of its own, so it differs from an empty text, which is hashed as a value of
    // length 0.
    if (value.isNull() || !value.isValid()) {
        hash.addData(QByteArrayView("\x01N", 2));
        return;
    }
    // Each kind of value is brought to one text form: a blob as hex digits, a double with 17
    // significant digits, which is enough to tell any two doubles apart, and the rest as UTF-8
    // text.
    QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray().toHex()
                       : value.typeId() == QMetaType::Double ? QByteArray::number(value.toDouble(), 'g', 17)
                                                             : value.toString().toUtf8();
    // The length goes in before the bytes, so neighbouring values cannot run together: "ab","c" is
    // hashed with 2:ab and 1:c, while "a","bc" gives 1:a and 2:bc.
    hash.addData(QByteArrayView("\x01V", 2));
    hash.addData(QByteArray::number(bytes.size()));
    hash.addData(QByteArrayView(":", 1));
    hash.addData(bytes);
}

// Count and checksum of the given (quoted) expressions of a table's rows, in stored order.
bool summariseSelected(Database& db, const QString& table, const QStringList& names, qint64& count,
                       QByteArray& digest) {
    // The names must arrive quoted, since they are joined into the SQL as they are, whereas the
    // table name is quoted here. The fixed order matters because the digest depends on the
    // sequence of rows.
    Statement rows = db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                    .arg(names.join(QLatin1Char(',')), quoteIdentifier(table)));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    count = 0;
    while (rows.next()) {
        ++count;
        for (int i = 0; i < names.size(); ++i) addToChecksum(hash, rows.value(i));
    }
    digest = hash.result();
    // The loop ends in the same way at the last row and at an error, so the digest counts only
    // when the statement was valid and did not fail. An empty table is a success with count 0.
    return rows.isValid() && !rows.failed();
}

// Count and checksum of a table's rows in stored order, the rowid included.
bool summarise(Database& db, const Table& table, qint64& count, QByteArray& digest) {
    // With the rowid in the digest, a row that kept its fields but got another number counts as a
    // difference too. On the server rowid is the identity column that copyToServer adds.
    QStringList names{QStringLiteral("rowid")};
    for (const Column& column : table.columns) names << quoteIdentifier(column.name);
    return summariseSelected(db, table.name, names, count, digest);
}

// A new, empty SQLite file: the one place the store makes a database file, for a backup.
bool createEmptyFile(const QString& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr);
    const bool ok = rc == SQLITE_OK && secureEmbedded(db) &&
                    sqlite3_exec(db, "PRAGMA user_version = 0; VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The handle is closed on failure as well, because sqlite3_open_v2 can hand one out even when
    // it reports an error. Closing a null handle does nothing.
    sqlite3_close(db);
    return ok && QFileInfo::exists(path);
}

MigrationResult failure(const QString& message) {
    MigrationResult result;
    result.message = message;
    return result;
}

// Count and checksum of the named columns of a table, in stored order.
bool summariseColumns(Database& db, const QString& table, const QStringList& columns, qint64& count,
                      QByteArray& digest) {
    QStringList names;
    for (const QString& column : columns) names << quoteIdentifier(column);
    return summariseSelected(db, table, names, count, digest);
}

// The accounts and audit trail of a seat's settings file, as they go over to the server.
struct AccountCopy {
    // One table's rows, each holding its values in the order of the columns list, so position i of
    // a row belongs to column i.
    struct Part {
        QString table;
        QStringList columns;
        QVector<QVariantList> rows;
    };
    QVector<Part> parts;
    bool anything = false;  // accounts, a trail, or accounts turned on: something the server must keep
};

// Reads the account tables of the settings file wholly into memory, so the copy outlives the
// connection opened here. An empty path or an absent file is a success with nothing in the copy;
// false comes back only with a text in error.
bool readAccounts(const QString& settingsFile, AccountCopy& copy, QString& error) {
    if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile)) return true;
    Database settings;
    if (!settings.open(settingsFile)) {
        error = QStringLiteral("فایل «%1» باز نمی‌شود.").arg(settingsFile);
        return false;
    }
    for (const QString& table : AccountTableNames()) {
        // A settings file need not have all of the account tables; one it lacks is passed over and
        // gets no part.
        if (!settings.hasTable(table)) continue;
        AccountCopy::Part part{table, settings.columns(table), {}};
        QStringList names;
        for (const QString& column : part.columns) names << quoteIdentifier(column);
        Statement read = settings.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                              .arg(names.join(QLatin1Char(',')), quoteIdentifier(table)));
        while (read.next()) {
            QVariantList row;
            for (int i = 0; i < names.size(); ++i) row << read.value(i);
            part.rows.push_back(row);
        }
        if (!read.isValid() || read.failed()) {
            error = settings.lastError();
            return false;
        }
        // Rows in AccountSettings do not count by themselves, as settings can exist while accounts
        // are off. There only a row with AccountsEnabled in its first column and 1 in its second
        // counts; in the other tables any row does.
        if (table.compare(QLatin1String("AccountSettings"), Qt::CaseInsensitive) != 0)
            copy.anything = copy.anything || !part.rows.isEmpty();
        else
            for (const QVariantList& row : part.rows)
                if (row.value(0).toString() == QLatin1String("AccountsEnabled") && row.value(1).toString() == QLatin1String("1"))
                    copy.anything = true;
        // A table without rows is kept as a part too, so copyToServer also checks that the server
        // has a table for it.
        copy.parts.push_back(part);
    }
    return true;
}

// A file name kept left to right inside a Persian sentence.
QString isolated(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

}  // namespace

namespace {

// The refusals about the file's contents and the server's state come before BEGIN, when nothing
// has been written. From there on all writing happens in one server transaction, which PostgreSQL
// can roll back with its table definitions included, so a failed copy leaves the server as it was.
// With replace false a server that already has these tables is refused; with replace true they are
// dropped and made anew, and accounts are not touched.
MigrationResult copyToServer(const QString& databaseFile, const QString& settingsFile, const QString& serverAddress,
                             const std::function<bool(qint64, qint64)>& progress, bool replace) {
    Database file;
    if (!QFileInfo::exists(databaseFile) || !file.open(databaseFile))
        return failure(QStringLiteral("فایل «%1» باز نمی‌شود.").arg(databaseFile));
    Database server;
    if (!server.open(serverAddress)) return failure(server.lastError());

    QVector<Table> tables;
    QVector<Index> indexes;
    {
        // CodeRun is the file's own aid to the code proposal, kept by the file's triggers; a server
        // proposes from the codes themselves, so the table stays behind.
        Statement list = file.prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                           "AND name <> 'CodeRun' COLLATE NOCASE ORDER BY rowid"));
        while (list.next()) tables.push_back({list.value(0).toString(), {}, 0});
        for (Table& table : tables) {
            Statement info = file.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
            info.bind(1, table.name);
            while (info.next()) table.columns.push_back({info.value(0).toString(), serverType(info.value(1).toString())});
            Statement count = file.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(table.name)));
            table.rows = count.next() ? count.int64(0) : 0;
            // Origin 'c' picks the indexes made by CREATE INDEX. Those SQLite builds itself for a
            // UNIQUE or PRIMARY KEY constraint are not in this list.
            Statement list = file.prepare(
                QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c'"));
            list.bind(1, table.name);
            while (list.next()) {
                Index index{list.value(0).toString(), table.name, {}, list.value(1).toLongLong() != 0};
                Statement columns = file.prepare(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
                columns.bind(1, index.name);
                while (columns.next()) index.columns << columns.value(0).toString();
                // An index on an expression has a null column name, which reads as an empty
                // string. Such an index is left out, since it could not be rebuilt from column
                // names.
                if (!index.columns.isEmpty() && !index.columns.contains(QString())) indexes.push_back(index);
            }
        }
    }
    if (tables.isEmpty()) return failure(QStringLiteral("فایل «%1» جدولی ندارد.").arg(databaseFile));
    // The accounts and the trail are no subject data: a file that brings tables of their names
    // would replace, or be mixed with, what the server keeps apart.
    for (const Table& table : tables)
        if (IsAccountTable(table.name))
            return failure(QStringLiteral("فایل «%1» جدول «%2» را دارد که جای آن در پرونده آزمودنی‌ها نیست؛ "
                                          "سرور دست نخورد.")
                               .arg(databaseFile, table.name));

    // The marker table is created in the same transaction as the data, so finding it means an
    // earlier copy was committed. A second run therefore ends here as a success and does not reach
    // the refusal for a server that is not empty.
    if (!replace && server.hasTable(QString::fromLatin1(kMigrationTable))) {
        MigrationResult done;
        done.ok = done.alreadyDone = true;
        done.message = QStringLiteral("داده‌ها پیش‌تر به این سرور منتقل شده‌اند.");
        return done;
    }
    for (const Table& table : tables)
        if (!replace && server.hasTable(table.name))
            return failure(QStringLiteral("پایگاه داده سرور خالی نیست (جدول «%1» در آن هست)؛ "
                                          "داده‌ها فقط به پایگاه داده‌ای خالی منتقل می‌شوند.")
                               .arg(table.name));

    // The seat's accounts and trail go over with its subjects, into the tables the server's set-up
    // made; the program never makes them there, so that the role it connects as cannot remove
    // rows of the trail.
    AccountCopy accounts;
    // A restore skips this block, so its list of parts stays empty and the account loop further
    // down has nothing to do.
    if (!replace) {
        QString error;
        if (!readAccounts(settingsFile, accounts, error)) return failure(error);
        // Starts as true, so a seat without any account table passes; one table missing on the
        // server is enough to turn it false.
        bool serverHasThem = true;
        for (const AccountCopy::Part& part : accounts.parts) serverHasThem = serverHasThem && server.hasTable(part.table);
        if (accounts.anything && !serverHasThem)
            return failure(QStringLiteral("حساب‌های کاربری و دفتر رویدادهای این رایانه جایی در سرور ندارند: "
                                          "سرور با پرونده «%1» آماده نشده است. آن را روی سرور اجرا کنید "
                                          "و دوباره منتقل کنید؛ سرور دست نخورد.")
                               .arg(isolated(QString::fromLatin1(kServerSetupFile))));
        // Empty account tables with accounts turned off are nothing worth keeping, so the parts
        // are dropped and the copy goes on even when the server has no place for them.
        if (!accounts.anything || !serverHasThem) accounts.parts.clear();
        for (const AccountCopy::Part& part : accounts.parts) {
            // Only a part that brings rows needs an empty table on the server. Mixing two seats'
            // rows would break the order of the trail, and the later comparison covers the whole
            // server table.
            if (part.rows.isEmpty()) continue;
            Statement count = server.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(part.table)));
            if (!count.next()) return failure(server.lastError());
            if (count.int64(0) > 0)
                return failure(QStringLiteral("سرور حساب‌ها یا دفتر رویدادهای دیگری دارد (جدول «%1»)؛ "
                                              "حساب‌های این رایانه فقط به سروری تازه منتقل می‌شوند.")
                                   .arg(part.table));
        }
    }

    // The file is read inside one read transaction, so every table comes from the same moment.
    if (!file.exec(QStringLiteral("BEGIN")) || !server.exec(QStringLiteral("BEGIN")))
        return failure(server.lastError());
    // Every failure after BEGIN must leave through here, so that both transactions end. The file
    // was only read, so its rollback loses nothing.
    auto abandon = [&](const QString& message) {
        server.exec(QStringLiteral("ROLLBACK"));
        file.exec(QStringLiteral("ROLLBACK"));
        return failure(message);
    };
    // The %1 stays open in this text and is filled with the reason at each point of failure.
    const QString notCopied = replace ? QStringLiteral("بازیابی انجام نشد و سرور دست نخورد: %1")
                                      : QStringLiteral("انتقال انجام نشد و سرور دست نخورد: %1");
    if (replace) {
        // The tables the file brings take the place of the server's, inside the same transaction.
        QStringList gone{QString::fromLatin1(kMigrationTable)};
        // The marker table goes along with them, because the end of the copy creates it again and
        // would fail if it were still there. Tables that only the server has are left alone.
        for (const Table& table : tables) gone << table.name;
        for (const QString& table : gone)
            if (server.hasTable(table) && !server.exec(QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(table))))
                return abandon(notCopied.arg(server.lastError()));
    }

    // These count the rows of the subject tables; account rows are not part of the progress.
    qint64 total = 0, done = 0;
    for (const Table& table : tables) total += table.rows;
    // A callback that returns false cancels. This first call gives it the total and a chance to
    // stop before any row is sent.
    if (progress && !progress(0, total)) return abandon(QStringLiteral("انتقال لغو شد؛ سرور دست نخورد."));

    for (const Table& table : tables) {
        const QString quoted = quoteIdentifier(table.name);
        // The rowid comes last, so that "SELECT *" gives the table's own columns in their places.
        QStringList definitions, names;
        for (const Column& column : table.columns) {
            definitions << quoteIdentifier(column.name) + QLatin1Char(' ') + column.type;
            names << quoteIdentifier(column.name);
        }
        // GENERATED ALWAYS lets the server number later rows by itself and refuses a number given
        // by an ordinary insert, which is why the copy below has to say OVERRIDING SYSTEM VALUE.
        definitions << QStringLiteral("rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
        names << QStringLiteral("rowid");
        // The comment stores the table's name as the file spells it; SnapshotServer prefers it to
        // the name in the catalog.
        if (!server.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted, definitions.join(QLatin1Char(',')))) ||
            !server.exec(QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(quoted, quoteLiteral(table.name))))
            return abandon(notCopied.arg(server.lastError()));
        // Column names are kept in the same way, for the same use.
        for (const Column& column : table.columns)
            if (!server.exec(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
                                 .arg(quoted, quoteIdentifier(column.name), quoteLiteral(column.name))))
                return abandon(notCopied.arg(server.lastError()));

        // Rows go over in batches of one statement each; the rowid is kept so stored order holds.
        const int perRow = int(names.size());
        // Limits a statement to 500 rows and about 30000 bound values, below PostgreSQL's limit of
        // 65535 parameters. With 10 values a row 3000 would fit and 500 is used; with 100 values a
        // row the batch is 300. The rowid is in names, so perRow is at least 1 and the division is
        // defined.
        const int batch = std::max(1, std::min(500, 30000 / perRow));
        Statement read = file.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(names.join(QLatin1Char(',')), quoted));
        QVariantList values;
        int inBatch = 0;
        bool cancelled = false;
        // Sends the collected rows as one INSERT. False means either a failed insert or a cancel,
        // and the cancelled flag tells them apart. An empty batch is a success, which covers empty
        // tables and row counts that are an exact multiple of the batch.
        auto flush = [&]() -> bool {
            if (inBatch == 0) return true;
            // One group of marks for each row: 3 values a row and 2 rows give (?,?,?),(?,?,?).
            QString marks = QLatin1Char('(') + QStringList(perRow, QStringLiteral("?")).join(QLatin1Char(',')) +
                            QLatin1Char(')');
            QStringList rows(inBatch, marks);
            Statement insert = server.prepare(QStringLiteral("INSERT INTO %1 (%2) OVERRIDING SYSTEM VALUE VALUES %3 RETURNING 0")
                                                  .arg(quoted, names.join(QLatin1Char(',')), rows.join(QLatin1Char(','))));
            // The values lie row after row, and parameters count from 1. With 3 values a row, the
            // last value of the second row is values[5] and goes to parameter 6.
            for (int i = 0; i < values.size(); ++i) insert.bind(i + 1, values[i]);
            if (!insert.run()) return false;
            done += inBatch;
            // Cleared only after a successful insert; after a failed one inBatch keeps its value,
            // and the test behind the read loop relies on that.
            values.clear();
            inBatch = 0;
            cancelled = progress && !progress(done, total);
            return !cancelled;
        };
        while (read.next()) {
            for (int i = 0; i < perRow; ++i) values << read.value(i);
            if (++inBatch == batch && !flush()) break;
        }
        // Sends the last, partly filled batch. If a full batch failed in the loop, inBatch still
        // equals batch, so the failed insert is not tried again and copied becomes false.
        const bool copied = !cancelled && inBatch < batch && flush();
        // Cancelling is tested first, because it also makes copied false and would otherwise be
        // reported as a server error.
        if (cancelled) return abandon(QStringLiteral("انتقال لغو شد؛ سرور دست نخورد."));
        if (!copied || read.failed()) return abandon(notCopied.arg(read.failed() ? file.lastError() : server.lastError()));
        // Rows inserted with their own numbers do not move the identity's sequence. After rows up
        // to 250 it would still hand out 1 and collide with the primary key; setval makes the next
        // number 251. An empty table has no maximum and keeps its fresh sequence.
        if (table.rows > 0) {
            Statement restart = server.prepare(
                QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'rowid'), (SELECT max(rowid) FROM %1))").arg(quoted));
            // The function parses this text as an SQL identifier, so the name is passed with its
            // quoting, in lower case.
            restart.bind(1, quoted.toLower());
            if (!restart.run()) return abandon(notCopied.arg(server.lastError()));
        }
    }

    // Built after the rows, so each index is made in one go and not updated with every insert.
    // Duplicates under a unique index come to light here and undo the whole copy.
    for (const Index& index : indexes) {
        QStringList columns;
        for (const QString& column : index.columns) columns << quoteIdentifier(column);
        if (!server.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                             .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdentifier(index.name),
                                  quoteIdentifier(index.table), columns.join(QLatin1Char(',')))))
            return abandon(notCopied.arg(server.lastError()));
    }
    // Several seats register at once on a server: the code of a subject is unique there.
    for (const Table& table : tables) {
        // Names keep the file's spelling, so the comparison ignores case.
        if (table.name.compare(QLatin1String("IDE"), Qt::CaseInsensitive) != 0) continue;
        if (!server.exec(QStringLiteral("CREATE UNIQUE INDEX ide_code_unique ON %1 (code)").arg(quoteIdentifier(table.name))))
            return abandon(notCopied.arg(QStringLiteral("در فایل چند آزمودنی کد یکسان دارند؛ پیش از انتقال کدها را یکتا کنید.")));
    }

    // Both sides are read back while their transactions are still open, since a difference found
    // after COMMIT could no longer be rolled back.
    for (const Table& table : tables) {
        qint64 fileCount = 0, serverCount = 0;
        QByteArray fileDigest, serverDigest;
        if (!summarise(file, table, fileCount, fileDigest) || !summarise(server, table, serverCount, serverDigest))
            return abandon(notCopied.arg(server.lastError()));
        if (fileCount != serverCount || fileDigest != serverDigest)
            return abandon(notCopied.arg(QStringLiteral("داده‌های جدول «%1» در سرور با فایل یکی نیست.").arg(table.name)));
    }

    // Rows keep their order (the server numbers them as they come) and every field, the trail's
    // hashes included, so the chain goes on where it stood.
    for (const AccountCopy::Part& part : accounts.parts) {
        // The server's rowid is not among these columns, so it is neither inserted nor compared;
        // the server assigns it in the order the rows are sent.
        QStringList names;
        for (const QString& column : part.columns) names << quoteIdentifier(column);
        const QString marks = QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','));
        Statement insert = server.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING 0")
                                              .arg(quoteIdentifier(part.table), names.join(QLatin1Char(',')), marks));
        for (const QVariantList& row : part.rows) {
            // The statement is prepared once and must be reset before it takes the values of the
            // next row.
            insert.reset();
            for (int i = 0; i < row.size(); ++i) insert.bind(i + 1, row[i]);
            if (!insert.run()) return abandon(notCopied.arg(server.lastError()));
        }
        qint64 serverCount = 0;
        QByteArray serverDigest, fileDigest;
        // The file's side is hashed from the rows in memory, by row and then by column, exactly
        // the order summariseSelected uses; any other order would give a different digest for
        // equal data.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QVariantList& row : part.rows)
            for (const QVariant& value : row) addToChecksum(hash, value);
        fileDigest = hash.result();
        if (!summariseColumns(server, part.table, part.columns, serverCount, serverDigest))
            return abandon(notCopied.arg(server.lastError()));
        if (serverCount != part.rows.size() || serverDigest != fileDigest)
            return abandon(notCopied.arg(QStringLiteral("داده‌های جدول «%1» در سرور با فایل یکی نیست.").arg(part.table)));
    }

    QStringList summary;
    // Gives a text such as IDE:120 for each table, joined by spaces, which is stored beside the
    // finishing time.
    for (const Table& table : tables) summary << QStringLiteral("%1:%2").arg(table.name).arg(table.rows);
    Statement mark = server.prepare(QStringLiteral("CREATE TABLE %1 (finished text, tables text, "
                                                   "rowid bigint GENERATED ALWAYS AS IDENTITY)")
                                        .arg(QString::fromLatin1(kMigrationTable)));
    if (!mark.run()) return abandon(notCopied.arg(server.lastError()));
    Statement note = server.prepare(QStringLiteral("INSERT INTO %1 (finished, tables) VALUES (?, ?)")
                                        .arg(QString::fromLatin1(kMigrationTable)));
    note.bind(1, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    note.bind(2, summary.join(QLatin1Char(' ')));
    // Data, indexes, accounts and marker become visible together with this COMMIT; until then
    // other connections see none of them.
    if (!note.run() || !server.exec(QStringLiteral("COMMIT"))) return abandon(notCopied.arg(server.lastError()));
    // The planner learns the new tables' sizes at once rather than at the next automatic analysis.
    for (const Table& table : tables) server.exec(QStringLiteral("ANALYZE %1").arg(quoteIdentifier(table.name)));
    // The file was only read, so this merely ends its read transaction.
    file.exec(QStringLiteral("ROLLBACK"));

    MigrationResult result;
    result.ok = true;
    result.message = replace ? QStringLiteral("همه داده‌های فایل در سرور بازیابی و با فایل مقایسه شد (%1 سطر).").arg(total)
                             : QStringLiteral("همه داده‌ها به سرور منتقل شد و با فایل مقایسه شد (%1 سطر).").arg(total);
    return result;
}

// The way back from serverType: bigint, double precision, bytea and text return as INTEGER, REAL,
// BLOB and TEXT. The exact declaration is not restored, so a column once declared VARCHAR(20)
// comes back as TEXT.
QString embeddedType(const QString& serverType) {
    if (serverType == QLatin1String("bigint") || serverType == QLatin1String("integer") ||
        serverType == QLatin1String("smallint"))
        return QStringLiteral("INTEGER");
    if (serverType == QLatin1String("double precision") || serverType == QLatin1String("real"))
        return QStringLiteral("REAL");
    if (serverType == QLatin1String("bytea")) return QStringLiteral("BLOB");
    return QStringLiteral("TEXT");
}

}  // namespace

// The empty settings path makes readAccounts return at once, so only the subject tables are
// copied.
MigrationResult MigrateToServer(const QString& databaseFile, const QString& serverAddress,
                                const std::function<bool(qint64, qint64)>& progress) {
    return copyToServer(databaseFile, QString(), serverAddress, progress, false);
}

// Takes the seat's accounts and trail along in the same transaction, so either both they and the
// subjects arrive or neither does.
MigrationResult MigrateSeatToServer(const QString& databaseFile, const QString& settingsFile,
                                    const QString& serverAddress,
                                    const std::function<bool(qint64, qint64)>& progress) {
    return copyToServer(databaseFile, settingsFile, serverAddress, progress, false);
}

// Replaces the server's tables that the file also has; the checks for an earlier copy and for an
// empty server do not apply.
MigrationResult RestoreToServer(const QString& databaseFile, const QString& serverAddress,
                                const std::function<bool(qint64, qint64)>& progress) {
    return copyToServer(databaseFile, QString(), serverAddress, progress, true);
}

// Writes the backup to a side file, compares it with the server under the same snapshot and only
// then renames it into place. Until that rename an existing backup is untouched, and a failure or
// a cancel removes the side file. Account tables are left out.
MigrationResult SnapshotServer(const QString& serverAddress, const QString& databaseFile,
                               const std::function<bool(qint64, qint64)>& progress) {
    Database server;
    if (!server.open(serverAddress)) return failure(server.lastError());
    // One snapshot of the whole database: no registration lands half-way through the backup.
    if (!server.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return failure(server.lastError());

    QVector<Table> tables;
    QVector<Index> indexes;
    {
        Statement list = server.prepare(QStringLiteral(
            "SELECT c.oid::bigint, coalesce(obj_description(c.oid, 'pg_class'), c.relname) FROM pg_class c "
            "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind = 'r' AND n.nspname = current_schema() "
            "AND c.relname <> ? ORDER BY c.oid"));
        list.bind(1, QString::fromLatin1(kMigrationTable));
        // Filled in step with tables, after the same skip, so oids[t] always belongs to tables[t].
        QVector<qint64> oids;
        while (list.next()) {
            // A backup holds the subjects; the accounts' password hashes and the trail stay on the server.
            if (IsAccountTable(list.value(1).toString())) continue;
            oids << list.int64(0);
            tables.push_back({list.value(1).toString(), {}, 0});
        }
        for (int t = 0; t < tables.size(); ++t) {
            Table& table = tables[t];
            // Maps column numbers to names, because the catalog lists an index's columns by
            // number. The rowid is excluded by the query and so is missing here.
            QHash<qint64, QString> byNumber;
            Statement columns = server.prepare(QStringLiteral(
                "SELECT a.attnum::bigint, coalesce(col_description(a.attrelid, a.attnum), a.attname), "
                "format_type(a.atttypid, NULL) FROM pg_attribute a WHERE a.attrelid = ?::bigint::oid AND a.attnum > 0 "
                "AND NOT a.attisdropped AND a.attname <> 'rowid' ORDER BY a.attnum"));
            columns.bind(1, oids[t]);
            while (columns.next()) {
                byNumber.insert(columns.int64(0), columns.value(1).toString());
                table.columns.push_back({columns.value(1).toString(), embeddedType(columns.value(2).toString())});
            }
            Statement count = server.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(table.name)));
            table.rows = count.next() ? count.int64(0) : 0;
            // The server's own unique code index and the rowid key have no place in a file.
            Statement list = server.prepare(QStringLiteral(
                "SELECT i.relname, x.indisunique, x.indkey::text FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                "WHERE x.indrelid = ?::bigint::oid AND NOT x.indisprimary AND i.relname <> 'ide_code_unique'"));
            list.bind(1, oids[t]);
            while (list.next()) {
                Index index{list.value(0).toString(), table.name, {}, list.value(1).toLongLong() != 0};
                // The numbers come as text in key order: with column 1 named code and column 3
                // named name, "3 1" gives name, code.
                for (const QString& number : list.value(2).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    index.columns << byNumber.value(number.toLongLong());
                // An expression is listed as number 0, and the rowid has no entry in the map; both
                // give an empty name, and an index with one is left out.
                if (!index.columns.isEmpty() && !index.columns.contains(QString())) indexes.push_back(index);
            }
        }
    }
    if (tables.isEmpty()) return failure(QStringLiteral("پایگاه داده سرور جدولی ندارد."));

    // The file is made beside its place and put there only once it is complete and checked.
    const QString part = databaseFile + QStringLiteral(".part");
    // Clears what an interrupted run may have left, so the copy starts from a new file.
    QFile::remove(part);
    if (!createEmptyFile(part)) return failure(QStringLiteral("فایل «%1» ساخته نشد.").arg(databaseFile));
    Database file;
    // The file is closed before it is removed, since some systems refuse to delete an open file.
    // The server transaction was read only, so its rollback merely ends it.
    const auto abandon = [&](const QString& message) {
        file.close();
        QFile::remove(part);
        server.exec(QStringLiteral("ROLLBACK"));
        return failure(QStringLiteral("نسخه پشتیبان از سرور تهیه نشد: %1").arg(message));
    };
    if (!file.open(part) || !file.exec(QStringLiteral("BEGIN"))) return abandon(file.lastError());

    qint64 total = 0, done = 0;
    for (const Table& table : tables) total += table.rows;
    if (progress && !progress(0, total)) return abandon(QStringLiteral("لغو شد."));
    for (const Table& table : tables) {
        // The rowid is read and written but not declared, because a SQLite table has one of its
        // own. Storing the server's numbers explicitly keeps the order and lets the digests, which
        // include the rowid, agree.
        QStringList definitions, names{QStringLiteral("rowid")};
        for (const Column& column : table.columns) {
            definitions << quoteIdentifier(column.name) + QLatin1Char(' ') + column.type;
            names << quoteIdentifier(column.name);
        }
        if (!file.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(table.name), definitions.join(QLatin1Char(',')))))
            return abandon(file.lastError());
        Statement read = server.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                            .arg(names.join(QLatin1Char(',')), quoteIdentifier(table.name)));
        // Uses the same list of names as the read, so value i of a row goes to parameter i + 1.
        Statement write = file.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(quoteIdentifier(table.name), names.join(QLatin1Char(',')),
                                                QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))));
        while (read.next()) {
            write.reset();
            for (int i = 0; i < names.size(); ++i) write.bind(i + 1, read.value(i));
            if (!write.run()) return abandon(file.lastError());
            // The callback is asked every 1000 rows, counted across all tables: 2500 rows give
            // calls at 1000 and 2000, and the closing call reports the full total.
            if (++done % 1000 == 0 && progress && !progress(done, total)) return abandon(QStringLiteral("لغو شد."));
        }
        // A broken read ends the loop just as the last row does, so it has to be asked for here.
        if (read.failed()) return abandon(server.lastError());
    }
    for (const Index& index : indexes) {
        QStringList columns;
        for (const QString& column : index.columns) columns << quoteIdentifier(column);
        if (!file.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                           .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdentifier(index.name),
                                quoteIdentifier(index.table), columns.join(QLatin1Char(',')))))
            return abandon(file.lastError());
    }
    // The server's transaction is still open, so this second reading sees the same snapshot as the
    // copy did, whatever other seats have written since.
    for (const Table& table : tables) {
        qint64 fileCount = 0, serverCount = 0;
        QByteArray fileDigest, serverDigest;
        if (!summarise(file, table, fileCount, fileDigest) || !summarise(server, table, serverCount, serverDigest) ||
            fileCount != serverCount || fileDigest != serverDigest)
            return abandon(QStringLiteral("داده‌های جدول «%1» در فایل با سرور یکی نیست.").arg(table.name));
    }
    if (!file.exec(QStringLiteral("COMMIT"))) return abandon(file.lastError());
    // Closed before the rename, so that SQLite has finished with the side file when its name
    // changes.
    file.close();
    server.exec(QStringLiteral("COMMIT"));
    // The answer is ignored, as the copy is complete and can no longer be cancelled.
    if (progress) progress(total, total);
    // One rename puts the copy in place of the old file, so there is no moment with neither, and
    // the folder's sync keeps the new name through a power cut before the copy is reported made.
    const bool existed = QFile::exists(databaseFile);
    // On failure the old backup stays in place and only the side file is removed. Whether a file
    // was there was noted beforehand, because it decides the wording of the message.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(databaseFile).constData()) != 0) {
        QFile::remove(part);
        return failure((existed ? QStringLiteral("فایل «%1» جایگزین نشد.") : QStringLiteral("فایل «%1» ساخته نشد."))
                           .arg(databaseFile));
    }
    SyncFolder(QFileInfo(databaseFile).absolutePath());
    MigrationResult result;
    result.ok = true;
    result.message = QStringLiteral("نسخه پشتیبان از سرور تهیه و با آن مقایسه شد (%1 سطر).").arg(total);
    return result;
}

}  // namespace store
