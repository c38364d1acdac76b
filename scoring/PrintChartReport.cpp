/*
 * Turns a captured chart picture into a filled report and opens it in the preview. The blank
 * layout first gets the chart's texts as a hidden layer, then the clinic's particulars from the
 * settings record, then the picture; the settings record finally becomes the data source the
 * report owns. The file name offered for saving is built separately from the kind, code and date.
 */
#include "scoring/PrintChartReport.h"

#include <algorithm>

#include "shell/Installation.h"
#include "shell/Shell.h"
#include "scoring/ClinicRecord.h"
#include "scoring/ChartReport.h"
#include "report/ReportPreview.h"
#include "settings/ClinicText.h"
#include "store/RecordSet.h"
#include "subjects/PersianCalendar.h"

namespace {

// The chart's texts as labels under its picture, each scaled to where the picture puts it.
void AddTextLayer(ChartReport& report, const QImage& chart, const std::vector<ChartText>& texts) {
    report::Section* detail = report.section(QStringLiteral("Section1"));
    const report::Control* picture = report.control(QStringLiteral("Section1"), QStringLiteral("Image2"));
    // Without a picture there is no place to scale to, and a null image would make the divisions
    // below divide by zero. The report then simply has no text layer.
    if (!detail || !picture || chart.isNull() || texts.empty()) return;
    const QRect area = picture->geometry;
    QSizeF size = chart.deviceIndependentSize() * 15.0;  // in twips, as on the screen
    // The tighter side decides, so proportions are kept. A window of 729 by 408 pixels is 10935 by
    // 6120 twips; 9197 / 10935 = 0.841 beats 5921 / 6120 = 0.967, giving 9197 by about 5147,
    // centred with some 387 twips free above and below. The texts match only while the picture is
    // fitted the same way.
    const double scale = std::min(area.width() / size.width(), area.height() / size.height());
    size *= scale;
    const QPointF origin(area.left() + (area.width() - size.width()) / 2,
                         area.top() + (area.height() - size.height()) / 2);
    std::vector<report::Control> layer;
    int n = 0;
    for (const ChartText& text : texts) {
        // Skipped before n is raised, so the label names stay numbered without gaps.
        if (text.text.trimmed().isEmpty()) continue;
        report::Control label;
        label.kind = report::Control::Kind::Label;
        label.name = QStringLiteral("ChartText%1").arg(n++);
        const QRectF place(origin + QPointF(text.place.left(), text.place.top()) * 15.0 * scale,
                           QSizeF(text.place.size()) * 15.0 * scale);
        label.geometry = place.toAlignedRect();
        label.text = text.text;
        // Three quarters of the box height, but at least 100, which is 5 points. A label 16 pixels
        // high comes out near 202 twips at a scale of 0.841, so its type is about 151.
        label.fontSize = std::max(100, int(label.geometry.height() * 0.75));
        label.alignment = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
        label.smallest = 0.3;
        layer.push_back(label);
    }
    // Painted before the picture, which covers them.
    auto at = detail->controls.begin();
    while (at != detail->controls.end() && at->name != QLatin1String("Image2")) ++at;
    detail->controls.insert(at, layer.begin(), layer.end());
}

}  // namespace

std::unique_ptr<ChartReport> MakeChartReport(const Installation& installation, const QImage& chart,
                                     const std::vector<ChartText>& texts) {
    auto report = std::make_unique<ChartReport>();
    AddTextLayer(*report, chart, texts);
    // The settings record is the report's data source: its one row prints the detail once.
    auto theme = std::make_unique<RecordSet>();
    // When the settings cannot be opened, the clinic's labels and logo stay unfilled, but the
    // chart is still set and the report returned.
    const bool opened = theme->open(installation.settingsDatabase(), QStringLiteral("SELECT * FROM Theme "));
    if (opened) {
        report->setPicture(QStringLiteral("Section1"), QStringLiteral("Image4"), clinic::ShownLogo(*theme));
        report->setText(QStringLiteral("Section1"), QStringLiteral("Label8"),
                        theme->text(QStringLiteral("Name")));
        report->setText(QStringLiteral("Section3"), QStringLiteral("Label5"),
                        theme->text(QStringLiteral("Adress")));
        report->setText(QStringLiteral("Section3"), QStringLiteral("Label10"), BuildClinicText(*theme));
    }
    report->setPicture(QStringLiteral("Section1"), QStringLiteral("Image2"), chart);
    // Must come after the fills above: the move hands the record set to the report and leaves
    // theme null.
    report->setDataSource(std::make_unique<report::RecordSetSource>(std::move(theme)));
    return report;
}

// Runs of other characters become a single underscore, with none at the start or end: "۱۲/3 ب"
// gives "12_3". A code of Persian letters alone leaves nothing, and its part of the name is
// dropped.
QString ReportFileName(const QString& kind, const QString& code, const QDate& today) {
    QString safe;
    for (const QChar c : code) {
        const int digit = c.digitValue();
        if (c.isDigit() && digit >= 0)
            safe += QChar(u'0' + digit);  // Persian and Arabic digits as Latin ones
        else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            safe += c;
        else if (!safe.isEmpty() && !safe.endsWith(u'_'))
            safe += u'_';
    }
    while (safe.endsWith(u'_')) safe.chop(1);
    QString name = QStringLiteral("Zorv-") + kind;
    if (!safe.isEmpty()) name += QLatin1Char('-') + safe;
    // The slashes of the date would be read as folder separators in a file name.
    const QString date = ToPersianDate(today, 0).replace(QLatin1Char('/'), QLatin1Char('-'));
    if (!date.isEmpty()) name += QLatin1Char('-') + date;
    return name + QStringLiteral(".pdf");
}

void PrintChartReport(QWidget* parent, Shell& shell, const QImage& chart, const std::vector<ChartText>& texts,
                      const QString& code) {
    // The preview takes over the finished report, so from here on only the preview is used.
    ReportPreview* preview =
        OpenReportPreview(MakeChartReport(shell.installation, chart, texts), shell.prompts, parent);
    preview->setPdfName(ReportFileName(QStringLiteral("chart"), code, QDate::currentDate()),
                        shell.installation.settingsDatabase());
}
