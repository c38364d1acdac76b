/*
 * Converts between Gregorian days and Persian dates by counting days from 1 Farvardin 1332.
 * PersianDateFromDays and GregorianFromPersian walk the years in opposite directions with the same
 * leap-year rule, so a change to that rule moves dates in both. ToPersianDate adds the text
 * formats, and ParsePersianDate reads format 0 back. Input outside the calendar gives an invalid
 * date or an empty text.
 */
#include "subjects/PersianCalendar.h"

#include <QRegularExpression>

#include <array>
#include <limits>

namespace {

constexpr int kBaseYear = 1332;

const std::array<QString, 12>& MonthNames() {
    static const std::array<QString, 12> names = {
        QStringLiteral("فروردين"), QStringLiteral("ارديبهشت"), QStringLiteral("خرداد"),
        QStringLiteral("تير"),     QStringLiteral("مرداد"),    QStringLiteral("شهريور"),
        QStringLiteral("مهر"),     QStringLiteral("آبان"),     QStringLiteral("آذر"),
        QStringLiteral("دي"),      QStringLiteral("بهمن"),     QStringLiteral("اسفند"),
    };
    return names;
}

// Index 0 is Sunday, 6 is Saturday.
const std::array<QString, 7>& WeekdayNames() {
    static const std::array<QString, 7> names = {
        QStringLiteral("يکشنبه"),   QStringLiteral("دوشنبه"),  QStringLiteral("سه شنبه"),
        QStringLiteral("چهارشنبه"), QStringLiteral("پنجشنبه"), QStringLiteral("جمعه"),
        QStringLiteral("شنبه"),
    };
    return names;
}

QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

QDate PersianCalendarEpoch() { return QDate(1953, 3, 21); }

bool IsPersianLeapYear(int yearsSinceBase) {
    // For 1436, d is 127 and 31 - 3 = 28; for 1437, d is 128 and 0 - 4 = -4. Both divide by 4,
    // which makes these neighbours leap years.
    const int d = kBaseYear + yearsSinceBase - 1309;
    // C++ division truncates toward zero and % keeps the dividend's sign, which is what the rule
    // needs: for 1374, (1 - 2) % 4 is -1, not 3, so 1374 is a common year.
    return ((d % 32) - (d / 32)) % 4 == 0;
}

PersianDate PersianDateFromDays(int n) {
    PersianDate result;
    if (n < 0) return result;
    int y = 0;
    for (;;) {
        const int length = IsPersianLeapYear(y) ? 366 : 365;
        // n must end below the length of its year. Day 365 uses up the 365 days of 1332 and
        // becomes day 0 of 1333.
        if (n - length < 0) break;
        ++y;
        n -= length;
    }
    result.valid = true;
    result.year = kBaseYear + y;
    // The first six months take 186 days, 0 to 185: day 185 gives 185 / 31 + 1 = 6 and 185 % 31 +
    // 1 = 31, so 31 Shahrivar.
    if (n <= 185) {
        result.month = n / 31 + 1;
        result.day = n % 31 + 1;
    } else {
        // Day 365 of a leap year becomes 179, which gives month 12, day 30.
        n -= 186;
        result.month = n / 30 + 7;
        result.day = n % 30 + 1;
    }
    return result;
}

namespace {

// Days in a month of the calendar; 0 for a month or year it does not have. Farvardin to
// Shahrivar have 31 days, Mehr to Bahman 30, Esfand 29 or, in a leap year, 30.
int MonthLength(int year, int month) {
    if (year < kBaseYear || month < 1 || month > 12) return 0;
    return month <= 6 ? 31 : month <= 11 ? 30 : IsPersianLeapYear(year - kBaseYear) ? 30 : 29;
}

}  // namespace

QDate GregorianFromPersian(int year, int month, int day) {
    // MonthLength is 0 for an unknown month or a year before 1332, so every day fails here.
    if (day < 1 || day > MonthLength(year, month)) return QDate();
    qint64 n = 0;
    for (int y = 0; y < year - kBaseYear; ++y) n += IsPersianLeapYear(y) ? 366 : 365;
    // Month 7 gives 186 by either formula; month 12 gives 186 + 5 * 30 = 336.
    n += month <= 7 ? (month - 1) * 31 : 186 + (month - 7) * 30;
    return PersianCalendarEpoch().addDays(n + day - 1);
}

QString ToPersianDate(const QDate& date, int format) {
    if (!date.isValid() || format < 0 || format > 4) return QString();
    const qint64 days = PersianCalendarEpoch().daysTo(date);
    // daysTo returns 64 bits, so the range is checked before the cast to int.
    if (days < 0 || days > std::numeric_limits<int>::max()) return QString();
    const PersianDate p = PersianDateFromDays(static_cast<int>(days));
    if (!p.valid) return QString();

    const QString year = QString::number(p.year);
    const QString month = QString::number(p.month);
    const QString day = QString::number(p.day);
    const QString& monthName = MonthNames()[p.month - 1];
    // QDate counts Monday as 1 and Sunday as 7; the name table starts on Sunday.
    const QString& weekdayName = WeekdayNames()[date.dayOfWeek() % 7];
    const QChar blank(u' ');

    switch (format) {
        case 0:
            return year + u'/' + TwoDigits(p.month) + u'/' + TwoDigits(p.day);
        case 1:
            return day + blank + monthName + blank + year;
        case 2:
            return weekdayName + blank + year + u'/' + month + u'/' + day;
        case 3:
            return weekdayName + blank + day + blank + monthName + blank + year;
        default:
            return year + u'.' + month + u'.' + day;
    }
}

QString ToPersianDate(const QDateTime& dateTime, int format) { return ToPersianDate(dateTime.date(), format); }

PersianDate ParsePersianDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{4})/([0-9]{1,2})/([0-9]{1,2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return {};
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    // The pattern admits at most four digits per number, so toInt cannot overflow; only the
    // calendar itself is left to check.
    if (day < 1 || day > MonthLength(year, month)) return {};
    return {true, year, month, day};
}
