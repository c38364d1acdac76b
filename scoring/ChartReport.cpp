/*
 * Fills a chart report and opens it in the preview. The clinic's texts and logo come from the
 * Theme record, which then becomes the report's data source; the chart comes from the caller.
 * Controls are addressed by section and name, so these strings must match those the report's
 * layout gives them.
 */
#include "scoring/ChartReport.h"

#include "shell/Installation.h"
#include "shell/Shell.h"
#include "scoring/ClinicRecord.h"
#include "scoring/DR1.h"
#include "report/ReportPreview.h"
#include "settings/ClinicText.h"
#include "store/RecordSet.h"

std::unique_ptr<DR1> MakeChartReport(const Installation& installation, const QImage& chart) {
    auto report = std::make_unique<DR1>();
    // The settings record is the report's data source: its one row prints the detail once.
    auto theme = std::make_unique<RecordSet>();
    const bool opened = theme->open(installation.settingsDatabase(), QStringLiteral("SELECT * FROM Theme "));
    // If the query fails, the clinic's fields stay unfilled, but the chart and data source are
    // still set.
    if (opened) {
        report->setPicture(QStringLiteral("Section1"), QStringLiteral("Image4"), clinic::ShownLogo(*theme));
        report->setText(QStringLiteral("Section1"), QStringLiteral("Label8"),
                        theme->text(QStringLiteral("Name")));
        report->setText(QStringLiteral("Section3"), QStringLiteral("Label5"),
                        theme->text(QStringLiteral("Adress")));
        report->setText(QStringLiteral("Section3"), QStringLiteral("Label10"), BuildClinicText(*theme));
    }
    report->setPicture(QStringLiteral("Section1"), QStringLiteral("Image2"), chart);
    // Must stay last: the move empties theme, which the calls above read.
    report->setDataSource(std::make_unique<report::RecordSetSource>(std::move(theme)));
    return report;
}

void PrintChartReport(QWidget* parent, Shell& shell, const QImage& chart) {
    OpenReportPreview(MakeChartReport(shell.installation, chart), shell.prompts, parent);
}
