/*
 * Checks the norm functions directly, with no window or database: literal scores, rows and CSV
 * text go in and the returned values are compared. A test with a "_data" twin runs once for each
 * row that the twin adds. T-score, percentile and row lookup are tested singly, then together
 * through ReadAgainstNorms. The CSV parser is tested on one file it accepts and on a series it
 * must refuse. The tests share no state, so they can run in any order.
 */
#include <QtTest>

#include "records/Norms.h"

using history::NormRow;

Q_DECLARE_METATYPE(QVector<NormRow>)

// Raw scores read against the clinic's norms: T-scores and percentiles against a table worked
// by hand, the row that fits a subject, and the CSV import with its errors.
class tst_Norms final : public QObject {
    Q_OBJECT

private slots:
    void tScoreAndPercentileMatchTheWorkedTable_data() {
        QTest::addColumn<double>("raw");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("sd");
        QTest::addColumn<int>("t");
        QTest::addColumn<int>("percentile");
        // z = (raw - mean) / sd; T = 50 + 10z rounded; percentile = 100 * Phi(z) rounded.
        QTest::newRow("at the mean") << 15.0 << 15.0 << 5.0 << 50 << 50;
        QTest::newRow("one SD above") << 20.0 << 15.0 << 5.0 << 60 << 84;  // Phi(1) = .8413
        QTest::newRow("one SD below") << 10.0 << 15.0 << 5.0 << 40 << 16;  // Phi(-1) = .1587
        QTest::newRow("two SD above") << 25.0 << 15.0 << 5.0 << 70 << 98;  // Phi(2) = .9772
        // 1.5 / 2.0 is exact in binary, so 57.5 is a true tie and not a rounding accident; it must
        // become 58.
        QTest::newRow("half up rounds away")
            << 12.0 << 10.5 << 2.0 << 58 << 77;  // z = .75: T 57.5; Phi = .7734
        // The tie 42.5 must become 43: it moves away from zero, not away from the mean of 50, so
        // ties on both sides of the mean go up.
        QTest::newRow("half down rounds away") << 9.0 << 10.5 << 2.0 << 43 << 23;  // z = -.75: T 42.5
        // These inputs have no exact binary form, but T 65 and 93.32 are far from a tie, so a tiny
        // error in z can't change either result.
        QTest::newRow("fractional SD") << 8.8 << 5.2 << 2.4 << 65 << 93;           // z = 1.5: Phi = .9332
        // z = 26 / 3 = 8.67. T has no upper limit and gives 137, while the percentile, which would
        // round to 100, stops at 99.
        QTest::newRow("far above is 99th") << 36.0 << 10.0 << 3.0 << 137 << 99;
        // z = -10. T may go below zero, while the percentile, which would round to 0, stops at 1.
        QTest::newRow("far below is 1st") << 0.0 << 30.0 << 3.0 << -50 << 1;
    }
    void tScoreAndPercentileMatchTheWorkedTable() {
        QFETCH(double, raw);
        QFETCH(double, mean);
        QFETCH(double, sd);
        QFETCH(int, t);
        QFETCH(int, percentile);
        QCOMPARE(history::TScore(raw, mean, sd), t);
        QCOMPARE(history::Percentile(raw, mean, sd), percentile);
    }

    // The age is passed as text, and both ends of a range belong to it: 29 still falls in the
    // first row and 30 already in the second.
    void theRowForSexAndAgeIsFoundAndNoneOtherwise() {
        const QVector<NormRow> rows{
            {"Raftar", "زن", 18, 29, 12, 4, "نمونه تهران"},
            {"Raftar", "زن", 30, 45, 10, 5, "نمونه تهران"},
            {"Raftar", "مرد", 18, 45, 14, 6, "نمونه اصفهان"},
        };
        QCOMPARE(history::FindNorm(rows, "Raftar", "زن", "29")->mean, 12.0);
        QCOMPARE(history::FindNorm(rows, "Raftar", "زن", "30")->mean, 10.0);
        QCOMPARE(history::FindNorm(rows, "Raftar", "مرد", "18")->source, QStringLiteral("نمونه اصفهان"));
        // 17 lies below the lowest range and 46 above the highest, Fekr has no row at all, and an
        // empty age or sex matches nothing.
        QVERIFY(!history::FindNorm(rows, "Raftar", "زن", "17"));
        QVERIFY(!history::FindNorm(rows, "Raftar", "زن", "46"));
        QVERIFY(!history::FindNorm(rows, "Fekr", "زن", "20"));
        QVERIFY(!history::FindNorm(rows, "Raftar", "زن", ""));
        QVERIFY(!history::FindNorm(rows, "Raftar", "", "20"));

        // A scale without a fitting row, or without a score, is read as before: not at all.
        const auto read = history::ReadAgainstNorms(rows, {"16", "5", ""}, "زن", "20");
        // At 20 the row for ages 18 to 29 applies: (16 - 12) / 4 = 1, so T is 60 and the
        // percentile 84.
        QVERIFY(read[0]);
        QCOMPARE(read[0]->tScore, 60);
        QCOMPARE(read[0]->percentile, 84);
        QCOMPARE(read[0]->source, QStringLiteral("نمونه تهران"));
        // The table holds rows for Raftar only, so the second entry has a score but no row, and
        // the third has neither.
        QVERIFY(!read[1]);
        QVERIFY(!read[2]);
    }

    // One file mixes what the parser has to accept: a byte order mark, both line endings, a comma
    // and doubled quotes inside quoted fields, Persian and Arabic digits with the Arabic decimal
    // sign, and an empty source.
    void csvImportReadsAGoodFile() {
        QStringList errors;
        const QVector<NormRow> rows =
            history::ParseNormCsv(QString::fromUtf8("\xEF\xBB\xBF"
                                                    "scale,sex,age_from,age_to,mean,sd,source\r\n"
                                                    "Raftar,زن,18,29,12.5,4.2,\"نمونه تهران, ۱۴۰۲\"\r\n"
                                                    "فکر,مرد,۱۸,۴۵,٧٫٥,3,\"گفت \"\"الف\"\"\"\n"
                                                    "احساس,زن,18,29,11,3.5,\n"),
                                  &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].scale, QStringLiteral("Raftar"));
        QCOMPARE(rows[0].sd, 4.2);
        QCOMPARE(rows[0].source, QStringLiteral("نمونه تهران, ۱۴۰۲"));
        // Scale names written in Persian come back as the Latin keys, the same ones that FindNorm
        // is asked for.
        QCOMPARE(rows[1].scale, QStringLiteral("Fekr"));
        QCOMPARE(rows[1].ageTo, 45);
        QCOMPARE(rows[1].mean, 7.5);
        QCOMPARE(rows[1].source, QStringLiteral("گفت \"الف\""));
        QCOMPARE(rows[2].scale, QStringLiteral("Ehsas"));
    }

    // Each entry holds only data rows, as the test puts the heading in front. Row numbers in the
    // messages leave the heading out, so the first data row is 1.
    void csvImportRefusesBadRowsAsAWhole_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("error");
        // Age 30 lies in both ranges because the ends are inclusive. The message counts against
        // the later row and points back to the earlier one.
        QTest::newRow("overlapping ages") << "Raftar,زن,18,30,12,4,a\nRaftar,زن,30,45,10,5,a\n"
                                          << "ردیف 2: بازه سنی با ردیف 1 برای همین مقیاس و جنس هم‌پوشانی "
                                             "دارد.";
        QTest::newRow("SD zero") << "Raftar,زن,18,30,12,0,a\n"
                                 << "ردیف 1: انحراف معیار باید بیشتر از صفر باشد.";
        QTest::newRow("SD negative") << "Fekr,مرد,18,30,12,-2,a\n"
                                     << "ردیف 1: انحراف معیار باید بیشتر از صفر باشد.";
        // The first row is good here, yet it must not come back either: one bad row empties the
        // whole result.
        QTest::newRow("unknown sex") << "Raftar,زن,18,30,12,4,a\nEhsas,M,18,30,12,4,a\n"
                                     << "ردیف 2: جنس «M» شناخته نیست؛ «مرد» یا «زن» بنویسید.";
        QTest::newRow("unknown scale") << "Anger,زن,18,30,12,4,a\n"
                                       << "ردیف 1: مقیاس «Anger» شناخته نیست؛ رفتار، فکر یا احساس بنویسید.";
        QTest::newRow("ages reversed") << "Raftar,زن,30,18,12,4,a\n"
                                       << "ردیف 1: بازه سنی 30 تا 18 درست نیست.";
        QTest::newRow("not a number") << "Raftar,زن,18,30,twelve,4,a\n"
                                      << "ردیف 1: سن، میانگین و انحراف معیار باید عدد باشند.";
        QTest::newRow("short row") << "Raftar,زن,18\n"
                                   << "ردیف 1: باید ۷ ستون داشته باشد (مقیاس، جنس، از سن، تا سن، میانگین، "
                                      "انحراف معیار، منبع).";
    }
    void csvImportRefusesBadRowsAsAWhole() {
        QFETCH(QString, rows);
        QFETCH(QString, error);
        QStringList errors;
        const QVector<NormRow> read = history::ParseNormCsv(
            QStringLiteral("scale,sex,age_from,age_to,mean,sd,source\n") + rows, &errors);
        QVERIFY(read.isEmpty());
        // Looks for the message among the errors and doesn't compare the whole list, so a row may
        // report more than one.
        QVERIFY2(errors.contains(error), qPrintable(errors.join('\n')));
    }

    // Overlap is judged only within one scale and one sex. Each of these rows differs from the
    // others in at least one of the two, so the same range 18 to 30 may stand three times.
    void sameAgesForAnotherSexOrScaleDoNotOverlap() {
        const QVector<NormRow> rows{{"Raftar", "زن", 18, 30, 1, 1, ""},
                                    {"Raftar", "مرد", 18, 30, 1, 1, ""},
                                    {"Fekr", "زن", 18, 30, 1, 1, ""}};
        QVERIFY(history::CheckNorms(rows).isEmpty());
    }
};

// The guiless main creates no GUI application, so these tests need no display; a test that uses a
// widget can't be added here.
QTEST_GUILESS_MAIN(tst_Norms)
#include "tst_Norms.moc"
