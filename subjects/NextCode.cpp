/*
 * Finds the next code on text alone: NextCodeAfter gathers the leading digits, then
 * IncrementDigits adds one, carrying from the right.
 */
#include "subjects/NextCode.h"

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

}  // namespace

QString IncrementDigits(QString digits) {
    for (int i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    // Reached only when no digit stopped the carry: "99" has become "00" and gives "100".
    return QLatin1Char('1') + digits;
}

QString NextCodeAfter(const QString& code) {
    QString digits;
    for (const QChar c : code) {
        // A blank does not end the number: "1 2-5" is read as 12 and gives "13".
        if (isBlank(c)) continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        if (digits.isEmpty() && c == QLatin1Char('0')) continue;
        digits += c;
    }
    return IncrementDigits(digits.isEmpty() ? QStringLiteral("0") : digits);
}
