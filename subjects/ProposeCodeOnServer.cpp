#include "subjects/ProposeCodeOnServer.h"

#include "store/Database.h"
#include "subjects/NextCode.h"

#include <QMutex>
#include <QSet>

#include <cstdint>
#include <vector>

namespace {

// The number of a code written the way proposals are written (digits, no leading zero, at most
// 18 digits); false for any other code.
bool canonical(const QString& code, std::uint64_t& value) {
    if (code.isEmpty() || code.size() > 18 || code[0] == QLatin1Char('0')) return false;
    std::uint64_t v = 0;
    for (const QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + std::uint64_t(c.unicode() - '0');
    }
    value = v;
    return true;
}

// Runs of taken numbers live in a schema of their own: they are the server's aid to the
// proposal, not one of the clinic's tables, so snapshots, exports and table checks never see them.
// The clinic's set-up makes the schema for the application role; a database without it gets one
// here where the role may make schemas.
// Only codes that a proposed number can equal count (digits 0-9, no leading zero, at most 18
// digits). The unique index on the code means one row per code, so a row's code is taken when
// it is written and free when it goes. Every change of the runs takes its own lock, one after
// the other, whichever seat or role writes IDE.
const char* const kRunsSchema = R"SQL(
SET LOCAL client_min_messages = warning;
DO $body$ BEGIN IF to_regnamespace('zorv_codes') IS NULL THEN CREATE SCHEMA zorv_codes; END IF; END $body$;
CREATE TABLE IF NOT EXISTS zorv_codes.run (lo bigint PRIMARY KEY, hi bigint NOT NULL);
CREATE OR REPLACE FUNCTION zorv_codes.take(v bigint) RETURNS void LANGUAGE plpgsql AS $body$
DECLARE below_lo bigint; below_hi bigint; above_hi bigint;
BEGIN
    SELECT r.lo, r.hi INTO below_lo, below_hi FROM zorv_codes.run r WHERE r.lo <= v ORDER BY r.lo DESC LIMIT 1;
    IF below_hi >= v THEN RETURN; END IF;
    SELECT r.hi INTO above_hi FROM zorv_codes.run r WHERE r.lo = v + 1;
    IF above_hi IS NULL THEN above_hi := v; ELSE DELETE FROM zorv_codes.run WHERE lo = v + 1; END IF;
    IF below_hi = v - 1 THEN
        UPDATE zorv_codes.run SET hi = above_hi WHERE lo = below_lo;
    ELSE
        INSERT INTO zorv_codes.run (lo, hi) VALUES (v, above_hi);
    END IF;
END $body$;
CREATE OR REPLACE FUNCTION zorv_codes.release(v bigint) RETURNS void LANGUAGE plpgsql AS $body$
DECLARE run_lo bigint; run_hi bigint;
BEGIN
    SELECT r.lo, r.hi INTO run_lo, run_hi FROM zorv_codes.run r WHERE r.lo <= v ORDER BY r.lo DESC LIMIT 1;
    IF run_hi IS NULL OR run_hi < v THEN RETURN; END IF;
    IF run_hi > v THEN INSERT INTO zorv_codes.run (lo, hi) VALUES (v + 1, run_hi); END IF;
    IF run_lo = v THEN
        DELETE FROM zorv_codes.run WHERE lo = v;
    ELSE
        UPDATE zorv_codes.run SET hi = v - 1 WHERE lo = run_lo;
    END IF;
END $body$;
CREATE OR REPLACE FUNCTION zorv_codes.keep() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $body$
BEGIN
    PERFORM pg_advisory_xact_lock(7342014);
    IF TG_OP = 'TRUNCATE' THEN
        DELETE FROM zorv_codes.run;
        RETURN NULL;
    END IF;
    IF TG_OP = 'DELETE' THEN
        IF OLD.code ~ '^[1-9][0-9]{0,17}$' THEN PERFORM zorv_codes.release(OLD.code::bigint); END IF;
    ELSIF TG_OP = 'INSERT' THEN
        IF NEW.code ~ '^[1-9][0-9]{0,17}$' THEN PERFORM zorv_codes.take(NEW.code::bigint); END IF;
    ELSIF OLD.code IS DISTINCT FROM NEW.code THEN
        IF OLD.code ~ '^[1-9][0-9]{0,17}$' THEN PERFORM zorv_codes.release(OLD.code::bigint); END IF;
        IF NEW.code ~ '^[1-9][0-9]{0,17}$' THEN PERFORM zorv_codes.take(NEW.code::bigint); END IF;
    END IF;
    RETURN NULL;
END $body$;
DROP TRIGGER IF EXISTS zorv_code_runs ON ide;
DROP TRIGGER IF EXISTS zorv_code_runs_truncate ON ide;
CREATE TRIGGER zorv_code_runs AFTER INSERT OR DELETE OR UPDATE OF code ON ide
    FOR EACH ROW EXECUTE FUNCTION zorv_codes.keep();
CREATE TRIGGER zorv_code_runs_truncate AFTER TRUNCATE ON ide FOR EACH STATEMENT EXECUTE FUNCTION zorv_codes.keep();
DELETE FROM zorv_codes.run;
INSERT INTO zorv_codes.run (lo, hi) SELECT min(v), max(v) FROM
    (SELECT v, v - row_number() OVER (ORDER BY v) AS g FROM
        (SELECT DISTINCT code::bigint AS v FROM ide WHERE code ~ '^[1-9][0-9]{0,17}$') taken) numbered
    GROUP BY g;
)SQL";

// The proposal in one statement: the last-added code, the number after it (for a code that
// starts with at most 17 digits), the first free number from the run that holds that number,
// and the two checks that the runs agree with the codes (the number is free, the one below it,
// when it is not the start, is taken); last, whether the triggers that keep the runs are there.
const char* const kProposal = R"SQL(
WITH last AS (SELECT code FROM ide ORDER BY rowid DESC LIMIT 1),
digits AS (SELECT code, ltrim(regexp_replace(substring(code from '^[ \t\r\n0-9]*'), '[ \t\r\n]', '', 'g'), '0') AS d
           FROM last),
start AS (SELECT code, CASE WHEN length(coalesce(d, '')) <= 17 THEN coalesce(nullif(d, ''), '0')::bigint + 1 END AS n
          FROM digits),
found AS (SELECT code, n, greatest(n, (SELECT r.hi + 1 FROM zorv_codes.run r WHERE r.lo <= n ORDER BY r.lo DESC LIMIT 1))
                 AS free FROM start)
SELECT code, n, free,
       EXISTS (SELECT 1 FROM ide WHERE code = free::text),
       free = n OR EXISTS (SELECT 1 FROM ide WHERE code = (free - 1)::text),
       (SELECT count(*) FROM pg_trigger WHERE tgrelid = 'ide'::regclass
            AND tgname IN ('zorv_code_runs', 'zorv_code_runs_truncate')) = 2
FROM found
)SQL";

// Servers on which the runs could not be added: they are not tried again by this program.
QSet<QString>& withoutRuns() {
    static QSet<QString> servers;
    return servers;
}
QMutex& withoutRunsLock() {
    static QMutex lock;
    return lock;
}

bool lostConnection(store::Database& db) {
    // A check that cannot run either tells a read that failed from a missing aid.
    store::Statement alive = db.prepare(QStringLiteral("SELECT 1"));
    return !alive.next();
}

bool hasRuns(store::Database& db) {
    store::Statement check = db.prepare(
        QStringLiteral("SELECT to_regclass('zorv_codes.run') IS NOT NULL AND (SELECT count(*) FROM pg_trigger WHERE "
                       "tgrelid = to_regclass('ide') AND tgname IN ('zorv_code_runs', 'zorv_code_runs_truncate')) = 2"));
    return check.next() && check.value(0).toLongLong() != 0;
}

// Only a database with one row per code can keep its runs from the rows written alone.
bool hasUniqueCodes(store::Database& db) {
    store::Statement unique = db.prepare(QStringLiteral(
        "SELECT 1 FROM pg_index x JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = x.indkey[0] "
        "WHERE x.indrelid = to_regclass('ide') AND x.indisunique AND x.indnatts = 1 AND x.indpred IS NULL "
        "AND a.attname = 'code' LIMIT 1"));
    return unique.next();
}

// Steps on, one look-up at a time, from candidate to the first number no subject has as its code:
// for numbers above what the runs keep, and for those too long to be read as numbers.
QString proposeByLookups(store::Database& db, QString candidate, bool& failed) {
    store::Statement taken = db.prepare(QStringLiteral("SELECT 1 FROM IDE WHERE Code = ? LIMIT 1"));
    for (;;) {
        taken.reset();
        taken.bind(1, candidate);
        if (!taken.next()) break;
        candidate = NextCodeAfter(candidate);
    }
    if (taken.failed() || !taken.isValid()) {
        failed = true;
        return {};
    }
    return candidate;
}

// The proposal from the codes themselves, in one snapshot: what a server without runs does.
QString proposeByReading(store::Database& db, bool& failed) {
    if (!db.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))) {
        failed = true;
        return {};
    }
    QString proposal;
    store::Statement last = db.prepare(QStringLiteral("SELECT Code FROM IDE ORDER BY rowid DESC LIMIT 1"));
    if (last.next()) {
        QString candidate = NextCodeAfter(last.value(0).toString());
        if (candidate.size() <= 17) {
            // From a start of up to 17 digits every answer lies below 10^18: the codes of up to 18
            // digits are read once, and among n taken numbers at or above the start one of
            // start … start + n is free.
            const std::uint64_t first = candidate.toULongLong();
            std::vector<std::uint64_t> offsets;
            store::Statement codes = db.prepare(QStringLiteral("SELECT Code FROM IDE"));
            std::uint64_t value = 0;
            while (codes.next())
                if (canonical(codes.value(0).toString(), value) && value >= first) offsets.push_back(value - first);
            if (codes.failed()) {
                failed = true;
            } else {
                std::vector<char> used(offsets.size() + 1, 0);
                for (const std::uint64_t offset : offsets)
                    if (offset < used.size()) used[offset] = 1;
                std::size_t free = 0;
                while (used[free]) ++free;
                proposal = QString::number(first + free);
            }
        } else {
            // Longer numbers are looked up one after the other, as text.
            proposal = proposeByLookups(db, candidate, failed);
        }
    } else if (last.failed() || !last.isValid()) {
        failed = true;
    }
    if (!db.exec(QStringLiteral("COMMIT"))) {
        db.exec(QStringLiteral("ROLLBACK"));
        failed = true;
    }
    return failed ? QString() : proposal;
}

enum class Outcome { Proposed, Empty, Failed, RunsMissing, Disagree };

Outcome proposeByRuns(store::Database& db, QString& proposal, bool& failed) {
    store::Statement query = db.prepare(QString::fromLatin1(kProposal));
    if (!query.next()) {
        if (!query.failed() && query.isValid()) return Outcome::Empty;
        // The runs' table may be missing; or the connection went.
        if (lostConnection(db)) {
            failed = true;
            return Outcome::Failed;
        }
        return Outcome::RunsMissing;
    }
    const QString start = NextCodeAfter(query.value(0).toString());
    const QVariant n = query.value(1);
    const QString free = query.value(2).toString();
    const bool freeTaken = query.value(3).toLongLong() != 0;
    const bool belowTaken = query.value(4).toLongLong() != 0;
    const bool kept = query.value(5).toLongLong() != 0;
    if (!kept) return Outcome::RunsMissing;
    // A start the statement could not write as a number of its own (a long one) is the client's.
    if (n.isNull() || QString::number(n.toLongLong()) != start) return Outcome::Disagree;
    if (freeTaken || !belowTaken) return Outcome::Disagree;
    proposal = free.size() > 18 ? proposeByLookups(db, free, failed) : free;
    return failed ? Outcome::Failed : Outcome::Proposed;
}

}  // namespace

bool AddServerCodeRuns(store::Database& db) {
    if (!hasUniqueCodes(db)) return false;
    if (!db.exec(QStringLiteral("BEGIN"))) return false;
    // No row is written while the runs are made, and one seat at a time makes them. The table
    // comes first: a write waits for the table before its trigger waits for the runs' lock.
    if (db.exec(QStringLiteral("LOCK TABLE ide IN ACCESS EXCLUSIVE MODE")) &&
        db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7342014)")) &&
        db.exec(QString::fromLatin1(kRunsSchema)) && db.exec(QStringLiteral("COMMIT")))
        return true;
    db.exec(QStringLiteral("ROLLBACK"));
    return false;
}

QString ProposeCodeOnServer(store::Database& db, bool* failed) {
    bool readFailed = false;
    QString proposal;
    Outcome outcome = proposeByRuns(db, proposal, readFailed);
    if (outcome == Outcome::RunsMissing) {
        bool tried = false;
        {
            QMutexLocker lock(&withoutRunsLock());
            tried = withoutRuns().contains(db.path());
        }
        if (!tried) {
            if (!hasRuns(db) && !AddServerCodeRuns(db)) {
                // A server that refused them is not asked again; one that could not be reached is.
                if (!lostConnection(db)) {
                    QMutexLocker lock(&withoutRunsLock());
                    withoutRuns().insert(db.path());
                }
            } else {
                outcome = proposeByRuns(db, proposal, readFailed);
            }
        }
    }
    if (outcome == Outcome::RunsMissing || outcome == Outcome::Disagree) proposal = proposeByReading(db, readFailed);
    if (failed) *failed = readFailed;
    return readFailed ? QString() : proposal;
}

QString ProposeCodeOnServer(const QString& address) {
    store::Database db;
    if (!db.open(address)) return {};
    return ProposeCodeOnServer(db, nullptr);
}
