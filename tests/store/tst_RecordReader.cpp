#include "TestMain.h"
#include "TestProgramFolder.h"
#include "store/Database.h"
#include "store/RecordReader.h"
#include "store/RecordSet.h"

// Reading the rows a record set shows, window by window, as a report does: the same rows in the
// same order whichever row is asked for first, and a printout's reads in one snapshot.
class tst_RecordReader final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> m_folder;
    static constexpr int kWindow = store::RecordReader::kWindowRows;

    QString db() const { return m_folder->subjectDatabase(); }
    // count subjects coded 1 … count, in groups A, B, C by turns, in one transaction.
    void addSubjects(int count) {
        store::Database file;
        QVERIFY(file.open(db()));
        QVERIFY(file.exec(QStringLiteral("BEGIN")));
        store::Statement insert = file.prepare(QStringLiteral("INSERT INTO IDE (Code, \"Group\") VALUES (?, ?)"));
        for (int n = 1; n <= count; ++n) {
            insert.reset();
            insert.bind(1, QString::number(n));
            insert.bind(2, QString(QChar(u'A' + (n - 1) % 3)));
            QVERIFY(insert.run());
        }
        QVERIFY(file.exec(QStringLiteral("COMMIT")));
    }
    QStringList codes(const RecordSet& set) const {
        QStringList shown;
        const int column = set.columnIndex(QStringLiteral("Code"));
        for (int row = 0; row < set.recordCount(); ++row) shown << set.valueAt(row, column).toString();
        return shown;
    }

private slots:
    void init() {
        m_folder = std::make_unique<TestProgramFolder>();
        QVERIFY(m_folder->isValid());
    }

    // Rows with gaps in their rowids (deleted subjects), a filter, and rows added after the set
    // was opened: the reader shows what the record set shows, asked in any order.
    void showsTheRowsOfItsRecordSetInAnyOrder_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("deleted");  // rows deleted before the set opens
        QTest::addColumn<QList<int>>("order");
        const QString gaps = QStringLiteral("CAST(Code AS INTEGER) % 7 = 3");
        const QString firstRows = QStringLiteral("CAST(Code AS INTEGER) <= 5");
        const QList<int> jumps{-1, 0, kWindow * 2 + 5, kWindow - 1, kWindow};
        QTest::newRow("all with gaps, front to back") << QString() << gaps << QList<int>{};
        QTest::newRow("all with gaps, last row first") << QString() << gaps << jumps;
        QTest::newRow("all, no gaps, last row first") << QString() << QString() << jumps;
        QTest::newRow("first rows deleted, no gaps after") << QString() << firstRows << jumps;
        QTest::newRow("group B, back to front") << QStringLiteral("B") << gaps << QList<int>{-1, kWindow + 1, 2, 1};
    }
    void showsTheRowsOfItsRecordSetInAnyOrder() {
        QFETCH(QString, group);
        QFETCH(QString, deleted);
        QFETCH(QList<int>, order);
        addSubjects(kWindow * 4 + 17);
        if (!deleted.isEmpty()) QVERIFY(execSql(db(), QStringLiteral("DELETE FROM IDE WHERE ") + deleted));
        RecordSet set;
        QVERIFY(set.open(db(), QStringLiteral("SELECT * FROM IDE ")));
        if (!group.isEmpty()) QVERIFY(set.filter(QStringLiteral("group"), group));
        addSubjects(5);  // after the set was opened: not shown
        const QStringList expected = codes(set);

        store::RecordReader reader;
        QVERIFY2(reader.open(db(), set.selection()), qPrintable(reader.lastError()));
        QCOMPARE(reader.rowCount(), expected.size());
        const int column = reader.columnIndex(QStringLiteral("code"));
        QVERIFY(column >= 0);
        for (int row : order) {
            const int at = row < 0 ? expected.size() - 1 : row;
            QCOMPARE(reader.value(at, column).toString(), expected[at]);
        }
        QStringList read;
        for (int row = 0; row < expected.size(); ++row) read << reader.value(row, column).toString();
        QCOMPARE(read, expected);
        QVERIFY(reader.value(expected.size(), column).isNull());
        QVERIFY(reader.value(-1, column).isNull());
    }

    void aFilterOnAnUnknownFieldShowsNoRows() {
        addSubjects(3);
        RecordSet set;
        QVERIFY(set.open(db(), QStringLiteral("SELECT * FROM IDE ")));
        QVERIFY(!set.filter(QStringLiteral("NoSuchField"), QStringLiteral("A")));
        store::RecordReader reader;
        QVERIFY(reader.open(db(), set.selection()));
        QCOMPARE(reader.rowCount(), 0);
        QVERIFY(reader.value(0, 0).isNull());
    }

    // A printout counts its rows and reads them in one read transaction: a subject deleted by
    // another connection meanwhile cannot leave a page short of the rows it was planned for.
    void aReadIsOneSnapshot() {
        addSubjects(kWindow + 10);
        RecordSet set;
        QVERIFY(set.open(db(), QStringLiteral("SELECT * FROM IDE ")));
        store::RecordReader reader;
        QVERIFY(reader.open(db(), set.selection()));
        QVERIFY(reader.beginRead());
        QCOMPARE(reader.rowCount(), kWindow + 10);
        const int code = reader.columnIndex(QStringLiteral("Code"));
        QCOMPARE(reader.value(0, code).toString(), QStringLiteral("1"));

        store::Database other;
        QVERIFY(other.open(db()));
        other.exec(QStringLiteral("PRAGMA busy_timeout=0"));
        QVERIFY(!other.exec(QStringLiteral("DELETE FROM IDE WHERE Code = '130'")));
        QCOMPARE(reader.value(kWindow + 9, code).toString(), QStringLiteral("138"));
        reader.endRead();

        // Once it has ended, the file is free again, and the next read sees the change.
        QVERIFY(other.exec(QStringLiteral("DELETE FROM IDE WHERE Code = '130'")));
        QVERIFY(reader.beginRead());
        QCOMPARE(reader.rowCount(), kWindow + 9);
        QCOMPARE(reader.value(kWindow + 8, code).toString(), QStringLiteral("138"));
        reader.endRead();
    }
};

ZORV_TEST_MAIN(tst_RecordReader)
#include "tst_RecordReader.moc"
