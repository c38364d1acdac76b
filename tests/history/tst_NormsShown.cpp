/*
 * Follows norm rows from a CSV file or typed cells through the editor into the settings database,
 * and from there into the scoring window and its chart. Each test gets a new TestShell, whose
 * folder holds the settings and subject databases, and cleanup checks its prompts before letting
 * it go. Answers to dialogs are queued on the prompts before the call or click that asks for them.
 * Stored results are read back by SQL, so they are checked apart from what the editor shows.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "history/NormEditor.h"
#include <QHeaderView>
#include <QComboBox>
#include "records/Norms.h"
#include "scoring/ProfileChartWindow.h"
#include "scoring/ScoringWindow.h"

// Norms the clinic enters, from the editor to the windows: the editor's import and checks, and
// the T-scores the scoring window and the chart show only where a norm row fits the subject.
class tst_NormsShown final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Created after m_test and released before it, in cleanup as well as by the order of the
    // members.
    std::unique_ptr<NoticeCatcher> m_notices;
    // Lives as long as the test object, so it serves all tests of the class; the files in it go
    // when the object does.
    QTemporaryDir m_files;

    QString settings() const { return m_test->folder.settingsDatabase(); }
    // Counts in the database itself, which tells rows that are merely in the editor's table from
    // rows that were saved.
    int storedNorms() const {
        return queryValue(settings(), QStringLiteral("SELECT count(*) FROM Norm")).toInt();
    }
    // Each call writes a new file, norms1.csv, norms2.csv and so on, since the counter isn't reset
    // between tests. The QFile closes on return, so the text is on disk before the caller uses the
    // path.
    QString csvFile(const QString& text) {
        const QString path = m_files.filePath(QStringLiteral("norms%1.csv").arg(++m_fileCount));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
        return path;
    }
    int m_fileCount = 0;

    // Registers subject 7 with the given sex and age and stores the answer 2 for all 30 items, so
    // the raw scores are the same in each test that calls it. The age is text and may be empty.
    void scoredSubject(const QString& sex, const QString& age) {
        const QString db = m_test->folder.subjectDatabase();
        QVERIFY(execSql(
            db,
            QStringLiteral(
                "INSERT INTO IDE (Code, FName, LName, Sen, Jens) VALUES ('7', 'سارا', 'احمدی', ?, ?)"),
            {age, sex}));
        QString columns = QStringLiteral("Code");
        QString marks = QStringLiteral("'7'");
        for (int item = 1; item <= 30; ++item) {
            // The item columns are named by bare numbers, so they must be quoted; without the
            // quotes SQL would read a number and not a column name.
            columns += QStringLiteral(", \"%1\"").arg(item);
            marks += QStringLiteral(", '2'");
        }
        QVERIFY(execSql(db, QStringLiteral("INSERT INTO Answer (%1) VALUES (%2)").arg(columns, marks)));
    }

private slots:
    // Runs before every test and every data row, so no norm or subject is carried over from one to
    // the next.
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        m_notices = std::make_unique<NoticeCatcher>();
    }
    // The prompts belong to m_test, so they are checked before it is released. An answer that was
    // queued but never asked for fails the test, just as an error in the prompts does.
    void cleanup() {
        m_notices.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void importedRowsAreStoredOnSave() {
        history::NormEditor editor(m_test->shell);
        QCOMPARE(editor.findChild<QTableWidget*>(QStringLiteral("TableNorms"))->rowCount(),
                 0);  // nothing shipped
        // The file name must be queued before importCsv, which asks for it.
        m_test->prompts.expectOpenFileName(
            csvFile(QStringLiteral("scale,sex,age_from,age_to,mean,sd,source\n"
                                   "رفتار,زن,18,40,20,5,نمونه بالینی تهران\n"
                                   "Fekr,زن,18,40,10,4,نمونه بالینی تهران\n")));
        QVERIFY(editor.importCsv());
        // The import fills only the editor; nothing reaches the database until save.
        QCOMPARE(storedNorms(), 0);
        QVERIFY(editor.save());
        QCOMPARE(storedNorms(), 2);
        // Sorted by rowid, so the single value read is that of the first imported row. The file
        // wrote its scale in Persian, and the stored key is Raftar.
        QCOMPARE(queryValue(settings(),
                            QStringLiteral(
                                "SELECT Scale || Sex || AgeFrom || '-' || AgeTo FROM Norm ORDER BY rowid"))
                     .toString(),
                 QStringLiteral("Raftarزن18-40"));
        // The editor opens on what was stored.
        history::NormEditor again(m_test->shell);
        // A second editor on the same shell can know these rows only from the database.
        QCOMPARE(again.rows().size(), 2);
        QCOMPARE(again.rows().at(0).source, QStringLiteral("نمونه بالینی تهران"));
    }

    // Scale and sex are chosen from drop-downs of their allowed values; the editor says which
    // scales and sexes have no norm row yet; each heading fits its column.
    void scaleAndSexAreChosenAndMissingPairsAreNamed() {
        history::NormEditor editor(m_test->shell);
        editor.show();
        // The window must really be on screen: the column widths are measured below, and the
        // drop-downs are checked with isVisible.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* table = editor.findChild<QTableWidget*>(QStringLiteral("TableNorms"));
        auto* missing = editor.findChild<QLabel*>(QStringLiteral("LabelMissingNorms"));
        // With an empty table this pair has no row yet, so it must be named.
        QVERIFY(missing->text().contains(QStringLiteral("رفتار، مرد")));
        // Each heading needs its text width plus 16 pixels. The last column is left out of the
        // check.
        for (int column = 0; column + 1 < table->columnCount(); ++column) {
            const QString title = table->horizontalHeaderItem(column)->text();
            QVERIFY2(table->horizontalHeader()->fontMetrics().horizontalAdvance(title) + 16 <=
                         table->columnWidth(column),
                     qPrintable(title));
        }
        QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("CommandAddNorm")), Qt::LeftButton);
        // The new row's scale opens as a drop-down of the three scales.
        auto* scale = table->findChild<QComboBox*>();
        QVERIFY(scale && scale->isVisible());
        QStringList offered;
        for (int i = 0; i < scale->count(); ++i) offered << scale->itemText(i);
        QCOMPARE(offered, (QStringList{"رفتار", "فکر", "احساس"}));
        scale->setCurrentIndex(1);
        // Tab commits the choice from the drop-down to the table's item, which is what the next
        // line reads.
        QTest::keyClick(scale, Qt::Key_Tab);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("فکر"));
        // Tab moves on to the sex, a drop-down of its own (the scale's box goes once it is left).
        const auto sexBox = [table]() -> QComboBox* {
            for (QComboBox* box : table->findChildren<QComboBox*>())
                if (box->isVisible() && box->count() == 2) return box;
            return nullptr;
        };
        // The box for the sex may open only after further events, so this keeps processing them
        // until it appears or the time runs out.
        QTRY_VERIFY(sexBox());
        QComboBox* sex = sexBox();
        QCOMPARE(sex->itemText(0), QStringLiteral("مرد"));
        QCOMPARE(sex->itemText(1), QStringLiteral("زن"));
        sex->setCurrentIndex(1);
        QTest::keyClick(sex, Qt::Key_Tab);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("زن"));
        // Five pairs are still without a row; this one no longer is.
        QVERIFY(!missing->text().contains(QStringLiteral("فکر، زن")));
        for (const char* pair : {"رفتار، مرد", "رفتار، زن", "فکر، مرد", "احساس، مرد", "احساس، زن"})
            QVERIFY2(missing->text().contains(QString::fromUtf8(pair)), pair);
    }

    void badFileIsRefusedWholeAndNamesItsRows() {
        history::NormEditor editor(m_test->shell);
        // This file has no heading, and its first line still counts as row 1. Row 2 shares age 40
        // with row 1, and row 3 is wrong twice, in its sex and in its SD of 0.
        m_test->prompts.expectOpenFileName(
            csvFile(QStringLiteral("Raftar,زن,18,40,20,5,a\n"
                                   "Raftar,زن,40,60,20,5,a\n"
                                   "Fekr,female,18,40,10,0,a\n")));
        QVERIFY(!editor.importCsv());
        // All the errors arrive in one message, including both of row 3, so a user can correct the
        // file in one go.
        const QString told = m_test->prompts.last()->text;
        QVERIFY2(told.contains(QStringLiteral("ردیف 2: بازه سنی با ردیف 1")), qPrintable(told));
        QVERIFY(told.contains(QStringLiteral("ردیف 3: جنس «female» شناخته نیست")));
        QVERIFY(told.contains(QStringLiteral("ردیف 3: انحراف معیار باید بیشتر از صفر باشد.")));
        // Row 1 is good by itself but isn't taken over either.
        QCOMPARE(editor.findChild<QTableWidget*>(QStringLiteral("TableNorms"))->rowCount(), 0);
    }

    void typedRowsAreCheckedBeforeAnythingIsStored() {
        QVERIFY(history::SaveNorms(settings(), {{"Raftar", "مرد", 18, 40, 20, 5, "a"}}));
        history::NormEditor editor(m_test->shell);
        auto* table = editor.findChild<QTableWidget*>(QStringLiteral("TableNorms"));
        // Makes room for the stored row, the row typed below and a third that stays without items.
        table->setRowCount(3);
        const QStringList cells{"احساس", "زن", "18", "40", "15", "-1", "b"};
        // The table takes ownership of each item, so none is deleted here.
        for (int c = 0; c < cells.size(); ++c) table->setItem(1, c, new QTableWidgetItem(cells[c]));
        QVERIFY(!editor.save());
        QVERIFY(m_test->prompts.last()->text.contains(
            QStringLiteral("ردیف 2: انحراف معیار باید بیشتر از صفر باشد.")));
        // The refused save leaves the earlier row as it was, and the typed one isn't stored. The
        // SD comes back as 5.0 because the database holds it as a real number.
        QCOMPARE(queryValue(settings(), QStringLiteral("SELECT Scale || SD FROM Norm")).toString(),
                 QStringLiteral("Raftar5.0"));
    }

    void scoringShowsTScoresWhereANormFitsAndHandsThemToTheChart() {
        // The only Ehsas row below is for men, so this woman of 27 gets readings for two scales
        // and the third is left out of the line.
        scoredSubject(QStringLiteral("زن"), QStringLiteral("27"));
        // Behaviour 24: z = (24 - 20) / 5 = .8, T 58, Phi(.8) = .788; thought 13: z = .75, T 58 (57.5), 77.
        QVERIFY(history::SaveNorms(settings(), {{"Raftar", "زن", 18, 40, 20, 5, "نمونه تهران"},
                                                {"Fekr", "زن", 18, 40, 10, 4, "نمونه تهران"},
                                                {"Ehsas", "مرد", 18, 40, 10, 4, "نمونه مردان"}}));
        ScoringWindow window(m_test->shell);
        // The first button asks for the subject's code, so the answer has to be queued before the
        // click.
        m_test->prompts.expectText(QStringLiteral("7"));
        window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        auto* norms = window.findChild<QLabel*>(QStringLiteral("LabelNorms"));
        // Asks isHidden and not isVisible: the window itself is never shown, so isVisible would be
        // false for every child.
        QVERIFY(!norms->isHidden());
        // The line has a band of its own: under the details, clear of the window's bottom edge.
        const QRect details = window.findChild<QWidget*>(QStringLiteral("Frame5"))->geometry();
        QVERIFY(norms->geometry().top() > details.bottom());
        QVERIFY(norms->geometry().bottom() <= window.height() - 8);
        // Measures the text wrapped to the label's own width; if it were higher than the label,
        // its last line would be cut off.
        QVERIFY(norms->fontMetrics().boundingRect(norms->contentsRect(), Qt::TextWordWrap, norms->text()).height() <=
                norms->contentsRect().height());
        // The percentile .788 is shown as 79. Both rows have the same source, which is named once.
        QCOMPARE(norms->text(),
                 QStringLiteral("نمره T (صدک) — رفتار: 58 (79)؛ فکر: 58 (77)\nهنجار: نمونه تهران"));
        window.findChild<QPushButton*>(QStringLiteral("Command5"))->click();
        QVERIFY(window.chart());
        // The chart must carry the same text as the scoring window, not a reading of its own.
        QCOMPARE(window.chart()->normText(), norms->text());
        auto* shown = window.chart()->findChild<QLabel*>(QStringLiteral("lblNorms"));
        QVERIFY(shown && !shown->isHidden());
        // The band sits inside the window, above the buttons, so the printed capture holds it.
        QVERIFY(window.chart()->rect().contains(shown->geometry()));
        QVERIFY(shown->geometry().bottom() <
                window.chart()->findChild<QWidget*>(QStringLiteral("frmr"))->geometry().top());
        window.chart()->close();
    }

    // The stored row covers women from 18 to 40, and each case misses it in one way: the other
    // sex, one year too old, or no age at all.
    void withoutAFittingNormTheWindowsShowWhatTheyShowedBefore_data() {
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("age");
        QTest::newRow("other sex") << "مرد"
                                   << "27";
        QTest::newRow("older") << "زن"
                               << "41";
        QTest::newRow("age not a number") << "زن"
                                          << "";
    }
    void withoutAFittingNormTheWindowsShowWhatTheyShowedBefore() {
        QFETCH(QString, sex);
        QFETCH(QString, age);
        scoredSubject(sex, age);
        QVERIFY(history::SaveNorms(settings(), {{"Raftar", "زن", 18, 40, 20, 5, "a"}}));
        ScoringWindow window(m_test->shell);
        // A new chart that was given nothing serves as the measure: without a norm the chart must
        // keep this size and make no room for a band.
        const QSize before = ProfileChartWindow(m_test->shell).size();
        m_test->prompts.expectText(QStringLiteral("7"));
        window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("LabelNorms"))->isHidden());
        window.findChild<QPushButton*>(QStringLiteral("Command5"))->click();
        QCOMPARE(window.chart()->normText(), QString());
        QCOMPARE(window.chart()->size(), before);
        window.chart()->close();
    }
};

ZORV_TEST_MAIN(tst_NormsShown)
#include "tst_NormsShown.moc"
