#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>

#include "NoticeCatcher.h"
#include "PdfPages.h"
#include "TestMain.h"
#include "TestShell.h"
#include "scoring/PrintChartReport.h"
#include "scoring/ChartReport.h"
#include "scoring/SubjectsReport.h"
#include "report/ReportPreview.h"
#include "scoring/PrintSubjectsReport.h"

namespace {

// An A4 page with 10 mm margins, in twips: where the sections of a report land.
constexpr int kMargin = 567;
// Twips are 1440 to the inch, or 20 to the point. These two are what the margins leave of the
// page, and the section positions below are measured from the top of this printable area, not from
// the edge of the paper.
constexpr int kPrintableWidth = 10771;
constexpr int kPrintableHeight = 15703;

// The page area of a control placed at (left, top, width, height) inside a section whose top is
// sectionTop, on a report reportWidth wide, with slack all round.
QRect onPage(int reportWidth, int sectionTop, int left, int top, int width, int height, int slack = 40) {
    // A report narrower than the printable width is centred in it. The report of subjects leaves
    // 10771 - 9513 = 1258, so 629 goes on each side, and a control with left 9046 starts at 567 +
    // 629 + 9046 = 10242 before slack is taken off.
    const int x = kMargin + (kPrintableWidth - reportWidth) / 2 + left;
    const int y = kMargin + sectionTop + top;
    // Slack widens the area on both sides, hence twice in the width and height.
    return QRect(x - slack, y - slack, width + 2 * slack, height + 2 * slack);
}

// The two widths give different side offsets: 629 twips for the report of subjects and 12 for the
// chart report. Passing the wrong one to onPage shifts the area by 617 twips.
constexpr int kSubjectsWidth = 9513;
constexpr int kChartWidth = 10747;
// True of the first page only. Later pages have no report header, so their rows start at 390,
// below the page header alone.
constexpr int kFirstRowTop = 1605 + 390;  // under the report header and the page header
// The footer is measured up from the bottom and starts at 14251. It decides how many rows fit: 32
// rows of 378 from 1995 end at 14091, while a 33rd would end at 14469, inside the footer.
constexpr int kPageFooterTop = kPrintableHeight - 1452;

const QString kClinic = QStringLiteral("کلينيک روانشناسي آرامش");
// A comma, and a lam-alef (one glyph for two letters) in «پلاک».
const QString kAddress = QStringLiteral("تهران، خيابان وليعصر پلاک ۱۲");

// A logo of one flat colour that nothing else in these tests uses, so counting its pixels on the
// rendered page tells whether and where it was printed. PNG is lossless and keeps the colour
// exact.
QByteArray redLogo() {
    QImage logo(120, 100, QImage::Format_RGB32);
    logo.fill(QColor(230, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return bytes;
}

// Rows of the image, inside area, that carry dark ink, gathered into bands of adjacent rows.
QList<QPair<int, int>> inkBands(const QImage& page, const QRect& area) {
    // Each pair holds the first and last pixel row of a band, both inclusive. The area is in
    // pixels of the image and must lie within it, since pixel() is called without a bounds check
    // here.
    QList<QPair<int, int>> bands;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        // Stops at the first dark pixel, as one is enough to count the row.
        for (int x = area.left(); x <= area.right() && !ink; ++x) ink = qGray(page.pixel(x, y)) < 128;
        if (!ink) continue;
        // The row extends the last band only when it directly follows it. Inked rows 10, 11, 12
        // and 15 give the bands (10, 12) and (15, 15); a single blank row is enough to split two
        // bands.
        if (!bands.isEmpty() && bands.last().second == y - 1)
            bands.last().second = y;
        else
            bands.append({y, y});
    }
    return bands;
}

}  // namespace

// The printed reports read back from their PDF files: the numbering, the pages, what each print
// path fills, the logo flag, the clinic text block, the chart.
class tst_Reports final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Lives as long as the test object, so tests and data rows share it and reuse names such as
    // r.pdf. Each test therefore writes its file, and checks that the writing succeeded, before it
    // reads it.
    QTemporaryDir m_out;

    // These paths come from m_test, which is set in init, so they can be used only while a test is
    // running.
    QString db() const { return m_test->folder.subjectDatabase(); }
    QString settings() const { return m_test->folder.settingsDatabase(); }
    QString out(const QString& name) const { return m_out.filePath(name); }
    // Subjects differ only in code and group; the other values are fixed. A failing QVERIFY in a
    // helper returns from the helper alone: the failure is recorded, but the calling test goes on.
    void addSubject(const QString& code, const QString& group = QStringLiteral("A")) {
        QVERIFY(execSql(
            db(),
            QStringLiteral("INSERT INTO IDE (Code, FName, LName, Sen, Jens, Tahsil, \"Group\", Raftar, Fekr, "
                           "Ehsas) VALUES (?, 'مريم', 'حسيني', '31', 'زن', 'ديپلم', ?, '20', '11', '17')"),
            {code, group}));
    }
    // The lines fill T1 to T6 in order, and six are needed because they are read by index. T3 and
    // T5 are empty by default, which theClinicTextBlockPrintsLineByLine relies on. The logo
    // picture is stored whatever the flag, so a missing logo in the PDF is due to the flag or the
    // print path, not to missing data.
    void setClinic(const QStringList& lines = {QStringLiteral("info@aramesh.ir"),
                                               QStringLiteral("@aramesh_clinic"), QString(),
                                               QStringLiteral("www.aramesh.ir"), QString(),
                                               QStringLiteral("021-88888888")},
                   int logoFlag = 0) {
        QVERIFY(execSql(
            settings(),
            QStringLiteral("UPDATE Theme SET Name = ?, Adress = ?, T1 = ?, T2 = ?, T3 = ?, T4 = ?, T5 = ?, "
                           "T6 = ?, Check1 = ?, logo = ?"),
            {kClinic, kAddress, lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], logoFlag,
             redLogo()}));
    }
    // Reads the cells of one column over the given number of 378-twip rows. Slack is 20 here
    // because columns stand close together: the code column ends at 8669 + 328 = 8997 and the
    // number column starts at 9046. With the default 40 on each side the two areas would overlap.
    QStringList column(const QString& pdf, int page, int top, int left, int width, int rows) const {
        return pdf::Lines(pdf, page, onPage(kSubjectsWidth, top, left, 0, width, rows * 378, 20));
    }

private slots:
    // Qt Test calls this before each test function and each row of its data, so none of them
    // inherits the TestShell of the one before.
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        QVERIFY(m_out.isValid());
    }
    // An unexpected prompt error, or a scripted answer nobody asked for, fails the test that left
    // it. The checks need the prompts, so the reset comes last; if a check fails the reset is
    // skipped and the next init replaces the shell.
    void cleanup() {
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    // The report ends with the program's credit; the maker's phone follows only when the program
    // was built with one, isolated so its groups keep their order in the Persian line.
    void creditLineNamesThePhoneOnlyWhenThereIsOne_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("line");
        const QString credit = QStringLiteral("اين گزارش با برنامه Zorv تهيه شده است");
        QTest::newRow("no phone") << QString() << credit;
        QTest::newRow("phone") << QStringLiteral("021-5555-12")
                               << credit + QStringLiteral(" - تلفن تماس: ") + QChar(0x2066) +
                                      QStringLiteral("021-5555-12") + QChar(0x2069);
    }
    void creditLineNamesThePhoneOnlyWhenThereIsOne() {
        QFETCH(QString, phone);
        QFETCH(QString, line);
        QCOMPARE(SubjectsReport::CreditLine(phone), line);
    }

    void rowsAreNumberedInDataOrderWhateverTheCodes() {
        for (const char* code : {"105", "7", "12"}) addSubject(QLatin1String(code));
        const std::unique_ptr<SubjectsReport> report = MakeSubjectsReport(m_test->folder.installation(), {});
        // Printed twice from one report, as the preview and then the printer do: each starts at 1.
        for (const QString& name : {QStringLiteral("first.pdf"), QStringLiteral("again.pdf")}) {
            QVERIFY(WriteReportPdf(*report, out(name)));
            QCOMPARE(column(out(name), 1, kFirstRowTop, 9046, 419, 3), (QStringList{"1", "2", "3"}));
            QCOMPARE(column(out(name), 1, kFirstRowTop, 8669, 328, 3), (QStringList{"105", "7", "12"}));
        }
    }

    void aLongReportRunsOverPagesWithItsHeadersAndFooters() {
        setClinic();
        // Forty subjects split into 32 on the first page and 8 on the second, with codes running
        // from 1001 to 1040.
        for (int i = 1; i <= 40; ++i) addSubject(QString::number(1000 + i));
        QVERIFY(WriteSubjectsReportPdf(m_test->folder.installation(), {}, out("long.pdf")));
        QCOMPARE(pdf::PageCount(out("long.pdf")), 2);
        const QStringList firstPage = column(out("long.pdf"), 1, kFirstRowTop, 9046, 419, 32);
        // Starts at 390 because the second page has only the page header above its rows. Its
        // numbering must carry on at 33.
        const QStringList secondPage = column(out("long.pdf"), 2, 390, 9046, 419, 8);
        QCOMPARE(firstPage.size(), 32);
        QCOMPARE(firstPage.first(), QStringLiteral("1"));
        QCOMPARE(secondPage, (QStringList{"33", "34", "35", "36", "37", "38", "39", "40"}));
        QCOMPARE(column(out("long.pdf"), 2, 390, 8669, 328, 8).last(), QStringLiteral("1040"));

        const QString page1 = pdf::Text(out("long.pdf"), 1);
        const QString page2 = pdf::Text(out("long.pdf"), 2);
        // The clinic name belongs to the report header, so it appears once, while the column
        // titles and address checked below are repeated on both pages.
        QVERIFY(pdf::HasWords(page1, kClinic));
        QVERIFY(!pdf::HasWords(page2, kClinic));
        QVERIFY(pdf::HasWords(page1, QStringLiteral("گزارش نتيجه پرسشنامه خشم")));
        for (const QString& page : {page1, page2}) {
            QVERIFY(pdf::HasWords(page, QStringLiteral("رديف")));
            QVERIFY(pdf::HasWords(page, QStringLiteral("نام خانوادگي")));
            QVERIFY(pdf::HasWords(page, kAddress));
        }
        // The credit closes the report, so it must be missing from the first page and present on
        // the last.
        QVERIFY(!pdf::HasWords(page1, QStringLiteral("اين گزارش با برنامه")));
        QVERIFY(pdf::HasWords(page2, QStringLiteral("اين گزارش با برنامه")));
        // The address sits in the page footer of every page.
        for (int page : {1, 2})
            QVERIFY(pdf::HasWords(pdf::Text(out("long.pdf"), page,
                                            onPage(kSubjectsWidth, kPageFooterTop, 4878, 103, 4614, 1343)),
                                  kAddress));
    }

    // An empty group means the report of all subjects, which shows the clinic name and contact
    // block. A named group prints only its own subjects and keeps just the address.
    void eachPathFillsItsOwnPlaces_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("clinicDetails");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("all subjects") << QString() << true << QStringList{"11", "12", "13"};
        QTest::newRow("group B: address only") << QStringLiteral("B") << false << QStringList{"12"};
    }
    void eachPathFillsItsOwnPlaces() {
        QFETCH(QString, group);
        QFETCH(bool, clinicDetails);
        QFETCH(QStringList, codes);
        setClinic();
        addSubject(QStringLiteral("11"), QStringLiteral("A"));
        addSubject(QStringLiteral("12"), QStringLiteral("B"));
        addSubject(QStringLiteral("13"), QStringLiteral("C"));
        QVERIFY(WriteSubjectsReportPdf(m_test->folder.installation(), group, out("r.pdf")));
        // Three rows are read even when one code is expected, so a subject from another group
        // slipping into the report would show up as an extra line.
        QCOMPARE(column(out("r.pdf"), 1, kFirstRowTop, 8669, 328, 3), codes);
        const QString header = pdf::Text(out("r.pdf"), 1, onPage(kSubjectsWidth, 0, 56, 113, 9373, 776));
        QCOMPARE(pdf::HasWords(header, kClinic), clinicDetails);
        const QStringList block =
            pdf::Lines(out("r.pdf"), 1, onPage(kSubjectsWidth, kPageFooterTop, 29, 103, 4770, 1343));
        // Checked in both directions: the contact block must have lines on the full report and
        // none at all on the group report.
        QCOMPARE(block.isEmpty(), !clinicDetails);
        QVERIFY(pdf::HasWords(
            pdf::Text(out("r.pdf"), 1, onPage(kSubjectsWidth, kPageFooterTop, 4878, 103, 4614, 1343)),
            kAddress));
    }

    void theLogoPrintsOnlyWhenTheFlagIsSet_data() {
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("logo");
        QTest::newRow("subjects, flag 0") << "subjects" << 0 << false;
        QTest::newRow("subjects, flag 1") << "subjects" << 1 << true;
        QTest::newRow("subjects, flag -1 (any non-zero)") << "subjects" << -1 << true;
        // The group report leaves the logo out even with the flag set, unlike the other two.
        QTest::newRow("group, flag 1") << "group" << 1 << false;
        QTest::newRow("chart, flag 0") << "chart" << 0 << false;
        QTest::newRow("chart, flag 1") << "chart" << 1 << true;
    }
    void theLogoPrintsOnlyWhenTheFlagIsSet() {
        QFETCH(QString, report);
        QFETCH(int, flag);
        QFETCH(bool, logo);
        setClinic({"a", "", "", "", "", ""}, flag);
        addSubject(QStringLiteral("1"));
        const Installation installation = m_test->folder.installation();
        QRect logoPlace;
        if (report == QLatin1String("chart")) {
            // An empty image will do for the chart, as only the logo is looked at here.
            QVERIFY(WriteReportPdf(*MakeChartReport(installation, QImage()), out("r.pdf")));
            logoPlace = onPage(kChartWidth, 0, 114, 81, 1515, 1395);
        } else {
            QVERIFY(WriteSubjectsReportPdf(installation, report == QLatin1String("group") ? "A" : "",
                                           out("r.pdf")));
            logoPlace = onPage(kSubjectsWidth, 0, 224, 579, 1253, 999);
        }
        // At 72 dpi a pixel is one point, or 20 twips, which is why the place is divided by 20
        // below. For the report of subjects it becomes 66 by 53 pixels starting at (69, 55).
        const QImage page = pdf::Page(out("r.pdf"), 1, 72);
        const QColor red(230, 0, 0);
        const QRect place(logoPlace.x() / 20, logoPlace.y() / 20, logoPlace.width() / 20,
                          logoPlace.height() / 20);
        // Red anywhere on the page must match the expectation. The next check asks for a real
        // patch rather than a few pixels, and the last one shows that no red lies outside the
        // logo's place; without a logo both of its counts are zero.
        QCOMPARE(pdf::CountColour(page, page.rect(), red) > 0, logo);
        if (logo) QVERIFY(pdf::CountColour(page, place, red) > 200);
        QCOMPARE(pdf::CountColour(page, page.rect(), red), pdf::CountColour(page, place, red));
    }

    void theClinicTextBlockPrintsLineByLine_data() {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QRect>("place");
        QTest::newRow("report of subjects")
            << "subjects" << onPage(kSubjectsWidth, kPageFooterTop, 29, 103, 4770, 1343, 10);
        // The chart report's footer is 1446 twips high against 1452 for the report of subjects, so
        // its top is worked out here instead of using kPageFooterTop.
        QTest::newRow("chart report")
            << "chart" << onPage(kChartWidth, kPrintableHeight - 1446, 29, 103, 5302, 1343, 10);
    }
    void theClinicTextBlockPrintsLineByLine() {
        QFETCH(QString, report);
        QFETCH(QRect, place);
        // T3 and T5 empty: no blank lines for them.
        setClinic();
        const Installation installation = m_test->folder.installation();
        if (report == QLatin1String("chart"))
            QVERIFY(WriteReportPdf(*MakeChartReport(installation, QImage()), out("r.pdf")));
        else
            QVERIFY(WriteSubjectsReportPdf(installation, {}, out("r.pdf")));
        QCOMPARE(pdf::Lines(out("r.pdf"), 1, place),
                 (QStringList{"info@aramesh.ir", "@aramesh_clinic", "www.aramesh.ir", "021-88888888"}));
        const int dpi = 144;
        const QImage page = pdf::Page(out("r.pdf"), 1, dpi);
        // At 144 dpi a pixel is 10 twips, so a left edge of 1215 becomes pixel 121. Multiplying
        // before dividing keeps the integer division from losing more than the last fraction.
        const auto scaled = [dpi](int twipsValue) { return twipsValue * dpi / 1440; };
        const QList<QPair<int, int>> bands = inkBands(
            page, QRect(scaled(place.x()), scaled(place.y()), scaled(place.width()), scaled(place.height())));
        // Four lines of text must give four separate bands of ink. This also guards the indexing
        // below, since a failed comparison leaves the test.
        QCOMPARE(bands.size(), 4);
        // The distance between the first two line tops is the measure for the rest. An empty T3 or
        // T5 printed as a blank line would make one gap about twice as large; 3 pixels, or 30
        // twips, allow for letters of different heights.
        const int pitch = bands[1].first - bands[0].first;
        for (int i = 2; i < bands.size(); ++i)
            QVERIFY(qAbs(bands[i].first - bands[i - 1].first - pitch) <= 3);
    }

    // The file's text is the typed text: no joined shapes in place of letters, no letters
    // swapped, Arabic ي and ك left as typed; checked as pdftotext reads it, without folding.
    void theTextLayerHoldsTheTypedLetters_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("comma after a word") << QStringLiteral("تهران، خيابان وليعصر");
        QTest::newRow("lam-alef, one glyph for two letters") << QStringLiteral("لاله فلاحي و بلال صلاحي");
        QTest::newRow("Arabic yeh and kaf as typed") << QStringLiteral("كلينيك مشاوره يكتا");
        QTest::newRow("Persian digits") << QStringLiteral("مرکز شماره ۳۴ طبقه ۲");
        QTest::newRow("Latin word and digits") << QStringLiteral("مرکز Aramesh شماره 34 طبقه 2");
    }
    void theTextLayerHoldsTheTypedLetters() {
        QFETCH(QString, text);
        // The address holds the text twice with a line break between, so the same letters are
        // checked in a field of more than one line. The comparison further down expects a space
        // there, because it goes word by word.
        QVERIFY(execSql(settings(), QStringLiteral("UPDATE Theme SET Name = ?, Adress = ?, Check1 = 0"),
                        {text, text + QStringLiteral("\n") + text}));
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName, LName) VALUES ('5', 'علا', ?)"),
                        {text}));
        QVERIFY(WriteSubjectsReportPdf(m_test->folder.installation(), {}, out("t.pdf")));
        const QString page = pdf::Text(out("t.pdf"), 1);
        // Presentation forms are the separate code points for joined letter shapes. Finding none
        // means the file stores the letters themselves, which searching and copying depend on.
        QCOMPARE(pdf::PresentationForms(page), 0);
        QCOMPARE(pdf::Words(pdf::Text(out("t.pdf"), 1, onPage(kSubjectsWidth, 0, 56, 113, 9373, 776))),
                 pdf::Words(text));
        QCOMPARE(pdf::Words(pdf::Text(out("t.pdf"), 1,
                                      onPage(kSubjectsWidth, kPageFooterTop, 4878, 103, 4614, 1343))),
                 pdf::Words(text + QLatin1Char(' ') + text));
        // The first name ends in a lam-alef and is read from its own cell, one row high, so the
        // last name beside it cannot hide a wrong result.
        QCOMPARE(
            pdf::Words(pdf::Text(out("t.pdf"), 1, onPage(kSubjectsWidth, kFirstRowTop, 7143, 0, 1022, 378))),
            QStringList{QStringLiteral("علا")});
    }

    // The text a reader copies out of the file is the line as printed, letter for letter: a
    // zero-width non-joiner stays between the parts of a name, and Latin words, digits and
    // brackets inside a Persian line come out in reading order.
    void theTextLayerReadsAsPrinted_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("non-joiner inside a name") << QStringLiteral("میرحسینی‌نژاد");
        QTest::newRow("Latin name in brackets") << QStringLiteral("پرسشنامه خشم Zorv-30 (Zorv)");
        QTest::newRow("Latin word and digits") << QStringLiteral("مرکز Aramesh شماره 34 طبقه 2");
        QTest::newRow("Latin word first") << QStringLiteral("Zorv برای درمانگاه");
    }
    void theTextLayerReadsAsPrinted() {
        QFETCH(QString, text);
        QVERIFY(execSql(settings(), QStringLiteral("UPDATE Theme SET Name = ?, Check1 = 0"), {text}));
        QVERIFY(WriteSubjectsReportPdf(m_test->folder.installation(), {}, out("t.pdf")));
        QCOMPARE(pdf::Text(out("t.pdf"), 1, onPage(kSubjectsWidth, 0, 56, 113, 9373, 776)).trimmed(), text);
    }

    // A surname too long for its column shrinks to its smallest size, then takes a second line
    // (its row grows, and the rows under it move down), and only past two lines is it cut; the
    // columns beside it keep their own texts.
    void aLongSurnameWrapsAndItsRowGrows() {
        const QString surname = QStringLiteral("میرحسینی‌نژادطباطبایی‌زاده‌اصفهانی‌خراسانی‌شیرازی‌نژادیان‌تهرانی‌پور");
        QCOMPARE(surname.size() - surname.count(QChar(0x200C)), 60);
        const QString& name = surname;
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName, LName, Tahsil) VALUES ('1', 'مريم', ?, 'ديپلم')"),
                        {name}));
        addSubject(QStringLiteral("2"));
        const std::unique_ptr<SubjectsReport> report = MakeSubjectsReport(m_test->folder.installation(), {});
        QVERIFY(report->rowHeight(0) > 378);
        QCOMPARE(report->rowHeight(1), 378);
        QVERIFY(WriteReportPdf(*report, out("long.pdf")));
        const int rows = report->rowHeight(0) + 378;
        const QStringList lines = pdf::Lines(out("long.pdf"), 1, onPage(kSubjectsWidth, kFirstRowTop, 5858, 0, 1250, rows, 20));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[2], QStringLiteral("حسيني"));
        // The cut is marked with an ellipsis (three stops where the font has no ellipsis sign).
        const QString ellipsis = lines[1].endsWith(QChar(0x2026)) ? QString(QChar(0x2026)) : QStringLiteral("...");
        QVERIFY2(lines[1].endsWith(ellipsis), qPrintable(lines[1]));
        const QString shown = lines[0] + lines[1].chopped(int(ellipsis.size()));
        QVERIFY2(name.startsWith(shown) && shown.size() > name.size() / 2, qPrintable(shown));
        QVERIFY(shown.contains(QChar(0x200C)));
        for (const auto& [left, width, text] :
             {std::tuple{7143, 1022, QStringLiteral("مريم")}, std::tuple{4838, 984, QStringLiteral("ديپلم")}})
            QCOMPARE(pdf::Lines(out("long.pdf"), 1, onPage(kSubjectsWidth, kFirstRowTop, left, 0, width, rows, 20)),
                     (QStringList{text, text}));
    }

    // A clinic name too long for the chart report's header shrinks, then takes a second line above
    // the report's title, and is cut only past two lines.
    void aLongClinicNameWrapsInTheChartHeader() {
        const QString name = QStringLiteral(
            "مرکز مشاوره و خدمات روان‌شناختی و روان‌پزشکی آرامش اندیشه و رفتار شعبه مرکزی تهران");
        QVERIFY(execSql(settings(), QStringLiteral("UPDATE Theme SET Name = ?"), {name}));
        QImage chart(729, 408, QImage::Format_RGB32);
        chart.fill(Qt::white);
        QVERIFY(WriteReportPdf(*MakeChartReport(m_test->folder.installation(), chart), out("clinic.pdf")));
        const QStringList lines = pdf::Lines(out("clinic.pdf"), 1, onPage(kChartWidth, 0, 2134, 100, 8475, 840));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(pdf::Normalised(lines.join(QLatin1Char(' '))), pdf::Normalised(name));
        // The title under it keeps its own line.
        QCOMPARE(pdf::Lines(out("clinic.pdf"), 1, onPage(kChartWidth, 0, 2161, 950, 8445, 435)).size(), 1);
    }

    // The PDF file is written by its own writer, the paper through Qt's painter: both pages look
    // the same, text for text and rule for rule.
    void theFileLooksLikeThePrintedPage() {
        setClinic();
        QVERIFY(execSql(settings(), QStringLiteral("UPDATE Theme SET Adress = ?"),
                        {QStringLiteral("تهران، خيابان وليعصر، پلاک ۱۲ طبقه ۳\nکد پستي ۱۵۹۴۷")}));
        for (int i = 1; i <= 3; ++i) addSubject(QString::number(i));
        const std::unique_ptr<SubjectsReport> report = MakeSubjectsReport(m_test->folder.installation(), {});
        QVERIFY(WriteReportPdf(*report, out("file.pdf")));
        QPdfWriter paper(out("paper.pdf"));
        paper.setResolution(1200);
        paper.setPageLayout(DefaultReportPage());
        QVERIFY(report->print(paper));
        const int dpi = 100;
        const QImage file = pdf::Page(out("file.pdf"), 1, dpi).convertToFormat(QImage::Format_Grayscale8);
        const QImage printed = pdf::Page(out("paper.pdf"), 1, dpi).convertToFormat(QImage::Format_Grayscale8);
        QCOMPARE(file.size(), printed.size());
        // Ink on one page that the other has nowhere near (within a pixel).
        int ink = 0;
        int stray = 0;
        for (int y = 1; y + 1 < file.height(); ++y)
            for (int x = 1; x + 1 < file.width(); ++x) {
                if (qGray(file.pixel(x, y)) > 100) continue;
                ++ink;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = qGray(printed.pixel(x + dx, y + dy)) < 180;
                stray += !near;
            }
        QVERIFY(ink > 1000);
        QVERIFY2(stray < ink / 100,
                 qPrintable(QStringLiteral("%1 of %2 dark pixels apart").arg(stray).arg(ink)));
    }

    void theChartReportCarriesTheCaptureAndTheClinic() {
        setClinic();
        // A capture four times finer than the screen, as the chart window takes it.
        QImage chart(729 * 4, 408 * 4, QImage::Format_RGB32);
        // The image has 2916 by 1632 pixels but a logical size of 729 by 408. The check on the
        // picture's width at the end compares the full pixel count.
        chart.setDevicePixelRatio(4);
        chart.fill(QColor(0, 128, 128));
        QVERIFY(WriteReportPdf(*MakeChartReport(m_test->folder.installation(), chart), out("chart.pdf")));
        QCOMPARE(pdf::PageCount(out("chart.pdf")), 1);
        QVERIFY(pdf::HasWords(pdf::Text(out("chart.pdf"), 1, onPage(kChartWidth, 0, 2134, 257, 8475, 555)),
                              kClinic));
        QVERIFY(pdf::HasWords(pdf::Text(out("chart.pdf"), 1, onPage(kChartWidth, 0, 2161, 950, 8445, 435)),
                              QStringLiteral("پرسشنامه خشم")));
        QVERIFY(pdf::HasWords(pdf::Text(out("chart.pdf"), 1,
                                        onPage(kChartWidth, kPrintableHeight - 1446, 5448, 103, 5146, 1343)),
                              kAddress));
        // The capture fills its area's width, keeping its proportions, and nothing else is teal.
        const QImage page = pdf::Page(out("chart.pdf"), 1, 72);
        const QRect area = onPage(kChartWidth, 0, 756, 1890, 9197, 5921, 60);
        const QRect place(area.x() / 20, area.y() / 20, area.width() / 20, area.height() / 20);
        const QColor teal(0, 128, 128);
        const int inside = pdf::CountColour(page, place, teal, 20);
        QCOMPARE(pdf::CountColour(page, page.rect(), teal, 20), inside);
        // Width is what limits the picture: 9197 twips wide gives a height of 9197 * 408 / 729,
        // about 5147, which fits in the 5921 available. That is some 118,350 pixels; stretched to
        // the full height it would be about 15 percent more and fail the 3 percent limit.
        const double expected = (9197 / 20.0) * (9197 / 20.0 * 408 / 729);  // points at 72 dpi
        QVERIFY2(qAbs(inside - expected) < expected * 0.03, qPrintable(QString::number(inside)));
        // Placed whole and lossless: every pixel of the capture reaches the paper.
        const QList<pdf::Picture> pictures = pdf::Pictures(out("chart.pdf"));
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures[0].width, chart.width());
        QCOMPARE(pictures[0].encoding, QStringLiteral("image"));
        // The 2916 pixels spread over 9197 twips, about 6.39 inches, give roughly 457 per inch. A
        // capture reduced to 729 pixels would give only about 114.
        QVERIFY2(pictures[0].xPpi >= 300, qPrintable(QString::number(pictures[0].xPpi)));
    }
};

// The include after this line supplies the meta-object code that Q_OBJECT needs, because the class
// is defined in a .cpp file and not in a header.
ZORV_TEST_MAIN(tst_Reports)
#include "tst_Reports.moc"
