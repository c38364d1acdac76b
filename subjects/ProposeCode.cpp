#include "subjects/ProposeCode.h"

#include "store/Database.h"

#include <sqlite3.h>

#include <cstdint>
#include <vector>

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Adds one to a decimal text of digits without leading zeros.
QString increment(QString digits) {
    for (int i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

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

QString firstFreeByScan(store::Database& db, const QString& start) {
    const std::uint64_t first = start.toULongLong();
    // Every code that can take a candidate starts with a digit 1-9: one range of the code index,
    // read with SQLite's own calls because each row costs only a few comparisons.
    static const char sql[] = "SELECT Code FROM IDE WHERE Code >= '1' AND Code < ':'";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql, int(sizeof sql - 1), &statement, nullptr) != SQLITE_OK) return {};
    std::vector<std::uint64_t> taken;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        const int length = sqlite3_column_bytes(statement, 0);
        std::uint64_t value = 0;
        if (text && canonicalNumber(text, length, value) && value >= first) taken.push_back(value - first);
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) return {};
    // Among n taken numbers at or above the start, one of start … start + n is free.
    std::vector<char> used(taken.size() + 1, 0);
    for (const std::uint64_t offset : taken)
        if (offset < used.size()) used[offset] = 1;
    std::size_t free = 0;
    while (used[free]) ++free;
    return QString::number(first + free);
}

QString firstFreeByLookups(store::Database& db, QString candidate) {
    store::Statement lookup = db.prepare(QStringLiteral("SELECT 1 FROM IDE WHERE Code = ? LIMIT 1"));
    if (!lookup.isValid()) return {};
    for (;;) {
        lookup.reset();
        lookup.bind(1, candidate);
        const bool found = lookup.next();
        if (lookup.failed()) return {};
        if (!found) return candidate;
        candidate = increment(candidate);
    }
}

}  // namespace

QString NextCodeAfter(const QString& code) {
    QString digits;
    for (const QChar c : code) {
        if (isBlank(c)) continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        if (digits.isEmpty() && c == QLatin1Char('0')) continue;
        digits += c;
    }
    return increment(digits.isEmpty() ? QStringLiteral("0") : digits);
}

QString ProposeCode(const QString& subjectDatabase) {
    store::Database db;
    if (!db.open(subjectDatabase)) return {};
    // One read transaction: the last row and the codes come from the same state of the file.
    if (!db.exec(QStringLiteral("BEGIN"))) return {};
    QString proposal;
    {
        store::Statement last = db.prepare(QStringLiteral("SELECT Code FROM IDE ORDER BY rowid DESC LIMIT 1"));
        if (last.next()) {
            const QString start = NextCodeAfter(last.value(0).toString());
            last = store::Statement();
            proposal = start.size() <= kFastDigits ? firstFreeByScan(db, start) : firstFreeByLookups(db, start);
        }
    }
    db.exec(QStringLiteral("COMMIT"));
    return proposal;
}
