/*
 * Compares the objects listed in a database's sqlite_master with the program's own schema and
 * reports what differs. The program's schema texts are run in a database in memory and read back
 * through the same helpers that read the examined file, so both sides have the form SQLite
 * records. Tables are compared by the constraint words of their definitions, indexes by their
 * shape and triggers by their exact statement. The overload taking a path opens the file, applies
 * secureEmbedded and passes the connection to the other one.
 */
#include "store/SchemaCheck.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <optional>

#include "store/AccountTables.h"
#include "store/CodeRuns.h"
#include "store/Engine.h"
#include "store/SchemaText.h"

namespace store {
namespace {

// One row of text values; a NULL stays a null QString.
using Row = QStringList;

// Appends to rows, so what was read before a failure stays there; callers must look at the result
// before they rely on the list being complete. The arguments fill the statement's "?" marks in
// order.
bool readRows(sqlite3* db, const char* sql, const QStringList& arguments, QList<Row>* rows) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QByteArray text = arguments[i].toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is gone at
        // the end of this turn of the loop while the statement runs later. Parameters count from
        // 1.
        sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            row << (sqlite3_column_type(statement, c) == SQLITE_NULL
                        ? QString()
                        : QString::fromUtf8(
                              reinterpret_cast<const char*>(sqlite3_column_text(statement, c))));
        *rows << row;
    }
    sqlite3_finalize(statement);
    // Only SQLITE_DONE means the last row was reached; any other code ended the loop early with an
    // error.
    return rc == SQLITE_DONE;
}

// The bare words of a statement, upper-cased: what lies inside quotes, brackets and comments is
// left out, so a column named "Check" is no CHECK.
QStringList bareWords(const QString& sql) {
    // A single pass in which each branch moves i beyond what it has recognised. For example,
    // CREATE TABLE "Check" (a TEXT NOT NULL) gives CREATE, TABLE, A, TEXT, NOT, NULL.
    QStringList words;
    const int n = int(sql.size());
    const auto wordChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
    };
    for (int i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n) {
                if (sql.at(i) == close) {
                    // A doubled quote stands for itself inside the quotes.
                    if (close != QLatin1Char(']') && i + 1 < n && sql.at(i + 1) == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps over the closing sign. With an unclosed quote i is already n, and the outer
            // loop ends.
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            // A block comment without an end takes in the rest of the text.
            i = end < 0 ? n : end + 2;
        } else if (wordChar(c)) {
            const int start = i;
            while (i < n && wordChar(sql.at(i))) ++i;
            words << sql.mid(start, i - start).toUpper();
        } else {
            ++i;
        }
    }
    return words;
}

// The words of a table's definition that give it behaviour beyond holding rows, or that change
// how its rows compare and what a new row holds.
QSet<QString> constraintWords(const QString& sql) {
    // Only which of these words occur is kept, not their number, order or column. Two definitions
    // with different columns therefore give the same set as long as they use the same kinds of
    // constraint.
    static const QSet<QString> kinds = {
        QStringLiteral("CHECK"),     QStringLiteral("REFERENCES"), QStringLiteral("FOREIGN"),
        QStringLiteral("GENERATED"), QStringLiteral("AS"),         QStringLiteral("DEFAULT"),
        QStringLiteral("COLLATE"),   QStringLiteral("UNIQUE"),     QStringLiteral("PRIMARY"),
        QStringLiteral("KEY"),       QStringLiteral("CONFLICT"),   QStringLiteral("AUTOINCREMENT"),
        QStringLiteral("NOT"),       QStringLiteral("NULL"),       QStringLiteral("CONSTRAINT"),
        QStringLiteral("WITHOUT"),   QStringLiteral("ROWID"),      QStringLiteral("STRICT"),
        QStringLiteral("ON"),        QStringLiteral("VIRTUAL"),    QStringLiteral("USING"),
        QStringLiteral("SELECT"),
    };
    QSet<QString> found;
    for (const QString& word : bareWords(sql))
        if (kinds.contains(word)) found.insert(word);
    return found;
}

bool isPlainCreateTable(const QString& sql) {
    const QStringList words = bareWords(sql);
    // The second word tells the kinds apart: CREATE VIRTUAL TABLE has VIRTUAL there. A null
    // statement yields no words and so is no plain table either.
    return words.size() >= 2 && words[0] == QLatin1String("CREATE") && words[1] == QLatin1String("TABLE");
}

// How an index orders its rows: each key column's name, direction and collation.
struct IndexShape {
    QString table;
    // One text per key column in index order, so the same columns in another order make a
    // different shape.
    QStringList keys;
    bool unique = false;
    bool partial = false;
    bool operator==(const IndexShape& other) const {
        return table == other.table && keys == other.keys && unique == other.unique &&
               partial == other.partial;
    }
};

// Gives no shape when a query fails, when the table does not list exactly one index of that name,
// or when a key is not an ordinary column. The caller that checks a file reports such an index as
// foreign.
std::optional<IndexShape> indexShape(sqlite3* db, const QString& name, const QString& table) {
    IndexShape shape;
    shape.table = table.toLower();
    QList<Row> listed;
    if (!readRows(db, "SELECT \"unique\", partial FROM pragma_index_list(?) WHERE name = ? COLLATE NOCASE",
                  {table, name}, &listed) ||
        listed.size() != 1)
        return std::nullopt;
    shape.unique = listed[0][0] == QLatin1String("1");
    shape.partial = listed[0][1] == QLatin1String("1");
    QList<Row> keys;
    if (!readRows(db,
                  "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno",
                  {name}, &keys))
        return std::nullopt;
    for (const Row& key : keys) {
        // An expression in place of a column (cid -2) is none of the program's.
        if (key[0].toInt() < 0 || key[1].isNull()) return std::nullopt;
        // An ascending key on a column Name with the default collation becomes "name|0|binary"; a
        // descending one has 1 in the middle. Lower case makes the spelling of names and
        // collations irrelevant.
        shape.keys << key[1].toLower() + QLatin1Char('|') + key[2] + QLatin1Char('|') + key[3].toLower();
    }
    return shape;
}

struct OwnSchema {
    // The keys of all three maps are lower-cased names, so look-ups must lower-case the name as
    // well.
    QHash<QString, QSet<QString>> tables;  // name -> the constraint words of its definition
    QHash<QString, IndexShape> indexes;
    QHash<QString, QPair<QString, QString>> triggers;  // name -> (table, statement)
};

const QList<Row> masterRows(sqlite3* db, bool* ok) {
    QList<Row> rows;
    *ok = readRows(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid", {}, &rows);
    return rows;
}

// Runs the statements in an empty database in memory and collects what SQLite then lists. A
// failure ends the program through qFatal, because without a complete schema of its own there
// would be nothing to measure a file against.
OwnSchema makeOwnSchema(const QList<QByteArray>& statements) {
    OwnSchema own;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK)
        qFatal("no database in memory for the program's own schema");
    for (const QByteArray& text : statements)
        if (sqlite3_exec(db, text.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("the program's own schema does not run: %s", sqlite3_errmsg(db));
    bool ok = false;
    for (const Row& row : masterRows(db, &ok)) {
        const QString name = row[1].toLower();
        if (row[0] == QLatin1String("table")) own.tables.insert(name, constraintWords(row[3]));
        // Indexes that SQLite makes for a key have a null statement and are left out; the check of
        // a file handles those separately.
        if (row[0] == QLatin1String("index") && !row[3].isNull())
            if (const auto shape = indexShape(db, row[1], row[2])) own.indexes.insert(name, *shape);
        if (row[0] == QLatin1String("trigger")) own.triggers.insert(name, {row[2].toLower(), row[3]});
    }
    if (!ok) qFatal("the program's own schema cannot be read: %s", sqlite3_errmsg(db));
    sqlite3_close(db);
    return own;
}

const OwnSchema& ownSchema(DatabaseFile file) {
    // Both schemas are built at the first call, whichever file is asked for, and are kept for the
    // rest of the run.
    static const OwnSchema subjects =
        makeOwnSchema({kSubjectSchema, kHistorySchema, kDoubleEntrySchema, CodeRunSchema().toUtf8()});
    static const OwnSchema settings =
        makeOwnSchema({kSettingsSchema, kNormSchema, kAccountSchemaSql, kPreferenceSchema});
    return file == DatabaseFile::Subjects ? subjects : settings;
}

// A name from the file as a message shows it: no control or direction signs of its own, not too
// long, and set apart so that a Latin name reads whole inside the Persian sentence.
QString shownName(const QString& name) {
    QString clean;
    // The filter must come before the isolating signs are added, as those are format characters
    // themselves and would be removed. The length is cut after filtering, so dropped characters do
    // not count towards the 40.
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) clean += c;
    if (clean.size() > 40) clean = clean.left(40) + QChar(0x2026);
    return QStringLiteral("«") + QChar(0x2068) + clean + QChar(0x2069) + QStringLiteral("»");
}

// SQLite's own tables, which hold figures for its planner and the last AUTOINCREMENT numbers.
bool isSqliteTable(const QString& name) {
    // The names are listed in full instead of matched by prefix, so a table with another "sqlite_"
    // name is checked like the rest.
    static const QSet<QString> names = {QStringLiteral("sqlite_sequence"), QStringLiteral("sqlite_stat1"),
                                        QStringLiteral("sqlite_stat2"), QStringLiteral("sqlite_stat3"),
                                        QStringLiteral("sqlite_stat4")};
    return names.contains(name.toLower());
}

}  // namespace

QString ForeignSchema::described() const {
    constexpr int kShown = 5;
    QString text = found.mid(0, kShown).join(QStringLiteral("، "));
    // With seven findings the first five are named and the number in the closing words is 2.
    if (found.size() > kShown) text += QStringLiteral(" و %1 مورد دیگر").arg(found.size() - kShown);
    return text;
}

ForeignSchema FindForeignSchema(sqlite3* db, DatabaseFile file, SchemaStrictness strictness) {
    const OwnSchema& own = ownSchema(file);
    const bool exact = strictness == SchemaStrictness::Exact;
    ForeignSchema result;
    bool ok = false;
    const QList<Row> rows = masterRows(db, &ok);
    if (!ok) {
        result.error = QString::fromUtf8(sqlite3_errmsg(db));
        return result;
    }
    for (const Row& row : rows) {
        const QString& type = row[0];
        const QString& name = row[1];
        const QString& table = row[2];
        const QString& sql = row[3];
        const QString key = name.toLower();
        if (type == QLatin1String("table")) {
            if (isSqliteTable(name)) continue;
            // The order of the tests matters: a table that is not plain is reported under either
            // strictness, even if it bears one of the program's names.
            const auto mine = own.tables.constFind(key);
            if (!isPlainCreateTable(sql))
                result.found << QStringLiteral("جدول مجازی %1").arg(shownName(name));
            else if (mine != own.tables.constEnd() && !mine->contains(constraintWords(sql)))
                result.found
                    << QStringLiteral(
                           "جدول %1 با تعریفی که این برنامه نمی‌سازد")
                           .arg(shownName(name));
            else if (mine == own.tables.constEnd() && exact)
                result.found << QStringLiteral("جدول %1").arg(shownName(name));
        } else if (type == QLatin1String("index")) {
            // Index differences count only under Exact, even for indexes on the program's own
            // tables.
            if (!exact) continue;
            // An index SQLite makes itself for a table's key (no statement of its own).
            if (sql.isNull() && (own.tables.contains(table.toLower()) || isSqliteTable(table))) continue;
            const auto mine = own.indexes.constFind(key);
            const auto shape = sql.isNull() ? std::nullopt : indexShape(db, name, table);
            // An index must match by name and by shape; its statement is not compared, so
            // differences in spacing or quoting do not matter.
            if (mine == own.indexes.constEnd() || !shape || !(*shape == *mine))
                result.found
                    << QStringLiteral("ایندکس %1 روی جدول %2").arg(shownName(name), shownName(table));
        } else if (type == QLatin1String("trigger")) {
            const auto mine = own.triggers.constFind(key);
            // Unlike an index, a trigger is held to its statement character by character, under
            // either strictness. Only the case of its name and table is ignored.
            if (mine == own.triggers.constEnd() || mine->first != table.toLower() || mine->second != sql)
                result.found << QStringLiteral("تریگر %1 روی جدول %2").arg(shownName(name), shownName(table));
        } else if (type == QLatin1String("view")) {
            // The program's schema keeps no list of views, so each one is reported.
            result.found << QStringLiteral("نمای %1").arg(shownName(name));
        } else {
            result.found << QStringLiteral("%1 %2").arg(shownName(type), shownName(name));
        }
    }
    return result;
}

ForeignSchema FindForeignSchema(const QString& path, DatabaseFile file, SchemaStrictness strictness) {
    ForeignSchema result;
    // Encoding the path turns signs such as "?" or "#" in a file name into escapes, so the only
    // query part SQLite sees is the one appended here.
    const QByteArray uri =
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, which carries the
        // message and must still be closed. It is null only when no memory was left for it, and
        // closing null does nothing.
        result.error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open");
        sqlite3_close(db);
        return result;
    }
    // Nothing of the file's schema may run while it is looked at.
    if (!secureEmbedded(db)) {
        result.error = QStringLiteral("cannot turn on the safety settings");
        sqlite3_close(db);
        return result;
    }
    result = FindForeignSchema(db, file, strictness);
    sqlite3_close(db);
    return result;
}

}  // namespace store
