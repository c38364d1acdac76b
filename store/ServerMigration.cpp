#include "store/ServerMigration.h"

#include "store/Database.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <QVariantList>

namespace store {
namespace {

struct Column {
    QString name;
    QString type;  // on the server
};

struct Table {
    QString name;
    QVector<Column> columns;
    qint64 rows = 0;
};

struct Index {
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;
};

QString quoteLiteral(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The server's type for a column declared with this type in the file (SQLite's affinity rules).
QString serverType(const QString& declared) {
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
    if (value.isNull() || !value.isValid()) {
        hash.addData(QByteArrayView("\x01N", 2));
        return;
    }
    QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray().toHex()
                       : value.typeId() == QMetaType::Double ? QByteArray::number(value.toDouble(), 'g', 17)
                                                             : value.toString().toUtf8();
    hash.addData(QByteArrayView("\x01V", 2));
    hash.addData(QByteArray::number(bytes.size()));
    hash.addData(QByteArrayView(":", 1));
    hash.addData(bytes);
}

// Count and checksum of a table's rows in stored order, the rowid included.
bool summarise(Database& db, const Table& table, qint64& count, QByteArray& digest) {
    QStringList names{QStringLiteral("rowid")};
    for (const Column& column : table.columns) names << quoteIdentifier(column.name);
    Statement rows = db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                    .arg(names.join(QLatin1Char(',')), quoteIdentifier(table.name)));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    count = 0;
    while (rows.next()) {
        ++count;
        for (int i = 0; i < names.size(); ++i) addToChecksum(hash, rows.value(i));
    }
    digest = hash.result();
    return rows.isValid() && !rows.failed();
}

MigrationResult failure(const QString& message) {
    MigrationResult result;
    result.message = message;
    return result;
}

}  // namespace

MigrationResult MigrateToServer(const QString& databaseFile, const QString& serverAddress,
                                const std::function<bool(qint64, qint64)>& progress) {
    Database file;
    if (!QFileInfo::exists(databaseFile) || !file.open(databaseFile))
        return failure(QStringLiteral("فایل «%1» باز نمی‌شود.").arg(databaseFile));
    Database server;
    if (!server.open(serverAddress)) return failure(server.lastError());

    QVector<Table> tables;
    QVector<Index> indexes;
    {
        Statement list = file.prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                           "ORDER BY rowid"));
        while (list.next()) tables.push_back({list.value(0).toString(), {}, 0});
        for (Table& table : tables) {
            Statement info = file.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
            info.bind(1, table.name);
            while (info.next()) table.columns.push_back({info.value(0).toString(), serverType(info.value(1).toString())});
            Statement count = file.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(table.name)));
            table.rows = count.next() ? count.int64(0) : 0;
            Statement list = file.prepare(
                QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c'"));
            list.bind(1, table.name);
            while (list.next()) {
                Index index{list.value(0).toString(), table.name, {}, list.value(1).toLongLong() != 0};
                Statement columns = file.prepare(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
                columns.bind(1, index.name);
                while (columns.next()) index.columns << columns.value(0).toString();
                if (!index.columns.isEmpty() && !index.columns.contains(QString())) indexes.push_back(index);
            }
        }
    }
    if (tables.isEmpty()) return failure(QStringLiteral("فایل «%1» جدولی ندارد.").arg(databaseFile));

    if (server.hasTable(QString::fromLatin1(kMigrationTable))) {
        MigrationResult done;
        done.ok = done.alreadyDone = true;
        done.message = QStringLiteral("داده‌ها پیش‌تر به این سرور منتقل شده‌اند.");
        return done;
    }
    for (const Table& table : tables)
        if (server.hasTable(table.name))
            return failure(QStringLiteral("پایگاه داده سرور خالی نیست (جدول «%1» در آن هست)؛ "
                                          "داده‌ها فقط به پایگاه داده‌ای خالی منتقل می‌شوند.")
                               .arg(table.name));

    // The file is read inside one read transaction, so every table comes from the same moment.
    if (!file.exec(QStringLiteral("BEGIN")) || !server.exec(QStringLiteral("BEGIN")))
        return failure(server.lastError());
    auto abandon = [&](const QString& message) {
        server.exec(QStringLiteral("ROLLBACK"));
        file.exec(QStringLiteral("ROLLBACK"));
        return failure(message);
    };
    const QString notCopied = QStringLiteral("انتقال انجام نشد و سرور دست نخورد: %1");

    qint64 total = 0, done = 0;
    for (const Table& table : tables) total += table.rows;
    if (progress && !progress(0, total)) return abandon(QStringLiteral("انتقال لغو شد؛ سرور دست نخورد."));

    for (const Table& table : tables) {
        const QString quoted = quoteIdentifier(table.name);
        // The rowid comes last, so that "SELECT *" gives the table's own columns in their places.
        QStringList definitions, names;
        for (const Column& column : table.columns) {
            definitions << quoteIdentifier(column.name) + QLatin1Char(' ') + column.type;
            names << quoteIdentifier(column.name);
        }
        definitions << QStringLiteral("rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
        names << QStringLiteral("rowid");
        if (!server.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted, definitions.join(QLatin1Char(',')))) ||
            !server.exec(QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(quoted, quoteLiteral(table.name))))
            return abandon(notCopied.arg(server.lastError()));
        for (const Column& column : table.columns)
            if (!server.exec(QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
                                 .arg(quoted, quoteIdentifier(column.name), quoteLiteral(column.name))))
                return abandon(notCopied.arg(server.lastError()));

        // Rows go over in batches of one statement each; the rowid is kept so stored order holds.
        const int perRow = int(names.size());
        const int batch = std::max(1, std::min(500, 30000 / perRow));
        Statement read = file.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(names.join(QLatin1Char(',')), quoted));
        QVariantList values;
        int inBatch = 0;
        bool cancelled = false;
        auto flush = [&]() -> bool {
            if (inBatch == 0) return true;
            QString marks = QLatin1Char('(') + QStringList(perRow, QStringLiteral("?")).join(QLatin1Char(',')) +
                            QLatin1Char(')');
            QStringList rows(inBatch, marks);
            Statement insert = server.prepare(QStringLiteral("INSERT INTO %1 (%2) OVERRIDING SYSTEM VALUE VALUES %3 RETURNING 0")
                                                  .arg(quoted, names.join(QLatin1Char(',')), rows.join(QLatin1Char(','))));
            for (int i = 0; i < values.size(); ++i) insert.bind(i + 1, values[i]);
            if (!insert.run()) return false;
            done += inBatch;
            values.clear();
            inBatch = 0;
            cancelled = progress && !progress(done, total);
            return !cancelled;
        };
        while (read.next()) {
            for (int i = 0; i < perRow; ++i) values << read.value(i);
            if (++inBatch == batch && !flush()) break;
        }
        const bool copied = !cancelled && inBatch < batch && flush();
        if (cancelled) return abandon(QStringLiteral("انتقال لغو شد؛ سرور دست نخورد."));
        if (!copied || read.failed()) return abandon(notCopied.arg(read.failed() ? file.lastError() : server.lastError()));
        if (table.rows > 0) {
            Statement restart = server.prepare(
                QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'rowid'), (SELECT max(rowid) FROM %1))").arg(quoted));
            restart.bind(1, quoted.toLower());
            if (!restart.run()) return abandon(notCopied.arg(server.lastError()));
        }
    }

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
        if (table.name.compare(QLatin1String("IDE"), Qt::CaseInsensitive) != 0) continue;
        if (!server.exec(QStringLiteral("CREATE UNIQUE INDEX ide_code_unique ON %1 (code)").arg(quoteIdentifier(table.name))))
            return abandon(notCopied.arg(QStringLiteral("در فایل چند آزمودنی کد یکسان دارند؛ پیش از انتقال کدها را یکتا کنید.")));
    }

    for (const Table& table : tables) {
        qint64 fileCount = 0, serverCount = 0;
        QByteArray fileDigest, serverDigest;
        if (!summarise(file, table, fileCount, fileDigest) || !summarise(server, table, serverCount, serverDigest))
            return abandon(notCopied.arg(server.lastError()));
        if (fileCount != serverCount || fileDigest != serverDigest)
            return abandon(notCopied.arg(QStringLiteral("داده‌های جدول «%1» در سرور با فایل یکی نیست.").arg(table.name)));
    }

    QStringList summary;
    for (const Table& table : tables) summary << QStringLiteral("%1:%2").arg(table.name).arg(table.rows);
    Statement mark = server.prepare(QStringLiteral("CREATE TABLE %1 (finished text, tables text, "
                                                   "rowid bigint GENERATED ALWAYS AS IDENTITY)")
                                        .arg(QString::fromLatin1(kMigrationTable)));
    if (!mark.run()) return abandon(notCopied.arg(server.lastError()));
    Statement note = server.prepare(QStringLiteral("INSERT INTO %1 (finished, tables) VALUES (?, ?)")
                                        .arg(QString::fromLatin1(kMigrationTable)));
    note.bind(1, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    note.bind(2, summary.join(QLatin1Char(' ')));
    if (!note.run() || !server.exec(QStringLiteral("COMMIT"))) return abandon(notCopied.arg(server.lastError()));
    file.exec(QStringLiteral("ROLLBACK"));

    MigrationResult result;
    result.ok = true;
    result.message = QStringLiteral("همه داده‌ها به سرور منتقل شد و با فایل مقایسه شد (%1 سطر).").arg(total);
    return result;
}

}  // namespace store
