/*
 * Builds the report that lists subjects, either all of them or one group, and sends it to the
 * preview or straight to a PDF. Both ways share one builder, so their content cannot drift apart.
 * Subject rows are the report's data source, while the settings record only supplies the texts and
 * logo around them.
 */
#include "scoring/PrintSubjectsReport.h"

#include "shell/Installation.h"
#include "shell/Shell.h"
#include "scoring/PrintChartReport.h"
#include "scoring/ClinicRecord.h"
#include "scoring/SubjectsReport.h"
#include "report/ReportPreview.h"
#include "settings/ClinicText.h"
#include "store/RecordSet.h"

std::unique_ptr<SubjectsReport> MakeSubjectsReport(const Installation& installation, const QString& group) {
    auto report = std::make_unique<SubjectsReport>();
    auto subjects = std::make_unique<RecordSet>();
    // The filter is applied only to a set that opened. A set that failed to open is still handed
    // over as the data source below.
    if (subjects->open(installation.subjectDatabase(), QStringLiteral("SELECT * FROM IDE ")) &&
        !group.isEmpty())
        subjects->filter(QStringLiteral("Group"), group);
    report->setDataSource(std::make_unique<report::RecordSetSource>(std::move(subjects)));

    // Each step that cannot be filled is left blank and the report opens with the rest.
    RecordSet theme;
    // This set is local and separate from the data source, since the settings row must not be
    // printed as a subject.
    if (!theme.open(installation.settingsDatabase(), QStringLiteral("SELECT * FROM Theme "))) return report;
    report->setText(QStringLiteral("Section3"), QStringLiteral("Label4"),
                    theme.text(QStringLiteral("Adress")));
    // The address is set before this point because both kinds of report carry it; what follows
    // belongs to the full report alone.
    if (!group.isEmpty()) return report;
    report->setText(QStringLiteral("Section4"), QStringLiteral("Label9"), theme.text(QStringLiteral("Name")));
    report->setText(QStringLiteral("Section3"), QStringLiteral("Label8"), BuildClinicText(theme));
    report->setPicture(QStringLiteral("Section4"), QStringLiteral("Image4"), clinic::ShownLogo(theme));
    return report;
}

void PrintSubjectsReport(QWidget* parent, Shell& shell, const QString& group) {
    // The report lists every subject's scores.
    if (!shell.may(Action::Print) || !shell.may(Action::SeeResults)) {
        shell.prompts.message(parent, RefusedText(), QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return;
    }
    // Recorded before the preview opens, so the entry stands even if the user then closes the
    // preview without printing.
    shell.record(audit::Print(), group.isEmpty() ? QStringLiteral("گزارش همه آزمودني ها")
                                                 : QStringLiteral("گزارش گروه ") + group);
    ReportPreview* preview = OpenReportPreview(MakeSubjectsReport(shell.installation, group), shell.prompts, parent);
    // The empty code leaves its part out of the name, as in Zorv-subjects-1405-09-27.pdf; the
    // group does not appear in it.
    preview->setPdfName(ReportFileName(QStringLiteral("subjects"), QString(), QDate::currentDate()),
                        shell.installation.settingsDatabase());
}

bool WriteSubjectsReportPdf(const Installation& installation, const QString& group, const QString& path) {
    // Owned here until the write has finished, because WriteReportPdf is given only a reference.
    const std::unique_ptr<SubjectsReport> report = MakeSubjectsReport(installation, group);
    return WriteReportPdf(*report, path);
}
