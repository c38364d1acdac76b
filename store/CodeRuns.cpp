#include "store/CodeRuns.h"

#include "store/Database.h"

#include <QStringList>

#include <sqlite3.h>

namespace store {
namespace {

const QStringList kTriggers = {QStringLiteral("CodeRun_insert"), QStringLiteral("CodeRun_delete"),
                               QStringLiteral("CodeRun_update_old"), QStringLiteral("CodeRun_update_new")};

// A code that a proposed number can equal, as a condition on the text expression code.
QString numbered(const QString& code) {
    return QStringLiteral("(typeof(%1) = 'text' AND length(%1) BETWEEN 1 AND 18 AND %1 GLOB '[1-9]*' "
                          "AND %1 NOT GLOB '*[^0-9]*')")
        .arg(code);
}

// Statements that mark the number v taken: a run of its own, joined with the runs just above and
// just below it. Each statement is a no-op where its case does not hold, and none can fail on a
// table that is out of step (a number already inside a run is left alone).
QString take(const QString& v) {
    return QStringLiteral(
               "INSERT INTO CodeRun (lo, hi) SELECT %1, %1 WHERE coalesce((SELECT hi FROM CodeRun WHERE lo <= %1 "
               "ORDER BY lo DESC LIMIT 1), 0) < %1;"
               "UPDATE CodeRun SET hi = (SELECT r.hi FROM CodeRun r WHERE r.lo = %1 + 1) "
               "WHERE lo = %1 AND EXISTS (SELECT 1 FROM CodeRun r WHERE r.lo = %1 + 1);"
               "DELETE FROM CodeRun WHERE lo = %1 + 1 AND EXISTS (SELECT 1 FROM CodeRun r WHERE r.lo = %1);"
               "UPDATE CodeRun SET hi = (SELECT r.hi FROM CodeRun r WHERE r.lo = %1) "
               "WHERE hi = %1 - 1 AND lo < %1 AND EXISTS (SELECT 1 FROM CodeRun r WHERE r.lo = %1);"
               "DELETE FROM CodeRun WHERE lo = %1 AND EXISTS (SELECT 1 FROM CodeRun r WHERE r.lo < %1 "
               "AND r.hi = (SELECT s.hi FROM CodeRun s WHERE s.lo = %1));")
        .arg(v);
}

// Statements that mark the number v free: the run that holds it is cut in two around it.
QString release(const QString& v) {
    const QString holder = QStringLiteral("(SELECT max(lo) FROM CodeRun WHERE lo <= %1)").arg(v);
    return QStringLiteral(
               "INSERT INTO CodeRun (lo, hi) SELECT %1 + 1, hi FROM CodeRun WHERE lo = %2 AND hi > %1 "
               "AND NOT EXISTS (SELECT 1 FROM CodeRun r WHERE r.lo = %1 + 1);"
               "UPDATE CodeRun SET hi = %1 - 1 WHERE lo = %2 AND hi >= %1;"
               "DELETE FROM CodeRun WHERE lo = %1 AND hi < lo;")
        .arg(v, holder);
}

}  // namespace

QString CodeRunSchema() {
    const QString newValue = QStringLiteral("CAST(NEW.Code AS INTEGER)");
    const QString oldValue = QStringLiteral("CAST(OLD.Code AS INTEGER)");
    // A number is taken while at least one row carries it.
    const QString firstOfNew =
        QStringLiteral("NOT EXISTS (SELECT 1 FROM IDE WHERE Code = NEW.Code AND rowid <> NEW.rowid)");
    const QString lastOfOld = QStringLiteral("NOT EXISTS (SELECT 1 FROM IDE WHERE Code = OLD.Code)");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS CodeRun (lo INTEGER PRIMARY KEY, hi INTEGER NOT NULL);"
                          "CREATE INDEX IF NOT EXISTS CodeRun_hi ON CodeRun (hi);"
                          "CREATE TRIGGER IF NOT EXISTS CodeRun_insert AFTER INSERT ON IDE WHEN %1 AND %2 BEGIN %3 END;"
                          "CREATE TRIGGER IF NOT EXISTS CodeRun_delete AFTER DELETE ON IDE WHEN %4 AND %5 BEGIN %6 END;"
                          "CREATE TRIGGER IF NOT EXISTS CodeRun_update_old AFTER UPDATE OF Code ON IDE "
                          "WHEN OLD.Code IS NOT NEW.Code AND %4 AND %5 BEGIN %6 END;"
                          "CREATE TRIGGER IF NOT EXISTS CodeRun_update_new AFTER UPDATE OF Code ON IDE "
                          "WHEN OLD.Code IS NOT NEW.Code AND %1 AND %2 BEGIN %3 END;")
        .arg(numbered(QStringLiteral("NEW.Code")), firstOfNew, take(newValue), numbered(QStringLiteral("OLD.Code")),
             lastOfOld, release(oldValue));
}

bool HasCodeRuns(sqlite3* db) {
    static const char sql[] =
        "SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = 'CodeRun') OR (type = 'trigger' AND "
        "tbl_name = 'IDE' AND name IN ('CodeRun_insert', 'CodeRun_delete', 'CodeRun_update_old', "
        "'CodeRun_update_new'))";
    sqlite3_stmt* statement = nullptr;
    bool has = false;
    if (sqlite3_prepare_v2(db, sql, int(sizeof sql - 1), &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        has = sqlite3_column_int(statement, 0) == 1 + int(kTriggers.size());
    sqlite3_finalize(statement);
    return has;
}

bool AddCodeRuns(const QString& subjectDatabase) {
    Database db;
    if (!db.open(subjectDatabase) || !db.exec(QStringLiteral("BEGIN IMMEDIATE"))) return false;
    if (HasCodeRuns(db.handle())) {
        db.exec(QStringLiteral("COMMIT"));
        return true;
    }
    // The runs of what IDE holds now: consecutive numbers share value - rank.
    const QString fill =
        QStringLiteral("DELETE FROM CodeRun;"
                       "INSERT INTO CodeRun (lo, hi) SELECT min(v), max(v) FROM "
                       "(SELECT v, v - row_number() OVER (ORDER BY v) AS run FROM "
                       "(SELECT DISTINCT CAST(Code AS INTEGER) AS v FROM IDE WHERE %1)) GROUP BY run;")
            .arg(numbered(QStringLiteral("Code")));
    for (const QString& trigger : kTriggers) db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger));
    if (db.exec(CodeRunSchema()) && db.exec(fill) && db.exec(QStringLiteral("COMMIT"))) return true;
    db.exec(QStringLiteral("ROLLBACK"));
    return false;
}

}  // namespace store
