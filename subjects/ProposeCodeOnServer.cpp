#include "subjects/ProposeCodeOnServer.h"

#include "store/Database.h"
#include "subjects/ProposeCode.h"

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

}  // namespace

QString ProposeCodeOnServer(const QString& address) {
    store::Database db;
    // One snapshot: the last row and the codes come from the same state of the table.
    if (!db.open(address) || !db.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"))) return {};
    QString proposal;
    store::Statement last = db.prepare(QStringLiteral("SELECT Code FROM IDE ORDER BY rowid DESC LIMIT 1"));
    if (last.next()) {
        QString candidate = NextCodeAfter(last.value(0).toString());
        if (candidate.size() <= 17) {
            // From a start of up to 17 digits every answer lies below 10^18: the codes of up to 18
            // digits are read once, and among n taken numbers at or above the start one of
            // start … start + n is free. The codes are sorted out here: a pattern match on the
            // server costs three times the whole read.
            const std::uint64_t first = candidate.toULongLong();
            std::vector<std::uint64_t> offsets;
            store::Statement codes = db.prepare(QStringLiteral("SELECT Code FROM IDE"));
            std::uint64_t value = 0;
            while (codes.next())
                if (canonical(codes.value(0).toString(), value) && value >= first) offsets.push_back(value - first);
            if (!codes.failed()) {
                std::vector<char> used(offsets.size() + 1, 0);
                for (const std::uint64_t offset : offsets)
                    if (offset < used.size()) used[offset] = 1;
                std::size_t free = 0;
                while (used[free]) ++free;
                proposal = QString::number(first + free);
            }
        } else {
            // Longer numbers are looked up one after the other, as text.
            store::Statement taken = db.prepare(QStringLiteral("SELECT 1 FROM IDE WHERE Code = ? LIMIT 1"));
            for (;;) {
                taken.reset();
                taken.bind(1, candidate);
                if (!taken.next()) break;
                candidate = NextCodeAfter(candidate);
            }
            if (!taken.failed()) proposal = candidate;
        }
    }
    db.exec(QStringLiteral("COMMIT"));
    return proposal;
}
