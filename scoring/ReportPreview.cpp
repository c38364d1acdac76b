/*
 * Shows a banded report in Qt's print preview and writes the same report to PDF. OpenReportPreview
 * moves the report into a new ReportPreview, which draws it through the paintRequested signal and
 * adds a PDF action to the dialog. That action runs exportPdf, which asks for a path and passes
 * the preview's current page layout to WriteReportPdf.
 */
#include "scoring/ReportPreview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QStandardPaths>
#include <QToolBar>

#include "app/Prompts.h"
#include "app/TimedNotice.h"
#include "scoring/PdfReportWriter.h"

// A4 is 210 by 297 mm, so the margins leave 190 by 277 mm to print on.
QPageLayout DefaultReportPage() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

bool WriteReportPdf(report::BandedReport& report, const QString& path, const QPageLayout& page) {
    return report::WritePdf(report, path, page, report.name());
}

ReportPreview::ReportPreview(std::unique_ptr<report::BandedReport> report, Prompts& prompts, QWidget* parent)
    : QPrintPreviewDialog(parent), m_report(std::move(report)), m_prompts(prompts) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("پيش نمايش چاپ"));
    QPrinter* paper = printer();
    paper->setResolution(1200);
    paper->setPageLayout(DefaultReportPage());
    paper->setDocName(m_report->name());
    // Qt emits this signal again when the page set-up changes and when the user prints, so one
    // report must be able to run print() repeatedly.
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* device) { m_report->print(*device); });

    // The toolbar belongs to Qt's dialog and is looked up by type. Without one the action hangs on
    // the dialog itself, so m_pdf is never null after construction.
    if (auto* tools = findChild<QToolBar*>()) {
        tools->addSeparator();
        m_pdf = tools->addAction(QStringLiteral("PDF"));
    } else {
        m_pdf = new QAction(QStringLiteral("PDF"), this);
        addAction(m_pdf);
    }
    m_pdf->setObjectName(QStringLiteral("CmdPdf"));
    m_pdf->setToolTip(QStringLiteral("ذخيره گزارش به صورت فايل PDF"));
    connect(m_pdf, &QAction::triggered, this, &ReportPreview::exportPdf);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::exportPdf() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = m_prompts.saveFileName(this, QStringLiteral("ذخيره گزارش به صورت PDF"),
                                          QDir(folder).filePath(m_report->name() + QStringLiteral(".pdf")),
                                          QStringLiteral("PDF (*.pdf)"));
    // An empty path means that the file dialog was cancelled.
    if (path.isEmpty()) return;
    // Only a name without a suffix is completed: "list" becomes "list.pdf", while "list.txt" stays
    // as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The printer's layout is used rather than the default page, so paper and margins changed in
    // the preview also apply to the PDF.
    const bool written = WriteReportPdf(*m_report, path, printer()->pageLayout());
    QApplication::restoreOverrideCursor();
    if (!written) {
        m_prompts.message(this, QStringLiteral("فايل PDF ذخيره نشد. اين مسير قابل نوشتن نيست:\n") + path,
                          QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return;
    }
    ShowTimedNotice(this, QStringLiteral("فايل PDF ذخيره شد"));
}

ReportPreview* OpenReportPreview(std::unique_ptr<report::BandedReport> report, Prompts& prompts,
                                 QWidget* parent) {
    auto* preview = new ReportPreview(std::move(report), prompts, parent);
    // The returned pointer is valid only until the window is closed.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::NonModal);
    // The preview paints every page before it shows the first; a report of many subjects takes
    // seconds, and the examiner sees the program is busy rather than a click that did nothing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    preview->show();
    QApplication::restoreOverrideCursor();
    return preview;
}
