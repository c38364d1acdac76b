#pragma once

#include <QAbstractScrollArea>
#include <QMainWindow>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <memory>
#include <vector>

#include "report/BandedReport.h"

class Prompts;
class QAction;
class QLabel;
class QLineEdit;

// The page every report starts on: A4 upright with 10 mm margins.
QPageLayout DefaultReportPage();

// Writes the report to a PDF file, without any dialog. False when the file cannot be written.
bool WriteReportPdf(report::BandedReport& report, const QString& path,
                    const QPageLayout& page = DefaultReportPage());

namespace report {

// The pages of a report one under the other, each painted by the report engine only while it is
// in view, so the first page of a report of any length shows at once.
class PageView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    PageView(BandedReport& report, const QPageLayout& page, QWidget* parent = nullptr);

    enum class Fit { Width, Page, None };

    int pageCount() const { return int(m_pages.size()); }
    const std::vector<PagePlan>& pages() const { return m_pages; }
    // The page at the middle of the view, counted from 0.
    int currentPage() const;
    void showPage(int index);
    double zoom() const { return m_zoom; }
    Fit fit() const { return m_fit; }
    void setFit(Fit fit);
    void setZoom(double zoom);
    // Pages painted since the view opened; a page kept from an earlier paint is not counted.
    int pagesPainted() const { return m_painted; }

signals:
    void currentPageChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize pageSize() const;  // in device-independent pixels at the current zoom
    int pitch() const { return pageSize().height() + kGap; }
    void layoutPages();
    void paintContents(QPainter& painter, int index, const QRect& place);
    // The page as kept from its last paint at this zoom; null when it is too large to keep.
    const QImage* pageImage(int index);

    static constexpr int kGap = 12;

    BandedReport& m_report;
    QPageLayout m_page;
    QSize m_area;  // the printable area in twips
    std::vector<PagePlan> m_pages;
    double m_zoom = 1.0;
    Fit m_fit = Fit::Page;
    int m_lastCurrent = -1;
    int m_painted = 0;
    struct Painted {
        int index = -1;
        QImage image;
    };
    std::vector<Painted> m_images;  // the last pages painted at this zoom, the newest last
};

}  // namespace report

// The report preview: the report's pages on demand, with page navigation, zoom, print and a PDF
// export, in a window of its own. It owns its report and the report's rows, and lives until it
// is closed, whatever happens to the window that opened it.
class ReportPreview final : public QMainWindow {
    Q_OBJECT
public:
    // caller is the window the preview opens beside; it does not own the preview.
    ReportPreview(std::unique_ptr<report::BandedReport> report, Prompts& prompts, QWidget* caller = nullptr);
    ~ReportPreview() override;

    report::BandedReport& report() { return *m_report; }
    report::PageView* pageView() const { return m_view; }
    QPrinter& printer() { return m_printer; }
    QAction* pdfAction() const { return m_pdf; }
    QAction* printAction() const { return m_print; }
    QLineEdit* pageBox() const { return m_pageBox; }

    // Asks for a file name and writes the report there as PDF.
    void exportPdf();
    // The file name the PDF export suggests, and the settings database whose Preference table
    // keeps the folder last saved to (the user's documents folder until then).
    void setPdfName(const QString& fileName, const QString& settingsDatabase);
    // Opens the print dialog; when it is accepted the report prints on the printer chosen.
    void print();
    // Prints the whole report on printer; false when printing could not start.
    bool printOn(QPrinter& printer);
    // Size and place: large enough for the whole toolbar, beside the caller where the screen has
    // room, and never over the caller's buttons where it can be helped.
    void placeBeside(QWidget* caller);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCurrentPage(int index);
    void pageTyped();

    std::unique_ptr<report::BandedReport> m_report;
    Prompts& m_prompts;
    QPrinter m_printer{QPrinter::HighResolution};
    report::PageView* m_view = nullptr;
    QAction* m_first = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
    QAction* m_fitWidth = nullptr;
    QAction* m_fitPage = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_print = nullptr;
    QAction* m_pdf = nullptr;
    QLineEdit* m_pageBox = nullptr;
    QLabel* m_pageTotal = nullptr;
    QString m_pdfName;
    QString m_settingsDatabase;
};

// Opens the report in its preview without waiting for it: the calling window stays usable. The
// preview deletes itself when it is closed.
ReportPreview* OpenReportPreview(std::unique_ptr<report::BandedReport> report, Prompts& prompts,
                                 QWidget* parent);
