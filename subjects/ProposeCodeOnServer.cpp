#include "subjects/ProposeCodeOnServer.h"

#include "store/Database.h"
#include "subjects/ProposeCode.h"

QString ProposeCodeOnServer(const QString& address) {
    store::Database db;
    // One snapshot: the last row and the codes come from the same state of the table.
    if (!db.open(address) || !db.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))) return {};
    QString proposal;
    store::Statement last = db.prepare(QStringLiteral("SELECT Code FROM IDE ORDER BY rowid DESC LIMIT 1"));
    if (last.next()) {
        const QString start = NextCodeAfter(last.value(0).toString());
        // Only codes written the way proposals are written (digits, no leading zero) take a number.
        store::Statement free = db.prepare(QStringLiteral(
            "WITH taken AS (SELECT n FROM (SELECT CASE WHEN Code ~ '^[1-9][0-9]*$' THEN Code::numeric END AS n "
            "FROM IDE) codes WHERE n >= ?::numeric) "
            "SELECT min(c)::text FROM (SELECT ?::numeric AS c UNION ALL SELECT n + 1 FROM taken) candidates "
            "WHERE NOT EXISTS (SELECT 1 FROM taken t WHERE t.n = candidates.c)"));
        free.bind(1, start);
        free.bind(2, start);
        if (free.next()) proposal = free.value(0).toString();
    }
    db.exec(QStringLiteral("COMMIT"));
    return proposal;
}
