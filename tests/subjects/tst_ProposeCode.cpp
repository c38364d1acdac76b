#include "ClinicServer.h"
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "TestServer.h"
#include "store/ServerMigration.h"
#include "store/Database.h"
#include "store/RecordSet.h"
#include "subjects/ProposeCode.h"

#include <QRandomGenerator>

#include <set>

// The code proposal against the plain rule it must always agree with: take the leading number of
// the last-added code plus one, look it up, and step past every number that is taken.
// Runs on the embedded file and on a server.
class tst_ProposeCode final : public QObject {
    Q_OBJECT

    const bool m_onServer;

    // The rule one look-up at a time, on a record set, with whole numbers that fit a long long.
    static QString stepByStep(const QString& database) {
        // The open failure returns a marker text, not an empty string, so it cannot pass for the
        // empty proposal of an empty table.
        RecordSet codes;
        if (!codes.open(database, QStringLiteral("SELECT * FROM IDE ")))
            return QStringLiteral("<no database>");
        if (codes.isEmpty()) return {};
        codes.moveLast();
        // Blanks are skipped wherever they stand, and the first other non-digit ends the number: "
        // 4 2 " gives 42, "15b" gives 15, and "abc" or an empty text gives 0, so the search then
        // starts at 1.
        const auto leadingNumber = [](const QString& code) {
            long long value = 0;
            for (const QChar c : code) {
                if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
                    c == QLatin1Char('\r'))
                    continue;
                // The comparison is with the characters 0 to 9 rather than QChar::isDigit, which
                // would also accept Persian digits.
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
                value = value * 10 + (c.unicode() - '0');
            }
            return value;
        };
        // With the codes 8 and 007 in that order, the last one gives 7, so 8 is tried, found
        // taken, and 9 is returned.
        long long candidate = leadingNumber(codes.text(QStringLiteral("Code"))) + 1;
        for (;;) {
            codes.filter(QStringLiteral("code"), QString::number(candidate));
            if (codes.isEmpty()) return QString::number(candidate);
            // The filter has left a row whose code is the candidate, so its leading number plus
            // one is the next number up. Each pass raises the candidate, and the loop ends at the
            // first one without a row.
            candidate = leadingNumber(codes.text(QStringLiteral("Code"))) + 1;
        }
    }

    // Adds the codes in list order inside one transaction, so the last list entry is the
    // last-added row. A failed QVERIFY returns from this helper only, though the test is still
    // marked as failed.
    static void addSubjects(const QString& database, const QStringList& codes) {
        store::Database db;
        QVERIFY(db.open(database));
        QVERIFY(db.exec(QStringLiteral("BEGIN")));
        store::Statement insert = db.prepare(QStringLiteral("INSERT INTO IDE (Code) VALUES (?)"));
        for (const QString& code : codes) {
            insert.reset();
            // The text "<null>" stands for a row without a code, since a QStringList cannot tell
            // null from empty in a readable way.
            insert.bind(1, code == QLatin1String("<null>") ? QVariant() : QVariant(code));
            QVERIFY(insert.run());
        }
        QVERIFY(db.exec(QStringLiteral("COMMIT")));
    }

    // The runs of taken numbers as they must be for the codes the table holds now.
    static QVariantList expectedRuns(const QString& database) {
        // The set sorts the numbers and drops duplicates, so two rows with code 5 count once and
        // the number stays taken until both are gone.
        std::set<qint64> taken;
        for (const QVariant& code : queryColumn(database, QStringLiteral("SELECT Code FROM IDE"))) {
            const QString text = code.toString();
            // Only plain numbers without a leading zero count as taken: 007, 0 and "5 " are left
            // out. The limit of 18 digits keeps both toLongLong and the later hi + 1 within a
            // qint64.
            static const QRegularExpression number(QStringLiteral("^[1-9][0-9]{0,17}$"));
            if (!code.isNull() && number.match(text).hasMatch()) taken.insert(text.toLongLong());
        }
        QVariantList runs;
        for (auto it = taken.begin(); it != taken.end();) {
            // Extends hi while the next number follows directly, so 1, 2, 3, 7 becomes "1-3" and
            // "7-7". The inner loop leaves the iterator on the first number after the run, which
            // is why the outer loop has no increment.
            qint64 hi = *it;
            const qint64 lo = hi;
            while (++it != taken.end() && *it == hi + 1) ++hi;
            runs << QStringLiteral("%1-%2").arg(lo).arg(hi);
        }
        return runs;
    }

public:
    explicit tst_ProposeCode(bool onServer) : m_onServer(onServer) {}

private slots:
    void proposalIsTheFirstFreeNumberAboveTheLastCode_data() {
        // The third column is false where the numbers exceed a long long, because the reference
        // would overflow there.
        QTest::addColumn<QStringList>("codes");  // in the order they were added
        QTest::addColumn<QString>("proposal");
        QTest::addColumn<bool>("fitsTheReference");
        QTest::newRow("no subject") << QStringList() << QString() << true;
        QTest::newRow("1 2 3") << QStringList{"1", "2", "3"} << "4" << true;
        QTest::newRow("1 2 5 4: 5 is taken") << QStringList{"1", "2", "5", "4"} << "6" << true;
        QTest::newRow("1 5 2: free 3 above the last") << QStringList{"1", "5", "2"} << "3" << true;
        QTest::newRow("last 12") << QStringList{"12"} << "13" << true;
        QTest::newRow("last 007") << QStringList{"007"} << "8" << true;
        QTest::newRow("007 does not take 7") << QStringList{"007", "6"} << "7" << true;
        QTest::newRow("8 taken after 007") << QStringList{"8", "007"} << "9" << true;
        QTest::newRow("last starts with a letter") << QStringList{"abc"} << "1" << true;
        QTest::newRow("letter, 1 and 2 taken") << QStringList{"1", "2", "x9"} << "3" << true;
        QTest::newRow("blanks are skipped") << QStringList{"  4 2 "} << "43" << true;
        QTest::newRow("number then letters") << QStringList{"15b"} << "16" << true;
        QTest::newRow("quote after the number") << QStringList{"5'"} << "6" << true;
        QTest::newRow("Persian digits are no number")
            << QStringList{"2", QStringLiteral("۱۲")} << "1" << true;
        QTest::newRow("minus sign is no number") << QStringList{"-5"} << "1" << true;
        QTest::newRow("code of the last row missing") << QStringList{"1", "<null>"} << "2" << true;
        QTest::newRow("gap above the last") << QStringList{"3", "4", "6", "2"} << "5" << true;
        QTest::newRow("17 to 18 digits")
            << QStringList{"99999999999999999", "100000000000000000", "99999999999999998"}
            << "100000000000000001" << true;
        // The last code ends in 677, so 678 is tried and found taken, and the answer ends in 679.
        // A calculation in double would lose these final digits.
        QTest::newRow("18 digits") << QStringList{"123456789012345678", "123456789012345677"}
                                   << "123456789012345679" << true;
        QTest::newRow("beyond any machine number")
            << QStringList{"100000000000000000000", "99999999999999999999"} << "100000000000000000001"
            << false;
        // A carry through every digit makes the result one digit longer than the code.
        QTest::newRow("200 digits") << QStringList{QString(200, QLatin1Char('9'))}
                                    << QLatin1Char('1') + QString(200, QLatin1Char('0')) << false;

        // Adding 1 last makes the search start at 2 and pass every code up to 3000. With 1700
        // removed it must stop there instead.
        QStringList dense;
        for (int code = 2; code <= 3000; ++code) dense << QString::number(code);
        dense << "1";
        QTest::newRow("dense 1 to 3000, 1 added last") << dense << "3001" << true;
        QStringList denseWithGap = dense;
        denseWithGap.removeOne("1700");
        QTest::newRow("dense with one gap") << denseWithGap << "1700" << true;
    }
    void proposalIsTheFirstFreeNumberAboveTheLastCode() {
        QFETCH(QStringList, codes);
        QFETCH(QString, proposal);
        QFETCH(bool, fitsTheReference);
        TestProgramFolder folder(m_onServer);
        QVERIFY2(folder.isValid(), qPrintable(folder.error()));
        addSubjects(folder.subjectDatabase(), codes);
        QCOMPARE(ProposeCode(folder.subjectDatabase()), proposal);
        // The reference runs on the same rows, so the expected values in the table are themselves
        // checked against the rule.
        if (fitsTheReference) QCOMPARE(stepByStep(folder.subjectDatabase()), proposal);
    }

    // Codes come and go through any connection (registration, the directory's delete, a code
    // corrected in place): after each step the kept runs equal those of the codes, and the
    // proposal equals the plain rule's.
    void runsFollowEveryInsertDeleteAndChangeOfACode() {
        TestProgramFolder folder(m_onServer);
        const QString db = folder.subjectDatabase();
        const QString runsTable = m_onServer ? QStringLiteral("zorv_codes.run") : QStringLiteral("CodeRun");
        // The seat's own connection makes the proposals, as the registration frame's does.
        RecordSet seat;
        QVERIFY(seat.open(db, QStringLiteral("SELECT * FROM IDE ")));
        bool failed = true;
        QCOMPARE(ProposeCode(seat.database(), &failed), QString());  // an empty table: no proposal
        QVERIFY(!failed);
        addSubjects(db, {"1"});
        QCOMPARE(ProposeCode(seat.database(), &failed), QStringLiteral("2"));  // the runs are made here
        QVERIFY(!failed);
        if (m_onServer)
            QCOMPARE(queryValue(db, QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname LIKE 'zorv_code_runs%'")).toInt(), 2);
        else
            QCOMPARE(queryValue(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'CodeRun%'")).toInt(), 6);
        const QStringList odd = {"007", "x", " 5", "5 ", "0", "-3", "", QStringLiteral("۵")};
        QRandomGenerator random(20261218);
        const auto someCode = [&] {
            return random.bounded(6) == 0 ? odd[int(random.bounded(odd.size()))]
                                          : QString::number(1 + random.bounded(40));
        };
        const auto someRow = [&]() -> QVariant {
            const QVariantList rows = queryColumn(db, QStringLiteral("SELECT rowid FROM IDE"));
            return rows.isEmpty() ? QVariant() : rows[int(random.bounded(rows.size()))];
        };
        // A server holds each code once: a write of a code in use is refused there, and the
        // runs stay as they were.
        const auto write = [this](bool ok) { QVERIFY(ok || m_onServer); };
        for (int step = 0; step < 400; ++step) {
            const int kind = int(random.bounded(10));
            if (kind < 5) {
                write(execSql(db, QStringLiteral("INSERT INTO IDE (Code) VALUES (?)"), {someCode()}));
            } else if (kind < 8) {
                const QVariant row = someRow();
                if (row.isValid()) QVERIFY(execSql(db, QStringLiteral("DELETE FROM IDE WHERE rowid = ?"), {row}));
            } else {
                const QVariant row = someRow();
                if (row.isValid())
                    write(execSql(db, QStringLiteral("UPDATE IDE SET Code = ? WHERE rowid = ?"), {someCode(), row}));
            }
            const QVariantList runs =
                queryColumn(db, QStringLiteral("SELECT lo || '-' || hi FROM %1 ORDER BY lo").arg(runsTable));
            QCOMPARE(runs, expectedRuns(db));
            QCOMPARE(ProposeCode(seat.database()), stepByStep(db));
        }
        // Emptying the table empties the runs.
        if (m_onServer) {
            QVERIFY(execSql(db, QStringLiteral("TRUNCATE IDE")));
            QCOMPARE(queryValue(db, QStringLiteral("SELECT count(*) FROM zorv_codes.run")).toInt(), 0);
        }
    }

    // The server's runs out of step with the codes (a table replaced by a restore, runs edited by
    // hand) never give a taken code: the proposal reads the codes, or makes the runs again.
    void serverRunsOutOfStepFallBackToTheCodes() {
        if (!m_onServer) QSKIP("a matter of servers");
        TestProgramFolder folder(true);
        const QString db = folder.subjectDatabase();
        addSubjects(db, {"2", "3", "4", "1"});
        RecordSet seat;
        QVERIFY(seat.open(db, QStringLiteral("SELECT * FROM IDE ")));
        QCOMPARE(ProposeCode(seat.database()), QStringLiteral("5"));
        QVERIFY(execSql(db, QStringLiteral("DELETE FROM zorv_codes.run")));
        QCOMPARE(ProposeCode(seat.database()), QStringLiteral("5"));
        QVERIFY(execSql(db, QStringLiteral("INSERT INTO zorv_codes.run (lo, hi) VALUES (1, 9) RETURNING lo")));
        QCOMPARE(ProposeCode(seat.database()), QStringLiteral("5"));
        // Triggers gone with a table made anew: the runs are made again from the codes.
        QVERIFY(execSql(db, QStringLiteral("DROP TRIGGER zorv_code_runs ON ide")));
        QVERIFY(execSql(db, QStringLiteral("INSERT INTO IDE (Code) VALUES ('5')")));
        QCOMPARE(ProposeCode(seat.database()), QStringLiteral("6"));
        QCOMPARE(queryValue(db, QStringLiteral("SELECT string_agg(lo || '-' || hi, ',') FROM zorv_codes.run")).toString(),
                 QStringLiteral("1-5"));
    }

    // Runs that disagree with the codes (a file edited by hand) never give a taken code.
    void runsOutOfStepFallBackToTheCodes() {
        if (m_onServer) QSKIP("the runs of taken numbers are kept in the file only");
        TestProgramFolder folder;
        const QString db = folder.subjectDatabase();
        addSubjects(db, {"2", "3", "4", "1"});
        QCOMPARE(ProposeCode(db), QStringLiteral("5"));
        // Without runs, nothing in CodeRun says that 2, 3 and 4 are taken. The run from 1 to 9
        // added afterwards errs the other way and would lead to 10. The codes themselves give 5
        // both times.
        QVERIFY(execSql(db, QStringLiteral("DELETE FROM CodeRun")));
        QCOMPARE(ProposeCode(db), QStringLiteral("5"));
        QVERIFY(execSql(db, QStringLiteral("INSERT INTO CodeRun (lo, hi) VALUES (1, 9)")));
        QCOMPARE(ProposeCode(db), QStringLiteral("5"));
    }

    // On a server made by the clinic's set-up file, the seats' role makes and keeps the runs.
    void clinicSetUpKeepsTheRunsForTheSeatsRole() {
        if (!m_onServer) QSKIP("a matter of servers");
        TestProgramFolder folder;
        addSubjects(folder.subjectDatabase(), {"2", "3", "4", "1"});
        const ClinicDatabase clinic = SetUpClinicDatabase();
        QVERIFY2(clinic.isValid(), qPrintable(clinic.error));
        const QString server = TestServer::shared().address(clinic.app, folder.path(QStringLiteral("clinic.pgpass")));
        const store::MigrationResult moved = store::MigrateToServer(folder.subjectDatabase(), server);
        QVERIFY2(moved.ok, qPrintable(moved.message));
        RecordSet seat;
        QVERIFY(seat.open(server, QStringLiteral("SELECT * FROM IDE ")));
        bool failed = true;
        QCOMPARE(ProposeCode(seat.database(), &failed), QStringLiteral("5"));
        QVERIFY(!failed);
        QVERIFY(execSql(server, QStringLiteral("INSERT INTO IDE (Code) VALUES ('5')")));
        QCOMPARE(ProposeCode(seat.database(), &failed), QStringLiteral("6"));
        QCOMPARE(queryValue(server, QStringLiteral("SELECT string_agg(lo || '-' || hi, ',') FROM zorv_codes.run")).toString(),
                 QStringLiteral("1-5"));
    }

    void deletedLastSubjectsCodeIsProposedAgain() {
        TestProgramFolder folder(m_onServer);
        addSubjects(folder.subjectDatabase(), {"1", "2", "3"});
        // Row 3 was the last one, so 2 becomes the last code and 3 is free again.
        QVERIFY(execSql(folder.subjectDatabase(), QStringLiteral("DELETE FROM IDE WHERE Code = '3'")));
        QCOMPARE(ProposeCode(folder.subjectDatabase()), QStringLiteral("3"));
    }

    void missingDatabaseGivesNoProposal() {
        // A database that cannot be opened gives an empty text, as an empty table does, so a
        // caller cannot tell the two apart by the result.
        QCOMPARE(ProposeCode(QStringLiteral("/nonexistent/DBZorv.mdb")), QString());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
ZORV_TEST_MAIN_ON_BOTH_ENGINES(tst_ProposeCode)
#include "tst_ProposeCode.moc"
