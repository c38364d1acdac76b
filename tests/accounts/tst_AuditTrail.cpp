/*
 * Writes four known rows into a new trail before each test, then checks that reading, verifying,
 * filtering and exporting them give exactly the expected results. The book opens the settings
 * database, the trail works on the book's database, and both are built in that order and released
 * in reverse. The trail takes its time from a clock held by the test, so stored times can be
 * compared as fixed text. Tampering is done by a separate process on the same file while the trail
 * stays open, and verify() must then name the first row that no longer fits.
 */
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "accounts/AccountBook.h"
#include "accounts/AuditTrail.h"

#include <QProcess>

#include <memory>

// The audit trail: rows chained by hash, a change made outside the program found, filters, CSV.
class tst_AuditTrail : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramFolder> m_folder;
    // Members are destroyed in reverse order of declaration, so the trail goes before the book
    // whose database it uses, and the folder with the file goes last.
    std::unique_ptr<AccountBook> m_book;
    std::unique_ptr<AuditTrail> m_trail;
    // The clock lambda captures this and reads the field at each call, so assigning a new value
    // moves the time for later appends without building the trail again.
    QDateTime m_now;

    // Changes the settings file with the sqlite3 program, as someone with the file but not the
    // program would.
    void sqlite3(const QString& sql) {
        // The arguments go to the program as a list, without a shell, so quotes and semicolons in
        // the SQL need no escaping.
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), {m_folder->settingsDatabase(), sql});
        // Waiting for the process to end means its changes are in the file before the caller
        // verifies the trail.
        QVERIFY2(tool.waitForFinished(10000), "sqlite3 did not finish");
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    }

private slots:
    void init() {
        m_folder = std::make_unique<TestProgramFolder>();
        m_book = std::make_unique<AccountBook>(HashCost::minimal());
        QVERIFY(m_book->open(m_folder->settingsDatabase()));
        // The offset is 3 * 3600 + 1800 = 12600 seconds, or +03:30. Being fixed, it keeps the
        // expected times the same whatever zone the test machine uses.
        m_now = QDateTime(QDate(2026, 12, 17), QTime(9, 5), Qt::OffsetFromUTC, 3 * 3600 + 1800);
        m_trail = std::make_unique<AuditTrail>(m_book->database(), [this] { return m_now; });
        // The tests count on this layout: rows 1 and 4 belong to one user, 2 and 3 to sara; rows 1
        // and 2 fall on 17 December, 3 and 4 on the 18th. A change here shifts the expected
        // numbers below.
        QVERIFY(m_trail->append(QStringLiteral("مدير"), QStringLiteral("ورود")));
        QVERIFY(m_trail->append(QStringLiteral("sara"), QStringLiteral("ثبت نام آزمودني"),
                                QStringLiteral("کد 12")));
        m_now = m_now.addDays(1);
        QVERIFY(
            m_trail->append(QStringLiteral("sara"), QStringLiteral("کليد گذاري"), QStringLiteral("کد 12")));
        QVERIFY(
            m_trail->append(QStringLiteral("مدير"), QStringLiteral("حذف آزمودني"), QStringLiteral("کد 7")));
    }
    // The trail is let go before the book. The folder stays until the next init() replaces it, by
    // which time the book has been released.
    void cleanup() {
        m_trail.reset();
        m_book.reset();
    }

    void rowsCarryWhoWhenInBothCalendarsAndWhat() {
        // Index 1 holds row 2, so rows() must return the oldest row first.
        const QList<AuditRow> rows = m_trail->rows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[1].seq, 2);
        QCOMPARE(rows[1].userName, QStringLiteral("sara"));
        QCOMPARE(rows[1].action, QStringLiteral("ثبت نام آزمودني"));
        QCOMPARE(rows[1].detail, QStringLiteral("کد 12"));
        QCOMPARE(rows[1].at, QStringLiteral("2026-12-17T09:05:00+03:30"));
        QCOMPARE(rows[1].persianAt, QStringLiteral("1405/09/26 09:05:00"));
        const AuditVerification check = m_trail->verify();
        QVERIFY(check.intact);
        QCOMPARE(check.rows, 4);
    }

    // Each case pairs one outside change with the row number verify() has to report, which isn't
    // always the row that was touched.
    void changeOutsideTheProgramIsFound_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<qint64>("firstBroken");
        QTest::newRow("detail edited") << "UPDATE AuditTrail SET Detail = 'کد 8' WHERE Seq = 4" << qint64(4);
        QTest::newRow("user edited") << "UPDATE AuditTrail SET UserName = 'مدير' WHERE Seq = 2" << qint64(2);
        QTest::newRow("time edited") << "UPDATE AuditTrail SET At = '2026-12-16T09:05:00+03:30' WHERE Seq = 3"
                                     << qint64(3);
        // With rows 1, 3 and 4 left, row 1 still fits and row 3 is the first that doesn't follow
        // from the one before it.
        QTest::newRow("row removed") << "DELETE FROM AuditTrail WHERE Seq = 2" << qint64(3);
        // Here the numbers run 1, 2, 3 without a gap, so numbering alone shows nothing. The old
        // row 3, now 2, was chained to the removed row, and that gives it away.
        QTest::newRow("row removed, rest renumbered")
            << "DELETE FROM AuditTrail WHERE Seq = 2; UPDATE AuditTrail SET Seq = Seq - 1 WHERE Seq > 2"
            << qint64(2);
        // Rows 1 to 3 still form a whole chain, so the loss shows only if the trail's length or
        // end is known from something besides the remaining rows.
        QTest::newRow("last row removed") << "DELETE FROM AuditTrail WHERE Seq = 4" << qint64(4);
        QTest::newRow("whole trail emptied") << "DELETE FROM AuditTrail" << qint64(1);
        QTest::newRow("first row removed") << "DELETE FROM AuditTrail WHERE Seq = 1" << qint64(2);
        // The hash put into row 2 is a real one from the same table, but it belongs to row 1's
        // content and place.
        QTest::newRow("row edited and its hash made anew without the chain")
            << "UPDATE AuditTrail SET Detail = 'x', Hash = (SELECT Hash FROM AuditTrail WHERE Seq = 1) WHERE "
               "Seq = 2"
            << qint64(2);
    }
    void changeOutsideTheProgramIsFound() {
        QFETCH(QString, sql);
        QFETCH(qint64, firstBroken);
        sqlite3(sql);
        const AuditVerification check = m_trail->verify();
        QVERIFY(!check.intact);
        QCOMPARE(check.firstBrokenSeq, firstBroken);
    }

    void appendingGoesOnAfterTheProgramStartsAgain() {
        // A second trail on the same database has nothing in memory from the first, so it must
        // find the last number and hash in the table. Four rows plus this one give 5.
        AuditTrail again(m_book->database());
        QVERIFY(again.append(QStringLiteral("sara"), QStringLiteral("چاپ")));
        QCOMPARE(again.verify().rows, 5);
        QVERIFY(again.verify().intact);
    }

    // An empty text or a null date sets no limit, which is why the first case finds all four rows.
    void filtersByUserActionAndDate_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QList<qint64>>("seqs");
        QTest::newRow("everything") << ""
                                    << "" << QDate() << QDate() << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("one user") << "sara"
                                  << "" << QDate() << QDate() << QList<qint64>{2, 3};
        QTest::newRow("one action") << ""
                                    << "حذف آزمودني" << QDate() << QDate() << QList<qint64>{4};
        // The same date at both ends covers that whole day, so both limits are inclusive.
        QTest::newRow("one day") << ""
                                 << "" << QDate(2026, 12, 18) << QDate(2026, 12, 18) << QList<qint64>{3, 4};
        QTest::newRow("user and day") << "مدير"
                                      << "" << QDate(2026, 12, 17) << QDate(2026, 12, 17) << QList<qint64>{1};
        // The text has to be compared as a plain name, which matches nobody. Pasted into the SQL,
        // its OR would hold for every row.
        QTest::newRow("quote in user name") << "x' OR '1'='1"
                                            << "" << QDate() << QDate() << QList<qint64>{};
    }
    void filtersByUserActionAndDate() {
        QFETCH(QString, user);
        QFETCH(QString, action);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QList<qint64>, seqs);
        QList<qint64> found;
        for (const AuditRow& row : m_trail->rows({user, action, from, to})) found << row.seq;
        QCOMPARE(found, seqs);
    }

    // Commas, quotes and line breaks bring surrounding quotes, with inner quotes doubled. A
    // leading =, +, -, @ or tab gets an apostrophe so that a spreadsheet shows it as text.
    void csvFieldsAreQuotedAndNeverFormulas_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "کد 12"
                               << "کد 12";
        QTest::newRow("comma") << "a,b"
                               << "\"a,b\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \"\"hi\"\"\"";
        QTest::newRow("line break") << "a\r\nb"
                                    << "\"a\r\nb\"";
        // Both rules apply: the apostrophe goes first inside the field, then the quotes in the
        // value are doubled and the whole is quoted. A value such as +1 gets the apostrophe alone.
        QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                                 << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("plus") << "+1"
                              << "'+1";
        QTest::newRow("minus") << "-2+3"
                               << "'-2+3";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        QTest::newRow("tab") << "\tx"
                             << "'\tx";
    }
    void csvFieldsAreQuotedAndNeverFormulas() {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(CsvField(value), field);
    }

    void csvFileHasBomHeaderAndOneLinePerRow() {
        const QString path = m_folder->path(QStringLiteral("audit.csv"));
        // The filter leaves rows 2 and 3, so the first data line must begin with 2, not 1.
        QVERIFY(ExportAuditCsv(m_trail->rows({QStringLiteral("sara"), {}, {}, {}}), path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The three bytes are the UTF-8 byte order mark, which tells spreadsheet programs how to
        // read the Persian text. They are skipped before decoding.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4);  // header, two rows, and the empty text after the last line end
        QVERIFY(lines[1].startsWith(QStringLiteral("2,2026-12-17T09:05:00+03:30,1405/09/26 09:05:00,sara,")));
        QVERIFY(lines[3].isEmpty());
        QVERIFY(!ExportAuditCsv({}, m_folder->path(QStringLiteral("no/such/folder/a.csv"))));
    }
};

ZORV_TEST_MAIN(tst_AuditTrail)
#include "tst_AuditTrail.moc"
