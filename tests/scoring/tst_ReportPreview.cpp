/*
 * Drives a report preview window through its actions, keys and scripted file dialogs, then checks
 * the page view, the window and the PDF files written. Some tests feed the preview invented rows
 * that record which row numbers were read; others fill a temporary database and read the resulting
 * PDF back by page area. Each test starts with a fresh shell and an empty record of rows, and
 * afterwards every preview still open is deleted before that shell goes. Answers for file dialogs
 * have to be queued before the action that asks for them, and a test that leaves one unused fails
 * in the cleanup.
 */
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QStandardPaths>
#include <QDir>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <set>

#include "NoticeCatcher.h"
#include "PdfPages.h"
#include "TestMain.h"
#include "TestShell.h"
#include "TypeText.h"
#include "scoring/SubjectsReport.h"
#include "report/ReportPreview.h"
#include "scoring/PrintChartReport.h"
#include "scoring/PrintSubjectsReport.h"

namespace {

// Rows made up as they are asked for, noting which were asked.
struct CountedRows final : report::DataSource {
    int count;
    // Borrowed, not owned: the set has to outlive the report that holds this source, since
    // painting can read rows at any time while the preview is open.
    std::set<int>* asked;
    CountedRows(int rows, std::set<int>* seen) : count(rows), asked(seen) {}
    int rowCount() const override { return count; }
    QVariant value(int row, const QString&) const override {
        // A set keeps the row numbers sorted and unique, so a page painted twice leaves no trace,
        // and the lowest and highest row read are simply its two ends.
        asked->insert(row);
        return QString::number(row + 1);
    }
};

// The report takes ownership of the source, while the set stays with the test, which can look at
// it or clear it between steps.
std::unique_ptr<SubjectsReport> countedReport(int rows, std::set<int>* asked) {
    auto report = std::make_unique<SubjectsReport>();
    report->setDataSource(std::make_unique<CountedRows>(rows, asked));
    return report;
}

// For tests that open the preview through PrintSubjectsReport, which hands no window back to them.
// It returns the first preview among the top-level windows, so it relies on the cleanup having
// removed those of earlier tests.
ReportPreview* findPreview() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* preview = qobject_cast<ReportPreview*>(window)) return preview;
    return nullptr;
}

// The row-number column of a page of the report of subjects, in twips on an A4 page with 10 mm
// margins.
QRect numberColumn(int sectionTop, int rows) {
    // The report is centred in the printable width: 567 + (10771 - 9513) / 2 + 9046 puts the
    // column's left edge at 10242 twips. The rectangle adds 20 twips of slack on every side, and a
    // row is 378 twips high, so 8 rows give a height of 3064.
    constexpr int kMargin = 567, kPrintableWidth = 10771, kReportWidth = 9513;
    const int x = kMargin + (kPrintableWidth - kReportWidth) / 2 + 9046;
    return QRect(x - 20, kMargin + sectionTop - 20, 419 + 40, rows * 378 + 40);
}

const QString kClinic = QStringLiteral("کلينيک روانشناسي آرامش");

}  // namespace

// The report preview: pages painted as they come into view, page turning, zoom, printing, the
// PDF export, and a window that outlives the one that opened it.
class tst_ReportPreview final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // One folder for the whole run, not emptied between tests, so each test writes under file
    // names of its own. The check that a cancelled print leaves no file depends on that.
    QTemporaryDir m_out;
    std::set<int> m_asked;

    QString out(const QString& name) const { return m_out.filePath(name); }
    // Codes run from 1001 upwards, so the third subject is 1003. The clinic name is set as well,
    // because the tests look for it in the PDF text to know that a real page was written.
    void addSubjects(int count) {
        QVERIFY(execSql(m_test->folder.settingsDatabase(), QStringLiteral("UPDATE Theme SET Name = ?"), {kClinic}));
        for (int n = 1; n <= count; ++n)
            QVERIFY(execSql(m_test->folder.subjectDatabase(),
                            QStringLiteral("INSERT INTO IDE (Code, FName, LName) VALUES (?, 'مريم', 'حسيني')"),
                            {QString::number(1000 + n)}));
    }
    // Returns null when the window is not exposed in time. QVERIFY cannot be used here, as it
    // returns without a value, so callers check the pointer themselves.
    ReportPreview* open(std::unique_ptr<report::BandedReport> report, QWidget* caller = nullptr) {
        ReportPreview* preview = OpenReportPreview(std::move(report), m_test->prompts, caller);
        if (!QTest::qWaitForWindowExposed(preview)) return nullptr;
        return preview;
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        QVERIFY(m_out.isValid());
        m_asked.clear();
    }
    void cleanup() {
        // Guarded pointers, because deleting one preview could take another with it; the entry
        // would then be null, and deleting null does nothing.
        QList<QPointer<ReportPreview>> previews;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<ReportPreview*>(window)) previews << preview;
        for (const QPointer<ReportPreview>& preview : previews) delete preview.data();
        // Checked after the previews are gone, so that anything reported while they were being
        // destroyed counts too. The shell is reset last, since the previews were opened with its
        // prompts.
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void onlyThePagesInViewAreReadAndPainted() {
        constexpr int kRows = 100000;
        ReportPreview* preview = open(countedReport(kRows, &m_asked));
        QVERIFY(preview);
        report::PageView* view = preview->pageView();
        // The first page holds 32 rows and later ones 36; adding 35 before dividing rounds up. For
        // 100000 rows that is 1 + 100003 / 36 = 2778 pages.
        QCOMPARE(view->pageCount(), 1 + (kRows - 32 + 35) / 36);
        // Painting happens when the event loop gets to it, so the count is polled. At most two
        // pages may have been painted by then.
        QTRY_VERIFY(view->pagesPainted() > 0);
        QVERIFY(view->pagesPainted() <= 2);
        QVERIFY(!m_asked.empty());
        QCOMPARE(*m_asked.begin(), 0);
        // Rows 0 to 67 fill the first two pages, so a higher number means that a page out of view
        // was read.
        QVERIFY2(*m_asked.rbegin() < 32 + 36, qPrintable(QString::number(*m_asked.rbegin())));

        // The last page shows without the pages between being read.
        m_asked.clear();
        preview->findChild<QAction*>(QStringLiteral("CmdLastPage"))->trigger();
        QTRY_VERIFY(m_asked.count(kRows - 1) == 1);
        // The last page starts at row 99968 and the one before it at 99932. The limit, 99928, lets
        // both of them be read and nothing earlier.
        QVERIFY2(*m_asked.begin() >= kRows - 2 * 36, qPrintable(QString::number(*m_asked.begin())));
        QCOMPARE(preview->pageBox()->text(), QString::number(view->pageCount()));
    }

    void pagesTurnByButtonsAndByNumber_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("page");
        // Steps are either the object name of an action to trigger or, after an equals sign, text
        // to type into the page box. The expected page counts from 1.
        QTest::newRow("opens on the first") << QStringList{} << 1;
        QTest::newRow("next") << QStringList{"CmdNextPage"} << 2;
        QTest::newRow("last") << QStringList{"CmdLastPage"} << 6;
        QTest::newRow("last, previous") << QStringList{"CmdLastPage", "CmdPreviousPage"} << 5;
        QTest::newRow("last, first") << QStringList{"CmdLastPage", "CmdFirstPage"} << 1;
        QTest::newRow("typed 4") << QStringList{"=4"} << 4;
        // The box has to accept Persian digits, and afterwards it shows the page in Latin ones, as
        // the comparison with QString::number requires.
        QTest::newRow("typed ۳ on a Persian keyboard") << QStringList{"=۳"} << 3;
        // A number past the end goes to the last page instead of being refused.
        QTest::newRow("typed 60: past the last") << QStringList{"=60"} << 6;
    }
    void pagesTurnByButtonsAndByNumber() {
        QFETCH(QStringList, steps);
        QFETCH(int, page);
        // 32 rows on the first page, 36 on each after it: six pages.
        ReportPreview* preview = open(countedReport(200, &m_asked));
        QVERIFY(preview);
        QCOMPARE(preview->pageView()->pageCount(), 6);
        for (const QString& step : steps) {
            if (step.startsWith(QLatin1Char('='))) {
                QLineEdit* box = preview->pageBox();
                box->setFocus();
                // Without the selection the typed digits would join the number already in the box
                // instead of replacing it.
                box->selectAll();
                TypeText(box, step.mid(1));
                QTest::keyClick(box, Qt::Key_Return);
            } else {
                preview->findChild<QAction*>(step)->trigger();
            }
        }
        // The view counts pages from 0, the box and the test data from 1.
        QCOMPARE(preview->pageView()->currentPage() + 1, page);
        QCOMPARE(preview->pageBox()->text(), QString::number(page));
        QCOMPARE(preview->findChild<QAction*>(QStringLiteral("CmdPreviousPage"))->isEnabled(), page > 1);
        QCOMPARE(preview->findChild<QAction*>(QStringLiteral("CmdFirstPage"))->isEnabled(), page > 1);
        QCOMPARE(preview->findChild<QAction*>(QStringLiteral("CmdNextPage"))->isEnabled(), page < 6);
        QCOMPARE(preview->findChild<QAction*>(QStringLiteral("CmdLastPage"))->isEnabled(), page < 6);
        // The page shown is the one the view is scrolled to.
        QTRY_VERIFY(m_asked.count(page == 1 ? 0 : 32 + 36 * (page - 2)) == 1);
    }

    void zoomFitsAndStepsKeepingThePage() {
        ReportPreview* preview = open(countedReport(200, &m_asked));
        QVERIFY(preview);
        report::PageView* view = preview->pageView();
        const QSizeF a4(210, 297);
        // Width of the page on screen in pixels: A4 is 210 mm wide and an inch is 25.4 mm, so at
        // zoom 1 and 96 dots per inch it comes to about 794.
        const auto pageWidth = [view] { return view->zoom() * view->logicalDpiX() * 210 / 25.4; };

        QCOMPARE(view->fit(), report::PageView::Fit::Page);
        // Fitting the page bounds its height, which is the width times 297 / 210.
        QVERIFY(pageWidth() * a4.height() / a4.width() <= view->viewport()->height());
        preview->findChild<QAction*>(QStringLiteral("CmdFitWidth"))->trigger();
        // Fitting the width leaves 24 pixels of the viewport free in all; the tolerance of 2
        // absorbs rounding.
        QVERIFY(qAbs(pageWidth() - (view->viewport()->width() - 24)) < 2);
        QVERIFY(preview->findChild<QAction*>(QStringLiteral("CmdFitWidth"))->isChecked());
        QVERIFY(!preview->findChild<QAction*>(QStringLiteral("CmdFitPage"))->isChecked());

        // Page index 2 is the third page, hence the "3" expected in the box once the zooming is
        // done. Zooming has to keep this page current rather than jump back to the first.
        view->showPage(2);
        const double fitted = view->zoom();
        preview->findChild<QAction*>(QStringLiteral("CmdZoomIn"))->trigger();
        QVERIFY(qAbs(view->zoom() - fitted * 1.25) < 1e-9);
        QCOMPARE(view->fit(), report::PageView::Fit::None);
        QVERIFY(!preview->findChild<QAction*>(QStringLiteral("CmdFitWidth"))->isChecked());
        QCOMPARE(view->currentPage(), 2);
        preview->findChild<QAction*>(QStringLiteral("CmdZoomOut"))->trigger();
        preview->findChild<QAction*>(QStringLiteral("CmdZoomOut"))->trigger();
        // One step in and two steps out leave the zoom one step below the fitted one, because each
        // step multiplies or divides by 1.25.
        QVERIFY(qAbs(view->zoom() - fitted / 1.25) < 1e-9);
        QCOMPARE(view->currentPage(), 2);
        QCOMPARE(preview->pageBox()->text(), QStringLiteral("3"));

        // Zoomed as far as it goes, a page too large to keep as a picture is still painted, on
        // the screen itself: white paper with ink on it.
        for (int i = 0; i < 20; ++i) preview->findChild<QAction*>(QStringLiteral("CmdZoomIn"))->trigger();
        // Twenty steps of 1.25 would be a factor of about 87 if nothing stopped them, so this asks
        // just for a zoom well beyond the fitted one, without tying the test to the exact limit.
        QVERIFY(view->zoom() > 5);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
        const QImage shown = view->viewport()->grab().toImage();
        // Every second pixel is sampled in both directions, a quarter of them all. Requiring a
        // sixteenth of the full area to be white therefore means a quarter of the samples: for 800
        // by 600 pixels, more than 30000 of 120000.
        int paper = 0, ink = 0;
        for (int y = 0; y < shown.height(); y += 2)
            for (int x = 0; x < shown.width(); x += 2) {
                const QRgb pixel = shown.pixel(x, y);
                paper += pixel == qRgb(255, 255, 255);
                ink += qGray(pixel) < 100;
            }
        QVERIFY2(paper > shown.width() * shown.height() / 16, qPrintable(QString::number(paper)));
        QVERIFY(ink > 0);
    }

    // A page painted on its own, as the preview paints them, numbers its rows as the whole
    // printout does, whichever page came before it.
    void rowNumbersHoldOnAPagePaintedAlone() {
        addSubjects(40);
        const std::unique_ptr<SubjectsReport> report = MakeSubjectsReport(m_test->folder.installation(), {});
        QPdfWriter writer(out("pages.pdf"));
        writer.setResolution(1200);
        writer.setPageLayout(DefaultReportPage());
        // Reports are laid out in twips, 1440 to the inch, so at 1200 dots per inch one twip is
        // 5/6 of a device pixel. Dividing the writer's size by this gives the printable area in
        // twips, which both the page planning and the painting expect.
        const double perTwip = 1200 / 1440.0;
        const QSize area(int(writer.width() / perTwip), int(writer.height() / perTwip));
        const std::vector<report::PagePlan> pages = report->paginate(area.height());
        QCOMPARE(pages.size(), size_t(2));
        QPainter painter(&writer);
        // The second page comes first, with nothing painted before it, then again after the first
        // page. Numbering that merely carried on from the previous paint would go wrong in one of
        // these places.
        const int order[] = {1, 0, 1};
        for (size_t i = 0; i < std::size(order); ++i) {
            if (i > 0) writer.newPage();
            // Scaling multiplies into the current transform, so without the reset the second page
            // painted would be drawn at 25/36 of its size instead of 5/6.
            painter.resetTransform();
            painter.scale(perTwip, perTwip);
            report->paintPage(painter, pages[size_t(order[i])], area);
        }
        // The PDF file is completed when painting ends, so this has to come before the file is
        // read back.
        painter.end();
        QStringList second, first;
        for (int n = 33; n <= 40; ++n) second << QString::number(n);
        for (int n = 1; n <= 32; ++n) first << QString::number(n);
        // File pages follow the order of painting: pages 1 and 3 hold the report's second page,
        // and page 2 its first. The first page's rows start lower, as the report header's 1605
        // twips stand above the 390 of the page header.
        QCOMPARE(pdf::Lines(out("pages.pdf"), 1, numberColumn(390, 8)), second);
        QCOMPARE(pdf::Lines(out("pages.pdf"), 2, numberColumn(1605 + 390, 32)), first);
        QCOMPARE(pdf::Lines(out("pages.pdf"), 3, numberColumn(390, 8)), second);
    }

    void printsOnThePrinterTheDialogChose() {
        addSubjects(40);
        ReportPreview* preview = open(MakeSubjectsReport(m_test->folder.installation(), {}));
        QVERIFY(preview);

        // The print button asks first; a cancelled dialog prints nothing.
        preview->printer().setOutputFormat(QPrinter::PdfFormat);
        preview->printer().setOutputFileName(out("cancelled.pdf"));
        preview->printAction()->trigger();
        QPrintDialog* dialog = nullptr;
        // The test goes on while the dialog is open, so triggering the action must return without
        // waiting for an answer. The assignment sits inside the polled condition so that every
        // attempt searches afresh.
        QTRY_VERIFY((dialog = preview->findChild<QPrintDialog*>()) && dialog->isVisible());
        dialog->reject();
        QVERIFY(!QFileInfo::exists(out("cancelled.pdf")));

        // On the printer, the whole report at the printer's resolution, after the preview has
        // painted its first page.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out("printed.pdf"));
        printer.setPageLayout(DefaultReportPage());
        QVERIFY(preview->printOn(printer));
        QCOMPARE(pdf::PageCount(out("printed.pdf")), 2);
        // Qt's printer writes Arabic letters in their presentation forms; folding them back is
        // enough to know the page was printed.
        QVERIFY(pdf::Text(out("printed.pdf"), 1).normalized(QString::NormalizationForm_KC).contains(kClinic));
        QCOMPARE(pdf::Lines(out("printed.pdf"), 2, numberColumn(390, 8)).last(), QStringLiteral("40"));
    }

    void savesAPdf() {
        addSubjects(1);
        NoticeCatcher notices;
        ReportPreview* preview = open(MakeSubjectsReport(m_test->folder.installation(), {}));
        QVERIFY(preview);

        // A name without its extension gets one.
        m_test->prompts.expectSaveFileName(out("saved"));
        preview->pdfAction()->trigger();
        QVERIFY(QFileInfo::exists(out("saved.pdf")));
        QVERIFY(pdf::Text(out("saved.pdf"), 1).contains(kClinic));
        QCOMPARE(m_test->prompts.lastFilter, QStringLiteral("PDF (*.pdf)"));
        QCOMPARE(notices.texts(), QStringList{QStringLiteral("فايل PDF ذخيره شد")});

        // A place that cannot be written is said so, and nothing claims it was saved.
        notices.clear();
        m_test->prompts.expectSaveFileName(out("missing/folder/r.pdf"));
        preview->pdfAction()->trigger();
        QVERIFY(notices.texts().isEmpty());
        const ScriptedPrompts::Shown* said = m_test->prompts.last();
        // The failure has to reach the user as a message through the prompts, not as a passing
        // notice.
        QVERIFY(said && said->kind == ScriptedPrompts::Kind::Message);
        QVERIFY(said->text.startsWith(QStringLiteral("فايل PDF ذخيره نشد")));

        // Cancelling the file dialog writes nothing.
        m_test->prompts.expectSaveFileName(QString());
        preview->pdfAction()->trigger();
    }

    // Saved reports are offered under names a clinic understands, in Latin letters and digits.
    void fileNamesAreLatinWithTheCodeAndTodaysPersianDate_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("chart") << "chart" << "1001" << "Zorv-chart-1001-1405-09-27.pdf";
        QTest::newRow("Persian digits") << "chart" << "۱۲" << "Zorv-chart-12-1405-09-27.pdf";
        // The slash, which would split a path, becomes an underscore, while the space and the
        // Persian letter are dropped: "A/7 ب" gives "A_7".
        QTest::newRow("slash and letters") << "chart" << "A/7 ب" << "Zorv-chart-A_7-1405-09-27.pdf";
        // With no code its hyphen goes too, so the name has no double hyphen.
        QTest::newRow("subjects") << "subjects" << "" << "Zorv-subjects-1405-09-27.pdf";
    }
    void fileNamesAreLatinWithTheCodeAndTodaysPersianDate() {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, name);
        // A fixed day keeps the expected names stable: 18 December 2026 is 27 Azar 1405, the ninth
        // Persian month.
        QCOMPARE(ReportFileName(kind, code, QDate(2026, 12, 18)), name);
    }

    // The PDF button offers the documents folder first, then the folder saved to last, kept in the
    // settings database.
    void pdfExportOffersTheDocumentsFolderThenTheLastOne() {
        addSubjects(1);
        // The plain CREATE TABLE would fail on an existing table, so the test's settings database
        // must start without one.
        QVERIFY(execSql(m_test->folder.settingsDatabase(),
                        QStringLiteral("CREATE TABLE Preference (Name TEXT PRIMARY KEY, Value TEXT)")));
        QWidget caller;
        caller.show();
        PrintSubjectsReport(&caller, m_test->shell, {});
        ReportPreview* preview = findPreview();
        QVERIFY(preview);
        NoticeCatcher notices;
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString name = ReportFileName(QStringLiteral("subjects"), {}, QDate::currentDate());
        m_test->prompts.expectSaveFileName(out("first.pdf"));
        preview->pdfAction()->trigger();
        // Despite its name, lastFolder holds the whole suggested path, folder and file name
        // together. Where the system reports no documents folder, the home folder is expected.
        QCOMPARE(m_test->prompts.lastFolder, QDir(documents.isEmpty() ? QDir::homePath() : documents).filePath(name));
        m_test->prompts.expectSaveFileName(out("second.pdf"));
        preview->pdfAction()->trigger();
        // The folder comes from the first save, but the file name is suggested anew: "first.pdf"
        // is not offered again.
        QCOMPARE(m_test->prompts.lastFolder, QDir(m_out.path()).filePath(name));
        preview->close();
    }

    void livesUntilClosedWhateverOpenedIt() {
        addSubjects(3);
        // Created on the heap so the test can delete it while the preview is still open.
        auto* caller = new QWidget;
        caller->show();
        PrintSubjectsReport(caller, m_test->shell, {});
        // The guarded pointer turns null when the preview is destroyed, which lets the later
        // checks tell a living window from a deleted one without touching freed memory.
        QPointer<ReportPreview> preview = findPreview();
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QVERIFY(!preview->isModal());
        QVERIFY(preview->isWindow());
        QCOMPARE(preview->windowTitle(), QStringLiteral("پيش نمايش چاپ"));

        // The window that opened it closes and goes: the preview stays, with its rows.
        caller->close();
        delete caller;
        QApplication::processEvents();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QCOMPARE(preview->pageView()->pageCount(), 1);
        m_test->prompts.expectSaveFileName(out("after.pdf"));
        NoticeCatcher notices;
        preview->pdfAction()->trigger();
        // Code 1003 is the last of the three subjects, so the report can still read its rows with
        // the opening window gone.
        QVERIFY(pdf::Text(out("after.pdf"), 1).contains(QStringLiteral("1003")));

        // Escape closes it, from wherever the focus is.
        preview->pageView()->setFocus();
        QTest::keyClick(preview->pageView(), Qt::Key_Escape);
        // Closing has to delete the window, not just hide it, and the deletion may come a little
        // after the key press, so it is polled.
        QTRY_VERIFY(preview.isNull());
    }

    // Without a mouse: Tab stops at every tool, Ctrl+S saves the PDF, Ctrl+P asks for the printer,
    // and each tip says its keys; the toolbar's name is Persian.
    void theKeyboardReachesEveryTool() {
        // Forty rows make two pages, which leaves the next and last page actions enabled on
        // opening, so the Tab check covers them.
        addSubjects(40);
        NoticeCatcher notices;
        ReportPreview* preview = open(MakeSubjectsReport(m_test->folder.installation(), {}));
        QVERIFY(preview);
        preview->activateWindow();
        // Keys are sent to the application's focus widget, and there is none until the window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(preview));
        auto* tools = preview->findChild<QToolBar*>(QStringLiteral("ReportTools"));
        QVERIFY(tools);
        QCOMPARE(tools->windowTitle(), QStringLiteral("ابزار پيش نمايش"));

        // Thirty presses must be enough to pass every stop in the window at least once; a toolbar
        // with many more tools would need a higher count.
        QSet<QString> reached;
        preview->pageView()->setFocus();
        for (int tab = 0; tab < 30; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (auto* tool = qobject_cast<QToolButton*>(QApplication::focusWidget()))
                reached << tool->defaultAction()->objectName();
        }
        for (QAction* action : tools->actions()) {
            // Separators and disabled tools take no focus; on the first page that leaves out the
            // first and previous page actions. Items without an object name could not be matched
            // with the names collected.
            if (action->isSeparator() || !action->isEnabled() || action->objectName().isEmpty()) continue;
            QVERIFY2(reached.contains(action->objectName()), qPrintable(action->objectName()));
        }
        QVERIFY(preview->printAction()->toolTip().contains(QStringLiteral("Ctrl+P")));
        QVERIFY(preview->pdfAction()->toolTip().contains(QStringLiteral("Ctrl+S")));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
        QPrintDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = preview->findChild<QPrintDialog*>()) && dialog->isVisible());
        dialog->reject();
        // The print dialog took the activation, so the preview must have it back before the next
        // shortcut is sent.
        preview->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(preview));

        m_test->prompts.expectSaveFileName(out("by-keys.pdf"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFileInfo::exists(out("by-keys.pdf")));
        QCOMPARE(notices.texts(), QStringList{QStringLiteral("فايل PDF ذخيره شد")});

        // Enter on a focused tool presses it, as a click does.
        auto* pdfTool = qobject_cast<QToolButton*>(tools->widgetForAction(preview->pdfAction()));
        pdfTool->setFocus();
        m_test->prompts.expectSaveFileName(out("by-enter.pdf"));
        QTest::keyClick(pdfTool, Qt::Key_Return);
        QVERIFY(QFileInfo::exists(out("by-enter.pdf")));
    }

    // Its whole toolbar and a whole page show: beside the caller where the screen has room, clear
    // of its buttons; else against the side with more room, over the caller.
    void opensWithItsWholeToolbarClearOfItsCaller_data() {
        QTest::addColumn<double>("callerWidth");  // share of the screen's width
        QTest::addColumn<bool>("beside");
        // On a screen 1920 pixels wide the caller takes 480 here and 1728 in the next row, which
        // leaves just 192 beside it.
        QTest::newRow("room beside") << 0.25 << true;
        QTest::newRow("no room beside") << 0.9 << false;
    }
    void opensWithItsWholeToolbarClearOfItsCaller() {
        QFETCH(double, callerWidth);
        QFETCH(bool, beside);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget caller;
        caller.setGeometry(screen.left(), screen.top() + 40, int(screen.width() * callerWidth), 300);
        // Buttons on a bar along the bottom, as the chart window has them; the chart hides the bar
        // while it captures itself, just before the preview opens.
        auto* bar = new QWidget(&caller);
        bar->setGeometry(0, 250, caller.width(), 30);
        const int buttonWidth = caller.width() / 6;
        auto* exit = new QPushButton(QStringLiteral("خروج"), bar);
        exit->setGeometry(10, 0, buttonWidth, 30);
        auto* print = new QPushButton(QStringLiteral("چاپ نمودار"), bar);
        print->setGeometry(caller.width() * 3 / 10, 0, buttonWidth, 30);
        caller.show();
        QVERIFY(QTest::qWaitForWindowExposed(&caller));
        // The preview is placed while the buttons are hidden, so it must keep clear of them even
        // though they are not visible at that moment. The bar returns before positions are
        // compared.
        bar->hide();
        ReportPreview* preview = open(countedReport(10, &m_asked), &caller);
        QVERIFY(preview);
        bar->show();
        auto* tools = preview->findChild<QToolBar*>(QStringLiteral("ReportTools"));
        QVERIFY(tools);
        for (QAction* action : tools->actions()) {
            QWidget* shown = tools->widgetForAction(action);
            QVERIFY2(shown && shown->isVisible(), qPrintable(action->objectName()));
            QVERIFY(tools->rect().contains(shown->geometry()));
        }
        // Qt gives this object name to the button it shows when a toolbar is too narrow for its
        // contents; seeing it would mean that some tools are tucked away.
        for (QToolButton* button : tools->findChildren<QToolButton*>())
            if (button->objectName() == QLatin1String("qt_toolbar_ext_button")) QVERIFY(!button->isVisible());

        const QRect place = preview->frameGeometry();
        QVERIFY(screen.contains(place));
        QCOMPARE(place.intersects(caller.frameGeometry()), !beside);
        if (beside)
            for (QPushButton* button : {exit, print})
                QVERIFY(!place.intersects(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
        // Wide enough for a whole page at the height it has, where it fits the screen.
        const QSizeF a4 = DefaultReportPage().fullRect(QPageLayout::Point).size();
        // An A4 page is about 0.707 times as wide as it is high, so a preview 1000 pixels high has
        // to be at least 707 wide, or 40 less than the screen's width if that is smaller.
        const int pageWidth = int(preview->height() * a4.width() / a4.height());
        QVERIFY2(preview->width() >= std::min(pageWidth, screen.width() - 40),
                 qPrintable(QStringLiteral("%1 < %2").arg(preview->width()).arg(pageWidth)));
    }
};

ZORV_TEST_MAIN(tst_ReportPreview)
#include "tst_ReportPreview.moc"
