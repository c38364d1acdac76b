#pragma once

#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <memory>

#include "scoring/BandedReport.h"

class Prompts;
class QAction;

// The page every report starts on: A4 upright with 10 mm margins.
QPageLayout DefaultReportPage();

// Writes the report to a PDF file, without any dialog. False when the file cannot be written.
bool WriteReportPdf(report::BandedReport& report, const QString& path,
                    const QPageLayout& page = DefaultReportPage());

// The report preview: Qt's print preview (print, page set-up, zoom, pages) with one more button
// that saves the report as a PDF file. It owns its report and the report's rows, so it stays
// usable after the window that opened it has gone.
class ReportPreview final : public QPrintPreviewDialog {
    Q_OBJECT
public:
    ReportPreview(std::unique_ptr<report::BandedReport> report, Prompts& prompts, QWidget* parent = nullptr);
    ~ReportPreview() override;

    report::BandedReport& report() { return *m_report; }
    QAction* pdfAction() const { return m_pdf; }
    // Asks for a file name and writes the report there as PDF.
    void exportPdf();

private:
    std::unique_ptr<report::BandedReport> m_report;
    Prompts& m_prompts;
    QAction* m_pdf = nullptr;
};

// Opens the report in its preview without waiting for it: the calling window stays usable. The
// preview deletes itself when it is closed.
ReportPreview* OpenReportPreview(std::unique_ptr<report::BandedReport> report, Prompts& prompts,
                                 QWidget* parent);
