/*
 * Checks the conversion between day numbers, Gregorian dates and Persian dates, first on known
 * dates and then day by day over more than a century. Day 0 is 21 March 1953, the first day of
 * 1332. The known dates fix the starting point and the text formats, while the long walks show
 * that no day is skipped, repeated or read back differently. IsPersianLeapYear takes the years
 * since 1332, unlike the other functions, which work with the year itself. The tests share no
 * state and can run in any order.
 */
#include <QtTest>

#include "subjects/PersianCalendar.h"

class tst_PersianCalendar final : public QObject {
    Q_OBJECT

private slots:
    void convertsKnownDates_data();
    void convertsKnownDates();
    void leapYearsFollowTheProgramsRule();
    void everyDayFollowsTheDayBefore();
    void timeOfDayIsIgnored();
    void daysBeforeTheEpochHaveNoDate();
    void dateTextsNameExactlyTheCalendarsDays();
    void dateTextsThatNameNoDay_data();
    void dateTextsThatNameNoDay();
    void gregorianFromPersianIsTheInverse();
    void gregorianFromPersianRefusesDaysTheCalendarLacks_data();
    void gregorianFromPersianRefusesDaysTheCalendarLacks();
};

void tst_PersianCalendar::convertsKnownDates_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");

    QTest::newRow("epoch") << QDate(1953, 3, 21) << 0 << "1332/01/01";
    // The same day in two forms: format 0 fills month and day to two digits, format 4 uses dots
    // and leaves them short.
    QTest::newRow("epoch, format 4") << QDate(1953, 3, 21) << 4 << "1332.1.1";
    QTest::newRow("Nowruz 1403") << QDate(2024, 3, 20) << 0 << "1403/01/01";
    QTest::newRow("Nowruz 1403, format 4") << QDate(2024, 3, 20) << 4 << "1403.1.1";
    QTest::newRow("last day of 1402") << QDate(2024, 3, 19) << 0 << "1402/12/29";
    QTest::newRow("Esfand 30 of leap 1403") << QDate(2025, 3, 20) << 0 << "1403/12/30";
    QTest::newRow("Nowruz 1404") << QDate(2025, 3, 21) << 0 << "1404/01/01";
    QTest::newRow("1 January 2000") << QDate(2000, 1, 1) << 0 << "1378/10/11";
    // Six months of 31 days make 186, so counting from 0 the year's day 185 is the last of
    // Shahrivar and day 186 the first of Mehr, where the 30-day months begin.
    QTest::newRow("31 Shahrivar, day 185") << QDate(2024, 9, 21) << 0 << "1403/06/31";
    QTest::newRow("1 Mehr, day 186") << QDate(2024, 9, 22) << 0 << "1403/07/01";
    // Two leap years in a row: 366 days after 20 March 2058 comes 21 March 2059, still Esfand 30,
    // so 1438 starts on 22 March.
    QTest::newRow("Esfand 30 of 1436") << QDate(2058, 3, 20) << 0 << "1436/12/30";
    QTest::newRow("Esfand 30 of 1437 right after") << QDate(2059, 3, 21) << 0 << "1437/12/30";
    QTest::newRow("Nowruz 1438") << QDate(2059, 3, 22) << 0 << "1438/01/01";

    // 30 July 2024 is a Tuesday, 9 Mordad 1403.
    const QDate tuesday(2024, 7, 30);
    QTest::newRow("format 0") << tuesday << 0 << "1403/05/09";
    QTest::newRow("format 1") << tuesday << 1 << "9 مرداد 1403";
    QTest::newRow("format 2") << tuesday << 2 << "سه شنبه 1403/5/9";
    QTest::newRow("format 3") << tuesday << 3 << "سه شنبه 9 مرداد 1403";
    QTest::newRow("format 4") << tuesday << 4 << "1403.5.9";
    // A format outside 0 to 4 gives an empty text and does not fall back to another form.
    QTest::newRow("format 5 is unknown") << tuesday << 5 << "";
    QTest::newRow("format -1 is unknown") << tuesday << -1 << "";

    // Both ends of the weekday and month tables.
    QTest::newRow("Sunday, Dey") << QDate(2024, 12, 22) << 3 << "يکشنبه 2 دي 1403";
    QTest::newRow("Saturday, Farvardin") << QDate(2024, 3, 23) << 3 << "شنبه 4 فروردين 1403";
    QTest::newRow("Friday, Esfand") << QDate(2025, 3, 14) << 2 << "جمعه 1403/12/24";
    QTest::newRow("Esfand name") << QDate(2025, 3, 20) << 1 << "30 اسفند 1403";
}

void tst_PersianCalendar::convertsKnownDates() {
    QFETCH(QDate, date);
    QFETCH(int, format);
    QFETCH(QString, expected);
    QCOMPARE(ToPersianDate(date, format), expected);
}

void tst_PersianCalendar::leapYearsFollowTheProgramsRule() {
    // The gaps are four years, except for five after 1337, 1370 and 1403, and one after 1436. A
    // plain four-year rule would go wrong at 1341.
    const QList<int> leapYears = {1333, 1337, 1342, 1346, 1350, 1354, 1358, 1362, 1366, 1370,
                                  1375, 1379, 1383, 1387, 1391, 1395, 1399, 1403, 1408, 1412,
                                  1416, 1420, 1424, 1428, 1432, 1436, 1437, 1441};
    // Years missing from the list must come out as common, so both answers are tested. For 1403
    // the argument is 71.
    for (int year = 1332; year <= 1444; ++year)
        QVERIFY2(IsPersianLeapYear(year - 1332) == leapYears.contains(year), qPrintable(QString::number(year)));
}

// Walks day by day from the epoch to the end of 1450: each date must be the day after the one
// before, months must have their lengths, and Esfand 30 must exist exactly in the leap years.
void tst_PersianCalendar::everyDayFollowsTheDayBefore() {
    PersianDate previous = PersianDateFromDays(0);
    QVERIFY(previous.valid);
    QCOMPARE(previous.year, 1332);
    // The loop ends once previous has reached 1451, so the step from the last day of 1450 into the
    // new year is checked as well.
    for (int n = 1; previous.year <= 1450; ++n) {
        const PersianDate p = PersianDateFromDays(n);
        QVERIFY(p.valid);
        // The length comes from the month number and the leap rule, not from the conversion under
        // test: 31 days up to month 6, 30 up to month 11, then 30 or 29.
        const int monthLength =
            previous.month <= 6 ? 31
                                : (previous.month <= 11 ? 30 : (IsPersianLeapYear(previous.year - 1332) ? 30 : 29));
        const QString where = QStringLiteral("day %1 after %2/%3/%4")
                                  .arg(n)
                                  .arg(previous.year)
                                  .arg(previous.month)
                                  .arg(previous.day);
        if (previous.day < monthLength) {
            QVERIFY2(p.year == previous.year && p.month == previous.month && p.day == previous.day + 1,
                     qPrintable(where));
        } else if (previous.month < 12) {
            QVERIFY2(p.year == previous.year && p.month == previous.month + 1 && p.day == 1, qPrintable(where));
        } else {
            QVERIFY2(p.year == previous.year + 1 && p.month == 1 && p.day == 1, qPrintable(where));
        }
        previous = p;
    }
}

void tst_PersianCalendar::timeOfDayIsIgnored() {
    const QDate day(2024, 7, 30);
    for (int format = 0; format <= 4; ++format) {
        const QString midnight = ToPersianDate(QDateTime(day, QTime(0, 0)), format);
        // Without this, empty texts on both sides would count as equal below.
        QVERIFY(!midnight.isEmpty());
        QCOMPARE(ToPersianDate(QDateTime(day, QTime(23, 59)), format), midnight);
        QCOMPARE(ToPersianDate(day, format), midnight);
    }
}

void tst_PersianCalendar::daysBeforeTheEpochHaveNoDate() {
    // The day before the epoch. PersianDateFromDays reports it by the valid flag, ToPersianDate by
    // an empty text, and an invalid QDate is treated the same way.
    QVERIFY(!PersianDateFromDays(-1).valid);
    QCOMPARE(ToPersianDate(QDate(1953, 3, 20)), QString());
    QCOMPARE(ToPersianDate(QDate(1953, 3, 20), 3), QString());
    QCOMPARE(ToPersianDate(QDate()), QString());
}

// Every day the conversion gives reads back as that day, and a year holds no other dates: the
// check of typed dates agrees with the conversion, leap years included.
void tst_PersianCalendar::dateTextsNameExactlyTheCalendarsDays() {
    QHash<int, int> daysInYear;
    // 40000 days are a little over 109 years, so the walk stops during 1441. The years compared
    // below end at 1439 and are therefore complete in daysInYear.
    for (int n = 0; n < 40000; ++n) {
        const PersianDate day = PersianDateFromDays(n);
        const QString text = QStringLiteral("%1/%2/%3")
                                 .arg(day.year)
                                 .arg(day.month, 2, 10, QLatin1Char('0'))
                                 .arg(day.day, 2, 10, QLatin1Char('0'));
        const PersianDate read = ParsePersianDate(text);
        QVERIFY2(read.valid && read.year == day.year && read.month == day.month && read.day == day.day,
                 qPrintable(text));
        ++daysInYear[day.year];
    }
    for (int year = 1332; year < 1440; ++year) {
        int valid = 0;
        // The loops go one step past both ends, from month 0 to 13 and day 0 to 32. As the real
        // days were all accepted above, an equal count means that nothing else was. The numbers
        // are not filled with zeros here, so the short form is tested too.
        for (int month = 0; month <= 13; ++month)
            for (int day = 0; day <= 32; ++day)
                valid += ParsePersianDate(QStringLiteral("%1/%2/%3").arg(year).arg(month).arg(day)).valid;
        QCOMPARE(valid, daysInYear.value(year));
    }
}

// Accepted texts stand beside the refused ones, so a parser that refused everything would fail as
// well.
void tst_PersianCalendar::dateTextsThatNameNoDay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("month 13, day 45") << "1405/13/45" << false;
    QTest::newRow("Esfand 30 of a common year") << "1404/12/30" << false;
    QTest::newRow("Esfand 30 of a leap year") << "1403/12/30" << true;
    QTest::newRow("Esfand 30 of 1437, after the leap year 1436") << "1437/12/30" << true;
    QTest::newRow("Mehr 31") << "1403/07/31" << false;
    QTest::newRow("Shahrivar 31") << "1403/06/31" << true;
    QTest::newRow("day 0") << "1403/05/00" << false;
    QTest::newRow("month 0") << "1403/00/09" << false;
    QTest::newRow("one-digit month and day") << "1403/5/9" << true;
    QTest::newRow("before the calendar's first year") << "1331/12/29" << false;
    QTest::newRow("other separators") << "1403-05-09" << false;
    QTest::newRow("blank at the end") << "1403/05/09 " << false;
    QTest::newRow("Persian digits") << QStringLiteral("۱۴۰۳/۰۵/۰۹") << false;
    // Refused for its length, although its value is 9 like the accepted day in the one-digit row.
    QTest::newRow("three-digit day") << "1403/05/009" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_PersianCalendar::dateTextsThatNameNoDay() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(ParsePersianDate(text).valid, valid);
}

// Every day from the epoch to the end of 1450 comes back to the same Gregorian day.
void tst_PersianCalendar::gregorianFromPersianIsTheInverse() {
    // The loop has no end condition of its own; the break at the first day of 1451 ends it.
    for (int n = 0;; ++n) {
        const PersianDate p = PersianDateFromDays(n);
        if (p.year > 1450) break;
        // The expected day is counted from the epoch by QDate, so it does not depend on the
        // function being tested.
        const QDate expected = PersianCalendarEpoch().addDays(n);
        QCOMPARE(GregorianFromPersian(p.year, p.month, p.day), expected);
    }
    // One fixed pair, because the expected days in the loop all rest on PersianCalendarEpoch().
    QCOMPARE(GregorianFromPersian(1403, 5, 9), QDate(2024, 7, 30));
}

void tst_PersianCalendar::gregorianFromPersianRefusesDaysTheCalendarLacks_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("Esfand 30 of a common year") << 1402 << 12 << 30;
    QTest::newRow("Mehr 31") << 1403 << 7 << 31;
    QTest::newRow("month 13") << 1403 << 13 << 1;
    QTest::newRow("month 0") << 1403 << 0 << 1;
    QTest::newRow("day 0") << 1403 << 1 << 0;
    // This would be the day just before the epoch, 20 March 1953. It is refused, not counted
    // backwards.
    QTest::newRow("before the epoch") << 1331 << 12 << 29;
}

void tst_PersianCalendar::gregorianFromPersianRefusesDaysTheCalendarLacks() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    // A day that does not exist must give an invalid QDate and not run over into the next month,
    // as Mehr 31 could into the first day after Mehr.
    QVERIFY(!GregorianFromPersian(year, month, day).isValid());
}

// The calendar needs no widgets, so the test runs without a GUI application and without a display.
QTEST_GUILESS_MAIN(tst_PersianCalendar)
#include "tst_PersianCalendar.moc"
