#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "PdfPages.h"
#include "TestMain.h"
#include "TestShell.h"
#include "shell/Twips.h"
#include "report/BandedReport.h"
#include "scoring/ProfileChartWindow.h"
#include "report/ReportPreview.h"

namespace {

const QColor kBehaviour(204, 19, 116);
const QColor kThought(0, 128, 128);
const QColor kWindow(192, 255, 255);
const QColor kBand(234, 53, 139);
const QColor kGrey(192, 192, 192);
constexpr int kBarTops[3] = {2715, 3165, 3645};

bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

// Length in pixels of the run of colour that starts at the bar's origin, on the bar's second pixel row.
int barRun(const QImage& image, int row, const QColor& colour) {
    const int y = twips(kBarTops[row]) + 1;
    int x = twips(4080);
    while (x < image.width() && near(image.pixelColor(x, y), colour)) ++x;
    return x - twips(4080);
}

int countColour(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += near(image.pixelColor(x, y), colour);
    return count;
}

}  // namespace

// The profile chart: bar lengths from the fixed factors, the redraw on activation, the print
// sequence with its capture in print colours and the colours restored.
class tst_ProfileChartWindow final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    std::unique_ptr<ProfileChartWindow> m_chart;

    void openChart(const QString& raftar, const QString& fekr, const QString& ehsas) {
        m_chart = std::make_unique<ProfileChartWindow>(m_test->shell);
        m_chart->setScores(raftar, fekr, ehsas);
        m_chart->setDetails("12", "سارا احمدي", "27", "مجرد", "زن", "ليسانس", "E", "1403/05/09");
        m_chart->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_chart.get()));
    }
    QImage painted() const { return m_chart->grab().toImage(); }

    static ReportPreview* findPreview() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<ReportPreview*>(window)) return found;
        return nullptr;
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
    }
    void cleanup() {
        m_chart.reset();
        m_test.reset();
    }

    void barsFollowTheScoresByTheFixedFactors_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("score");
        QTest::addColumn<int>("width");
        QTest::newRow("behaviour 0") << 0 << "0" << 0;
        QTest::newRow("behaviour 18: 3164.99994") << 0 << "18" << 3165;
        QTest::newRow("behaviour 36, the maximum") << 0 << "36" << 6330;
        QTest::newRow("behaviour 40, over the maximum") << 0 << "40" << 6630;
        QTest::newRow("behaviour negative") << 0 << "-4" << 0;
        QTest::newRow("behaviour, leading number of the text") << 0 << "12abc" << 2110;
        QTest::newRow("thought 7: 2109.9995") << 1 << "7" << 2110;
        QTest::newRow("thought 21, the maximum") << 1 << "21" << 6330;
        QTest::newRow("thought, not a number") << 1 << "abc" << 0;
        QTest::newRow("feeling 33: 6330.000006") << 2 << "33" << 6330;
        QTest::newRow("feeling empty") << 2 << "" << 0;
    }
    void barsFollowTheScoresByTheFixedFactors() {
        QFETCH(int, row);
        QFETCH(QString, score);
        QFETCH(int, width);
        QStringList scores{"1", "1", "1"};
        scores[row] = score;
        openChart(scores[0], scores[1], scores[2]);
        QCOMPARE(m_chart->drawnBarWidth(row), width);
        QCOMPARE(m_chart->findChild<QLabel*>(QStringLiteral("Label3_%1").arg(row))->text(), score);
        const int run = barRun(painted(), row, row == 1 ? kThought : kBehaviour);
        QVERIFY2(qAbs(run - twips(width)) <= 1, qPrintable(QStringLiteral("painted %1 px").arg(run)));
    }

    void activationDrawsTheBarsAgain() {
        openChart("18", "7", "0");
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        // The result view writes the score labels; the bars follow when the chart is activated.
        m_chart->findChild<QLabel*>(QStringLiteral("Label3_2"))->setText(QStringLiteral("33"));
        QCOMPARE(m_chart->drawnBarWidth(2), 0);
        m_chart->activateWindow();
        QApplication::setActiveWindow(m_chart.get());
        QTRY_COMPARE(m_chart->drawnBarWidth(2), 6330);
        QCOMPARE(m_chart->drawnBarWidth(0), 3165);
        QCOMPARE(barRun(painted(), 2, kBehaviour), twips(6330));
    }

    void theCodeLabelNamesTheClinicsWordForIt() {
        QVERIFY(execSql(m_test->folder.settingsDatabase(),
                        QStringLiteral("UPDATE Theme SET T11 = 'شماره پرونده'")));
        openChart("1", "1", "1");
        QCOMPARE(m_chart->findChild<QLabel*>(QStringLiteral("lblSIDCaption_0"))->text(),
                 QStringLiteral("شماره پرونده: "));
    }

    void printingCapturesThePrintColoursAndRestoresTheWindow() {
        openChart("36", "10", "16");
        auto* buttonBar = m_chart->findChild<QWidget*>(QStringLiteral("frmr"));
        auto* titleBand = m_chart->findChild<QWidget*>(QStringLiteral("Label2"));
        auto* timer = m_chart->findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(timer);
        m_chart->findChild<QPushButton*>(QStringLiteral("CmdPrint"))->click();

        // Print colours while the second runs out.
        QVERIFY(m_chart->inPrintColours());
        QVERIFY(timer->isActive() && timer->isSingleShot());
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!buttonBar->isVisible());
        QVERIFY(m_chart->windowFlags() & Qt::FramelessWindowHint);

        // The preview is a window of its own, not the chart's.
        const auto openPreview = [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<ReportPreview*>(window)) return found;
            return static_cast<ReportPreview*>(nullptr);
        };
        ReportPreview* preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = openPreview()) && preview->isVisible(), 5000);
        QVERIFY(!preview->parent());
        // Drawn four times finer than the screen: the chart's area of the report, 9197 twips
        // wide, gets it at over 300 dots per inch.
        const QImage fine = m_chart->picture1();
        QCOMPARE(fine.size(), m_chart->size() * 4);
        QVERIFY(fine.width() / (9197 / 1440.0) >= 300);
        const QImage capture = fine.scaled(m_chart->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QCOMPARE(capture.pixelColor(5, 5), QColor(Qt::white));
        QVERIFY(near(capture.pixelColor(twips(600), twips(4200)), Qt::white));  // caption column
        QCOMPARE(barRun(capture, 0, kGrey), twips(6330));
        QCOMPARE(barRun(capture, 1, kGrey), twips(m_chart->drawnBarWidth(1)));
        QCOMPARE(countColour(capture, kBand), 0);
        QCOMPARE(countColour(capture, kWindow), 0);
        QCOMPARE(countColour(capture, kBehaviour), 0);
        // The credit line and the title stay on the printed picture, dark on white.
        const QImage credit = capture.copy(twipsRect(555, 1005, 2835, 255));
        QVERIFY(countColour(credit, Qt::white) < credit.width() * credit.height());
        const QImage title = fine.copy(
            QRect(twipsRect(3500, 900, 4000, 495).topLeft() * 4, twipsRect(3500, 900, 4000, 495).size() * 4));
        QVERIFY(countColour(title, Qt::black) > 200);
        // The capture goes to the chart report.
        report::Control* image =
            preview->report().control(QStringLiteral("Section1"), QStringLiteral("Image2"));
        QVERIFY(image);
        QCOMPARE(image->picture, fine);

        // Back in display colours, with the title band, the buttons and the frame.
        QVERIFY(!m_chart->inPrintColours());
        QVERIFY(buttonBar->isVisible() && titleBand->isVisible());
        QVERIFY(!(m_chart->windowFlags() & Qt::FramelessWindowHint));
        const QImage shown = painted();
        QCOMPARE(shown.pixelColor(5, 5), kWindow);
        QCOMPARE(barRun(shown, 0, kBehaviour), twips(6330));
        QCOMPARE(barRun(shown, 1, kThought), twips(m_chart->drawnBarWidth(1)));
        QVERIFY(countColour(shown, kBand) > 0);
        QVERIFY(!QApplication::overrideCursor());

        // Closing the chart leaves the preview open until it is closed itself.
        const QPointer<ReportPreview> kept = preview;
        m_chart->close();
        m_chart.reset();
        QApplication::processEvents();
        QVERIFY(kept && kept->isVisible());
        preview->close();
        QTRY_VERIFY(kept.isNull());
    }

    // The chart printed through its button: the report's file carries, under the picture, the
    // subject's name, code, date and three scores as text that can be searched and copied.
    void thePrintedChartCarriesItsTextUnderThePicture() {
        QVERIFY(execSql(m_test->folder.settingsDatabase(), QStringLiteral("UPDATE Theme SET T11 = ?"),
                        {QStringLiteral("کد آزمودني")}));
        openChart("36", "10", "16");
        m_chart->findChild<QPushButton*>(QStringLiteral("CmdPrint"))->click();
        ReportPreview* preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = findPreview()) && preview->isVisible(), 5000);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("chart.pdf"));
        QVERIFY(WriteReportPdf(preview->report(), path));
        const QString text = pdf::Normalised(pdf::Text(path, 1));
        for (const QString& expected :
             {QStringLiteral("کد آزمودني: 12"), QStringLiteral("نام و نام خانوادگي: سارا احمدي"),
              QStringLiteral("رفتار پرخاشگرانه: 36"),
              QStringLiteral("فکر پرخاشگرانه: 10"), QStringLiteral("احساس پرخاشگرانه: 16")})
            QVERIFY2(pdf::HasWords(text, expected), qPrintable(expected + QLatin1String(" in ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char('|'))));
        // pdftotext puts a blank inside the date's last group; the digits are all there, in order.
        QVERIFY2(QString(text).remove(QLatin1Char(' ')).contains(QStringLiteral("تاريخ:1403/05/09")), qPrintable(text));
        preview->close();
    }

    // A name too long for its slot shrinks, no further than a size that reads on paper, then
    // takes a second line; it never runs into the caption beside it.
    void aLongNameShrinksThenWrapsClearOfTheAgeCaption() {
        openChart("1", "2", "3");
        const QString name = QStringLiteral("محمدعلی میرحسینی‌نژادطباطبایی‌زاده‌اصفهانی‌خراسانی‌شیرازی‌نژادیان");
        QCOMPARE(name.size() - name.count(QChar(0x200C)) - name.count(QLatin1Char(' ')), 58);
        m_chart->setDetails("12", name, "27", "مجرد", "زن", "دکترای تخصصی روان‌شناسی بالینی کودک و نوجوان", "E",
                            "1403/05/09");
        auto* value = m_chart->findChild<QLabel*>(QStringLiteral("lblSID_1"));
        auto* age = m_chart->findChild<QLabel*>(QStringLiteral("lblSIDCaption_2"));
        QVERIFY(value->font().pixelSize() >= 9);
        QCOMPARE(value->text().count(QLatin1Char('\n')), 1);
        QVERIFY(!value->geometry().intersects(age->geometry()));
        // Each line fits inside the slot, with room kept on both sides.
        const QMargins room = value->contentsMargins();
        QVERIFY(room.left() > 0 && room.right() > 0);
        for (const QString& line : value->text().split(QLatin1Char('\n')))
            QVERIFY(value->fontMetrics().horizontalAdvance(line) <= value->contentsRect().width());
        // Nothing in the header lies over another control.
        const QRect header = twipsRect(525, 1380, 9870, 825);
        QList<QLabel*> inHeader;
        for (QLabel* label : m_chart->findChildren<QLabel*>())
            if (label->isVisible() && header.contains(label->geometry().center())) inHeader << label;
        for (int i = 0; i < inHeader.size(); ++i)
            for (int j = i + 1; j < inHeader.size(); ++j)
                QVERIFY2(!inHeader[i]->geometry().intersects(inHeader[j]->geometry()),
                         qPrintable(inHeader[i]->objectName() + QLatin1Char('/') + inHeader[j]->objectName()));
        // A short name goes back to the slot as laid out.
        m_chart->setDetails("12", "سارا احمدي", "27", "مجرد", "زن", "ليسانس", "E", "1403/05/09");
        QCOMPARE(value->text(), QStringLiteral("سارا احمدي"));
        QCOMPARE(value->geometry(), twipsRect(4500, 1545, 2010, 240));
    }

    // Each value is right-aligned against its own caption; its first letter keeps clear of the
    // last letter of the caption beyond it ("متأهل" against "جنس:"), in the fonts as drawn.
    void headerValuesKeepClearOfTheCaptionBeyond_data() {
        QTest::addColumn<QString>("marital");
        QTest::addColumn<QString>("sex");
        QTest::newRow("married") << QStringLiteral("متأهل") << QStringLiteral("زن");
        QTest::newRow("divorced") << QStringLiteral("مطلقه") << QStringLiteral("مرد");
        QTest::newRow("widowed") << QStringLiteral("همسر فوت شده") << QStringLiteral("مرد");
    }
    void headerValuesKeepClearOfTheCaptionBeyond() {
        QFETCH(QString, marital);
        QFETCH(QString, sex);
        openChart("1", "2", "3");
        m_chart->setDetails("1234", "سارا احمدي", "27", marital, sex, "كارشناسي ارشد", "E", "1403/05/09");
        const QList<QPair<QString, QString>> pairs = {
            {"lblSID_0", "lblSIDCaption_1"}, {"lblSID_1", "lblSIDCaption_2"}, {"lblSID_2", "lblSIDCaption_3"},
            {"lblSID_3", "lblSIDCaption_4"}, {"lblSID_5", "lblSIDCaption_9"}, {"lblSID_9", "lblSIDCaption_6"}};
        for (const auto& [valueName, captionName] : pairs) {
            auto* value = m_chart->findChild<QLabel*>(valueName);
            auto* caption = m_chart->findChild<QLabel*>(captionName);
            QVERIFY(value && caption);
            const int captionInkEnd = caption->x() + caption->fontMetrics().horizontalAdvance(caption->text());
            for (const QString& line : value->text().split(QLatin1Char('\n'))) {
                const int advance = value->fontMetrics().horizontalAdvance(line);
                QVERIFY2(advance <= value->contentsRect().width(), qPrintable(valueName + QLatin1Char(' ') + line));
                const int valueInkStart = value->x() + value->contentsRect().right() + 1 - advance;
                QVERIFY2(valueInkStart - captionInkEnd >= 6,
                         qPrintable(QStringLiteral("%1 «%2» starts %3 px after %4 ends")
                                        .arg(valueName, line)
                                        .arg(valueInkStart - captionInkEnd)
                                        .arg(captionName)));
            }
        }
    }

    void escapeClosesTheChart() {
        openChart("1", "2", "3");
        QSignalSpy closed(m_chart.get(), &ProfileChartWindow::closed);
        QTest::keyClick(m_chart.get(), Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!m_chart->isVisible());
    }
};

ZORV_TEST_MAIN(tst_ProfileChartWindow)
#include "tst_ProfileChartWindow.moc"
