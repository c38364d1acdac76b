#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Persian solar calendar by day count from 1 Farvardin 1332 (21 March 1953), with the program's own
// leap-year rule. Registration stores dates in format 0; the backup window shows format 4.

// A Persian calendar date; valid is false (and the rest zero) for a day before 1 Farvardin 1332.
struct PersianDate {
    bool valid = false;
    int year = 0;
    int month = 0;
    int day = 0;
};

// The Gregorian date of 1 Farvardin 1332, day 0 of the count.
QDate PersianCalendarEpoch();

// Whether the year 1332 + yearsSinceBase has an Esfand 30. The rule is applied exactly as the
// program has always applied it, so 1436 and 1437 are both leap years.
bool IsPersianLeapYear(int yearsSinceBase);

// The Persian date of the day that lies n days after 1 Farvardin 1332.
PersianDate PersianDateFromDays(int n);

// The Gregorian day of a Persian calendar date; an invalid QDate for a day that the calendar does
// not have (month 13, Esfand 30 of a common year) or that lies before 1 Farvardin 1332.
QDate GregorianFromPersian(int year, int month, int day);

// The Persian date of the given day as text:
//   0  1403/05/09            (month and day with two digits)
//   1  9 مرداد 1403
//   2  سه شنبه 1403/5/9
//   3  سه شنبه 9 مرداد 1403
//   4  1403.5.9
// An invalid date, a date before 21 March 1953 or any other format number gives an empty text.
QString ToPersianDate(const QDate& date, int format = 0);

// Only the date part counts: 00:00 and 23:59 of the same day give the same text.
QString ToPersianDate(const QDateTime& dateTime, int format = 0);

// The day a date text names, when it is a day of this calendar: year, "/", month, "/", day,
// in the digits 0-9, month and day with one or two digits (1403/05/09, 1403/5/9). A text of any
// other form, a month outside 1-12, a day past the month's last day (Esfand 30 exists only in
// leap years) or a year before 1332 gives an invalid date.
PersianDate ParsePersianDate(const QString& text);
