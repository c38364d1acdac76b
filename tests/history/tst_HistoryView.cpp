/*
 * Checks one subject's history as a table, a chart and a PDF. Most tests build it with
 * twoAdministrations(), which calls the history functions in the order the program needs: note the
 * way, record the scores, start the retest, note and record again. The windows and reports read
 * the database when they are built, so rows, skin and centre name are written first. Drawings are
 * judged by counting or locating pixels in the scale colours, and PDFs by their text and page
 * count.
 */
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

#include "NoticeCatcher.h"
#include "PdfPages.h"
#include "TestMain.h"
#include "TestShell.h"
#include "records/Administrations.h"
#include "history/HistoryChart.h"

#include <QFile>
#include "history/HistoryReport.h"
#include "history/HistoryWindow.h"
#include "report/ReportPreview.h"

// A subject's history as the examiner reads it: the table with the change since the first
// administration, the chart of the three scales, and the same on paper.
class tst_HistoryView final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Declared last so that it is destroyed before the shell, as in cleanup().
    std::unique_ptr<NoticeCatcher> m_notices;

    QString db() const { return m_test->folder.subjectDatabase(); }

    // Two administrations of subject 7: the first keyed from a sheet, the retest on screen.
    void twoAdministrations() {
        // Only item 1 is answered: the scores below are passed in ready-made, so the sheet need
        // not add up to them.
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName, LName, Sen, Jens) "
                                             "VALUES ('7', 'سارا', 'احمدی', '27', 'زن')")));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code, \"1\") VALUES ('7', '1')")));
        QVERIFY(history::NoteWay(db(), QStringLiteral("7"), history::kKeyedSheet));
        // The time is given, so the dates in the table are known in advance: 30 July 2024 is
        // 1403/05/09, and 22 October 2024 in the second call is 1403/08/01.
        QVERIFY(history::RecordScoring(db(), QStringLiteral("7"), {}, {"30", "15", "25"},
                                       QDateTime(QDate(2024, 7, 30), QTime(10, 20, 30))));
        // Closes the first administration. Without this the second RecordScoring() would rewrite
        // that row instead of adding one.
        QCOMPARE(history::StartRetest(db(), QStringLiteral("7")), history::RetestOutcome::Started);
        QVERIFY(history::NoteWay(db(), QStringLiteral("7"), history::kOnScreen));
        QVERIFY(history::RecordScoring(db(), QStringLiteral("7"), {}, {"18", "17", "20"},
                                       QDateTime(QDate(2024, 10, 22), QTime(9, 5, 0))));
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        m_notices = std::make_unique<NoticeCatcher>();
    }
    void cleanup() {
        m_notices.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void tableShowsEachAdministrationWithItsChangeSinceTheFirst() {
        twoAdministrations();
        history::HistoryWindow window(m_test->shell, QStringLiteral("7"));
        auto* table = window.findChild<QTableWidget*>(QStringLiteral("TableHistory"));
        QCOMPARE(table->rowCount(), 2);
        // Reads a row across all columns. item() gives null for a cell that was never set, so the
        // table must hold an item even where the text is blank, as in the change columns of the
        // first row.
        const auto row = [table](int r) {
            QStringList cells;
            for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
            return cells;
        };
        QCOMPARE(row(0),
                 (QStringList{"1", "1403/05/09", "10:20:30", "پاسخنامه", "30", "15", "25", "", "", ""}));
        // Changes are this row less the first: 18 - 30 = -12, 17 - 15 = +2 and 20 - 25 = -5. A
        // rise carries its plus sign.
        QCOMPARE(row(1), (QStringList{"2", "1403/08/01", "09:05:00", "روی صفحه", "18", "17", "20", "-12",
                                      "+2", "-5"}));
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("LabelSubject"))
                    ->text()
                    .contains(QStringLiteral("سارا احمدی")));
    }

    // On screen the chart wears the skin (a dark one gives a dark chart); on paper it stays white.
    void theChartOnScreenFollowsTheSkin() {
        twoAdministrations();
        // The skin is chosen by the number in this file. It must be written and closed before the
        // window is built, since closing is what flushes the text to disk.
        QFile skin(m_test->folder.installation().skinNameFile());
        QVERIFY(skin.open(QIODevice::WriteOnly | QIODevice::Truncate));
        skin.write("25\n");
        skin.close();
        history::HistoryWindow window(m_test->shell, QStringLiteral("7"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* chart = window.findChild<QWidget*>(QStringLiteral("HistoryChart"));
        QVERIFY(chart);
        const QImage shown = chart->grab().toImage();
        // A pixel close to the corner stands for the background. Grey runs from 0 to 255, so below
        // 100 is clearly dark.
        QVERIFY2(qGray(shown.pixel(3, 3)) < 100, qPrintable(QColor(shown.pixel(3, 3)).name()));
        const QImage printed =
            history::HistoryChartImage(history::LoadHistory(db(), QStringLiteral("7")), QSize(300, 200));
        // The same history drawn through HistoryChartImage() must stay white although the dark
        // skin is still set.
        QCOMPARE(QColor(printed.pixel(3, 3)), QColor(Qt::white));
    }

    void subjectWithoutHistoryIsToldSoAndHasNothingToPrint() {
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName) VALUES ('9', 'علی')")));
        history::HistoryWindow window(m_test->shell, QStringLiteral("9"));
        QCOMPARE(window.findChild<QTableWidget*>(QStringLiteral("TableHistory"))->rowCount(), 0);
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("LabelSubject"))
                    ->text()
                    .contains(QStringLiteral("هنوز آزمونی")));
        // With no administrations there is nothing to export, so the button is disabled.
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("CommandPdf"))->isEnabled());
    }

    void chartDrawsEachScaleAtItsShareOfTheMaximum() {
        twoAdministrations();
        const QImage image =
            history::HistoryChartImage(history::LoadHistory(db(), QStringLiteral("7")), QSize(600, 400));
        for (int scale = 0; scale < 3; ++scale)
            QVERIFY2(pdf::CountColour(image, image.rect(), history::ScaleColour(scale), 30) > 100,
                     qPrintable(QStringLiteral("scale %1").arg(scale)));
        // Behaviour falls from 30/36 to 18/36: its first point (right) is higher than its second.
        const QColor red = history::ScaleColour(0);
        // Both start at the image height, one past the last row, so the first matching pixel in a
        // band always replaces them. Rows count downwards, so the smallest y is the highest point.
        int rightTop = image.height();
        int leftTop = image.height();
        for (int y = 60; y < image.height() - 60; ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Adds up the differences in red, green and blue and passes over a pixel more than
                // 30 away, which still admits slightly blended edges of the line.
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - red.red()) + qAbs(c.green() - red.green()) + qAbs(c.blue() - red.blue()) >
                    30)
                    continue;
                // In an image 600 wide the right band starts after x = 360 and the left one ends
                // before x = 240. The middle is left out, as the line there lies between the two
                // points.
                if (x > image.width() * 3 / 5) rightTop = qMin(rightTop, y);
                if (x < image.width() * 2 / 5) leftTop = qMin(leftTop, y);
            }
        QVERIFY2(rightTop < leftTop, qPrintable(QStringLiteral("%1 %2").arg(rightTop).arg(leftTop)));
    }

    void pdfHoldsTheSubjectTheTableAndTheChart() {
        twoAdministrations();
        // The centre's name on paper comes from the Theme table of the settings database, so it is
        // set before the report is made.
        QVERIFY(execSql(m_test->folder.settingsDatabase(),
                        QStringLiteral("UPDATE Theme SET Name = 'مرکز مشاوره آرامش'")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.pdf"));
        history::HistoryWindow window(m_test->shell, QStringLiteral("7"));
        // A name typed without its extension gets it.
        m_test->prompts.expectSaveFileName(dir.filePath(QStringLiteral("history")));
        QVERIFY(window.exportPdf());
        // The first prompt shown is the save dialog, and its text is the suggested path, which
        // carries the subject's code.
        QVERIFY(m_test->prompts.shown().first().text.endsWith(QStringLiteral("/History-7.pdf")));
        QCOMPARE(pdf::PageCount(path), 1);
        // The text layer keeps a right-to-left mark after a blank beside a number; signs and
        // digits are compared without it.
        const QString text = pdf::Text(path, 1).remove(QChar(0x200F));
        for (const QString& expected :
             {QStringLiteral("مرکز مشاوره آرامش"), HistoryReport::title(), QStringLiteral("سارا"),
              QStringLiteral("1403/05/09"), QStringLiteral("1403/08/01"), QStringLiteral("تغییر رفتار")})
            QVERIFY2(pdf::HasWords(text, expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
        // Changes read sign first.
        for (const QString& expected : {QStringLiteral("-12"), QStringLiteral("+2")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
        // At 72 dots per inch the lines are thin and blend with the paper, so the tolerance is
        // wider and the required count lower than for the chart image.
        const QImage page = pdf::Page(path, 1, 72);
        for (int scale = 0; scale < 3; ++scale)
            QVERIFY(pdf::CountColour(page, page.rect(), history::ScaleColour(scale), 40) > 20);
    }

    void manyAdministrationsRunOntoMorePagesUnderTheirTitles() {
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('7')")));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code, \"1\") VALUES ('7', '1')")));
        for (int i = 0; i < 40; ++i) {
            // The remainder keeps the first score between 0 and 35, within its maximum of 36:
            // round 36 starts again at 0.
            QVERIFY(
                history::RecordScoring(db(), QStringLiteral("7"), {}, {QString::number(i % 36), "1", "1"}));
            // The retest of the round before emptied the sheet, so an answer is put back before
            // the next retest is started.
            QVERIFY(execSql(db(), QStringLiteral("UPDATE Answer SET \"1\" = '1' WHERE Code = '7'")));
            // The last administration stays open, which leaves 40 in all: 39 closed by a retest
            // and the one just scored.
            if (i < 39)
                QCOMPARE(history::StartRetest(db(), QStringLiteral("7")), history::RetestOutcome::Started);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.pdf"));
        // Makes the report without a window, from the installation and the code alone.
        const std::unique_ptr<HistoryReport> report =
            history::MakeHistoryReport(m_test->folder.installation(), QStringLiteral("7"));
        QVERIFY(WriteReportPdf(*report, path));
        QCOMPARE(pdf::PageCount(path), 2);
        // The column titles must be repeated on the second page, and the last administration,
        // number 40, must have reached it.
        QVERIFY(pdf::HasWords(pdf::Text(path, 2), QStringLiteral("تغییر احساس")));
        QVERIFY(pdf::Lines(path, 2).join('\n').contains(QStringLiteral("40")));
    }
};

ZORV_TEST_MAIN(tst_HistoryView)
#include "tst_HistoryView.moc"
