#include "subjects/ProposeCode.h"

#include "store/CodeRuns.h"
#include "store/Database.h"
#include "subjects/NextCode.h"
#include "subjects/ProposeCodeOnServer.h"

#include <QFile>

#include <sqlite3.h>

#include <cstdint>
#include <vector>

namespace {

// The number a code stands for when it is written the way proposals are written (digits 0-9
// only, no leading zero, at most 18 digits); otherwise false.
bool canonicalNumber(const unsigned char* text, int length, std::uint64_t& value) {
    if (length < 1 || length > 18 || text[0] == '0') return false;
    std::uint64_t v = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + std::uint64_t(text[i] - '0');
    }
    value = v;
    return true;
}

// Candidates of up to 17 digits: every answer lies below start + (number of subjects) + 1 < 10^18,
// so codes of 18 digits or fewer decide it.
constexpr int kFastDigits = 17;

// Codes are read by SQLite in one statement that hands each one to this aggregate: one call per
// code instead of a step and two column reads through the connection.
struct TakenNumbers {
    std::uint64_t first = 0;
    std::vector<std::uint64_t> offsets;  // value - first of every canonical code at or above first
};

void collectTaken(sqlite3_context* context, int, sqlite3_value** arguments) {
    auto* taken = static_cast<TakenNumbers*>(sqlite3_user_data(context));
    const unsigned char* text = sqlite3_value_text(arguments[0]);
    const int length = sqlite3_value_bytes(arguments[0]);
    std::uint64_t value = 0;
    if (text && canonicalNumber(text, length, value) && value >= taken->first)
        taken->offsets.push_back(value - taken->first);
}

void finishTaken(sqlite3_context* context) { sqlite3_result_null(context); }

QString firstFreeByScan(sqlite3* db, const QString& start) {
    TakenNumbers taken;
    taken.first = start.toULongLong();
    if (sqlite3_create_function_v2(db, "zorv_taken", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &taken, nullptr,
                                   collectTaken, finishTaken, nullptr) != SQLITE_OK)
        return {};
    // Every code that can take a candidate starts with a digit 1-9: one range of the code index.
    static const char sql[] = "SELECT zorv_taken(Code) FROM IDE WHERE Code >= '1' AND Code < ':'";
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, int(sizeof sql - 1), &statement, nullptr) == SQLITE_OK &&
              sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    if (!ok) return {};
    // Among n taken numbers at or above the start, one of start … start + n is free.
    std::vector<char> used(taken.offsets.size() + 1, 0);
    for (const std::uint64_t offset : taken.offsets)
        if (offset < used.size()) used[offset] = 1;
    std::size_t free = 0;
    while (used[free]) ++free;
    return QString::number(taken.first + free);
}

QString firstFreeByLookups(sqlite3* db, QString candidate) {
    static const char sql[] = "SELECT 1 FROM IDE WHERE Code = ? LIMIT 1";
    sqlite3_stmt* lookup = nullptr;
    if (sqlite3_prepare_v2(db, sql, int(sizeof sql - 1), &lookup, nullptr) != SQLITE_OK) return {};
    for (;;) {
        const QByteArray text = candidate.toUtf8();
        sqlite3_reset(lookup);
        sqlite3_bind_text(lookup, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(lookup);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            candidate.clear();
            break;
        }
        candidate = IncrementDigits(candidate);
    }
    sqlite3_finalize(lookup);
    return candidate;
}

// Numbers of up to 18 digits are kept as runs of taken numbers beside the codes.
constexpr int kRunDigits = 18;

bool codeExists(sqlite3* db, const QString& code) {
    static const char sql[] = "SELECT 1 FROM IDE WHERE Code = ? LIMIT 1";
    sqlite3_stmt* lookup = nullptr;
    if (sqlite3_prepare_v2(db, sql, int(sizeof sql - 1), &lookup, nullptr) != SQLITE_OK) return false;
    const QByteArray text = code.toUtf8();
    sqlite3_bind_text(lookup, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(lookup) == SQLITE_ROW;
    sqlite3_finalize(lookup);
    return found;
}

// The first free number at or above start from the run that holds start, if one does: one
// look-up at any size. Empty when the runs disagree with the codes, so the scan decides.
QString firstFreeByRuns(sqlite3* db, const QString& start) {
    const auto first = qint64(start.toULongLong());
    static const char sql[] = "SELECT hi FROM CodeRun WHERE lo <= ? ORDER BY lo DESC LIMIT 1";
    sqlite3_stmt* run = nullptr;
    if (sqlite3_prepare_v2(db, sql, int(sizeof sql - 1), &run, nullptr) != SQLITE_OK) return {};
    sqlite3_bind_int64(run, 1, first);
    const int rc = sqlite3_step(run);
    const qint64 hi = rc == SQLITE_ROW ? sqlite3_column_int64(run, 0) : 0;
    sqlite3_finalize(run);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return {};
    const qint64 free = hi >= first ? hi + 1 : first;
    const QString proposal = QString::number(free);
    // Above 18 digits no run is kept: step on from there one look-up at a time.
    if (proposal.size() > kRunDigits) return firstFreeByLookups(db, proposal);
    if (codeExists(db, proposal) || (free > first && !codeExists(db, QString::number(free - 1)))) return {};
    return proposal;
}

// A read-only connection of its own, used by one thread: it never makes a file and takes no locks
// of the library's own around each call.
struct ReadConnection {
    sqlite3* db = nullptr;
    explicit ReadConnection(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
            !store::secureEmbedded(db)) {
            sqlite3_close(db);
            db = nullptr;
            return;
        }
        sqlite3_busy_timeout(db, 2000);
    }
    ~ReadConnection() { sqlite3_close(db); }
    ReadConnection(const ReadConnection&) = delete;
    ReadConnection& operator=(const ReadConnection&) = delete;
    bool exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

}  // namespace

QString ProposeCode(const QString& subjectDatabase) {
    if (store::Database::isServerAddress(subjectDatabase)) return ProposeCodeOnServer(subjectDatabase);
    const ReadConnection connection(subjectDatabase);
    sqlite3* db = connection.db;
    if (!db) return {};
    // A database from before the runs of taken numbers gets them once; one that cannot be
    // written is scanned instead.
    if (!store::HasCodeRuns(db)) store::AddCodeRuns(subjectDatabase);
    // One read transaction: the last row and the codes come from the same state of the file.
    if (!connection.exec("BEGIN")) return {};
    QString proposal;
    sqlite3_stmt* last = nullptr;
    static const char sql[] = "SELECT Code FROM IDE ORDER BY rowid DESC LIMIT 1";
    if (sqlite3_prepare_v2(db, sql, int(sizeof sql - 1), &last, nullptr) == SQLITE_OK &&
        sqlite3_step(last) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(last, 0));
        const QString start = NextCodeAfter(QString::fromUtf8(text, sqlite3_column_bytes(last, 0)));
        sqlite3_finalize(last);
        last = nullptr;
        if (start.size() <= kRunDigits && store::HasCodeRuns(db)) proposal = firstFreeByRuns(db, start);
        if (proposal.isEmpty())
            proposal = start.size() <= kFastDigits ? firstFreeByScan(db, start) : firstFreeByLookups(db, start);
    }
    sqlite3_finalize(last);
    connection.exec("COMMIT");
    return proposal;
}

QString ProposeCode(store::Database& db, bool* failed) {
    if (failed) *failed = false;
    if (db.isServer()) return ProposeCodeOnServer(db, failed);
    // A server the seat could not reach at all.
    if (!db.isOpen() && store::Database::isServerAddress(db.path())) {
        if (failed) *failed = true;
        return {};
    }
    return ProposeCode(db.path());
}
