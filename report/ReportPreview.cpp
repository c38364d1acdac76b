/*
 * Shows a banded report as a column of pages in a scrolling window, and prints it or writes it to
 * a PDF file. The page view takes the page plans from the report once, then has pages painted as
 * they scroll into sight, keeping a few finished pictures for the current zoom. Toolbar actions
 * drive the view, and the view answers with currentPageChanged, which refreshes the page box and
 * the paging buttons. One printer object supplies the page layout for the view, the print dialog
 * and the PDF export, so it has to be set up before the view is built.
 */
#include "report/ReportPreview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPrintDialog>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <cmath>

#include "shell/Accessibility.h"
#include "shell/Bidi.h"
#include "shell/NumberKeyFilter.h"
#include "shell/Prompts.h"
#include "shell/TimedNotice.h"
#include "report/PdfReportWriter.h"
#include "store/Database.h"
#include "store/Preferences.h"

QPageLayout DefaultReportPage() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

bool WriteReportPdf(report::BandedReport& report, const QString& path, const QPageLayout& page) {
    return report::WritePdf(report, path, page, report.name());
}

namespace {

// Both limits hold for a zoom worked out from the window size as well as for one reached with the
// zoom buttons.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 6.0;
constexpr double kZoomStep = 1.25;
// With the size limit below, the kept pictures of one view come to about 64 MiB at most.
constexpr size_t kImagesKept = 4;
constexpr double kImageBytes = 16.0 * 1024 * 1024;  // the largest page picture kept
// Used for the view's measuring and for the printer's resolution; the two must stay equal or their
// rounded page heights, and so their page breaks, could differ.
constexpr int kPrinterDpi = 1200;

}  // namespace

namespace report {

// Paginates once, for the layout given here; zooming and resizing only change how the same plans
// are drawn. The report is held by reference and has to outlive any painting.
PageView::PageView(BandedReport& report, const QPageLayout& page, QWidget* parent)
    : QAbstractScrollArea(parent), m_report(report), m_page(page) {
    setObjectName(QStringLiteral("PageView"));
    // The area in twips exactly as a printer at its resolution measures it, so the preview breaks
    // its pages where the printout does.
    const QRect printable = page.paintRectPixels(kPrinterDpi);
    // Printer pixels per twip: 1200 / 1440, so 1200 pixels become 1440 twips, which is one inch.
    // The divisions below cut fractions off, so the area is never larger than the printable one.
    const double perTwip = kPrinterDpi / 1440.0;
    m_area = QSize(int(printable.width() / perTwip), int(printable.height() / perTwip));
    m_pages = m_report.paginate(m_area.height());
    // Always there, so fitting the width does not make the bar come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Points become screen pixels through the logical resolution: a sheet of 595 by 842 points at 96
// dpi and zoom 1 gives 793 by 1123. At least one pixel is kept each way because layoutPages()
// divides by these sizes.
QSize PageView::pageSize() const {
    const QSizeF points = m_page.fullRect(QPageLayout::Point).size();
    const double pixels = logicalDpiX() / 72.0 * m_zoom;
    return QSize(std::max(1, int(std::lround(points.width() * pixels))),
                 std::max(1, int(std::lround(points.height() * pixels))));
}

// Divides the document position at the middle of the view by the height of a page plus its gap.
// With a pitch of 1135, a scroll value of 1135 and a view 600 high, the middle is 1435 and the
// result is page 1. Positions past the end count as the last page; without pages the answer is 0.
int PageView::currentPage() const {
    if (m_pages.empty()) return 0;
    const qint64 middle = qint64(verticalScrollBar()->value()) + viewport()->height() / 2;
    return int(std::clamp<qint64>(middle / pitch(), 0, qint64(m_pages.size()) - 1));
}

// Accepts an index out of range and clamps it, so callers may pass currentPage() - 1 or + 1
// unchecked. Moving the scroll bar runs scrollContentsBy() at once, which may already have
// announced the page; the test after it announces the requested page only if that is still needed.
void PageView::showPage(int index) {
    if (m_pages.empty()) return;
    index = std::clamp(index, 0, pageCount() - 1);
    verticalScrollBar()->setValue(int(std::min<qint64>(qint64(index) * pitch(), INT_MAX)));
    // A last page shorter than the view cannot reach its top: it is current all the same.
    if (currentPage() != m_lastCurrent || index != m_lastCurrent) {
        m_lastCurrent = index;
        emit currentPageChanged(index);
    }
}

void PageView::setFit(Fit fit) {
    m_fit = fit;
    layoutPages();
}

// Leaves fit mode first, since layoutPages() would otherwise replace the zoom with a fitted one.
void PageView::setZoom(double zoom) {
    m_fit = Fit::None;
    // Read before the zoom changes: the scroll value stands for another page once the pitch is
    // different.
    const int current = currentPage();
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // layoutPages() compares the zoom only with what it finds on entry, which is already the new
    // one, so dropping the old pictures and returning to the page have to be done here.
    m_images.clear();
    layoutPages();
    showPage(current);
}

// Brings zoom, scroll ranges and kept pictures into line with the viewport. It runs after each
// resize and each change of fit or zoom.
void PageView::layoutPages() {
    const int current = currentPage();
    const double before = m_zoom;
    if (m_fit != Fit::None) {
        // pageSize() depends on m_zoom, so the zoom is set to 1 for a moment to get the unscaled
        // size.
        m_zoom = 1.0;
        const QSize natural = pageSize();
        // For a page of 793 by 1123 in a view of 800 by 600, the width allows (800 - 24) / 793 =
        // 0.98 and the height (600 - 24) / 1123 = 0.51. Fitting the width takes the first, fitting
        // the page the smaller one.
        const double byWidth = double(viewport()->width() - 2 * kGap) / natural.width();
        const double byHeight = double(viewport()->height() - 2 * kGap) / natural.height();
        m_zoom = std::clamp(m_fit == Fit::Width ? byWidth : std::min(byWidth, byHeight), kMinZoom, kMaxZoom);
    }
    const QSize page = pageSize();
    // Every page brings the gap above it, and one more gap closes the column: three pages with a
    // pitch of 1135 make 3417, so a view 600 high scrolls from 0 to 2817. The sum is 64-bit and is
    // clamped because scroll bars hold an int.
    const qint64 height = qint64(m_pages.size()) * pitch() + kGap;
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - viewport()->height(), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * kGap - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // Kept pictures fit one zoom only. The page read at the old pitch is brought back, as the same
    // scroll value now lies elsewhere in the column.
    if (m_zoom != before) {
        m_images.clear();
        showPage(current);
    }
    viewport()->update();
}

// Also gives the scroll bars their first ranges, and lets a fitted zoom follow the window.
void PageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutPages();
}

// Repaints the viewport instead of shifting its pixels; pages still kept as pictures make that
// cheap. The signal goes out only when the middle of the view passes into another page.
void PageView::scrollContentsBy(int, int) {
    viewport()->update();
    const int current = currentPage();
    if (current != m_lastCurrent) {
        m_lastCurrent = current;
        emit currentPageChanged(current);
    }
}

// Draws one page into place, given in the painter's own coordinates, whether the painter works on
// a kept picture or on the screen. The index must be a valid one.
void PageView::paintContents(QPainter& painter, int index, const QRect& place) {
    painter.save();
    // Intersecting keeps the clip paintEvent() has set, so a direct paint stays within the area
    // being refreshed.
    painter.setClipRect(place, Qt::IntersectClip);
    painter.fillRect(place, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF full = m_page.fullRect(QPageLayout::Point);
    const QRectF printable = m_page.paintRect(QPageLayout::Point);
    // A point is 20 twips, so a sheet 595 points wide measures 11900 twips; drawn 793 pixels wide,
    // the scale is about 0.067. The width sets the scale for both directions.
    const double scale = place.width() / (full.width() * 20.0);  // pixels per twip
    painter.translate(place.topLeft());
    painter.scale(scale, scale);
    // The painter counts in twips from here on, so the margins are converted too: 28 points become
    // 560. The report then draws with the corner of the printable area as its origin.
    painter.translate(printable.left() * 20.0, printable.top() * 20.0);
    painter.setClipRect(QRect(QPoint(0, 0), m_area), Qt::IntersectClip);
    m_report.paintPage(painter, m_pages[size_t(index)], m_area);
    painter.restore();
    ++m_painted;
}

// The pointer leads into m_images and is good only until the next call or a change of zoom, either
// of which may move or drop the pictures.
const QImage* PageView::pageImage(int index) {
    for (const Painted& painted : m_images)
        if (painted.index == index) return &painted.image;
    // The limit counts physical pixels at four bytes each. A page of 793 by 1123 takes about 14.2
    // million bytes at a device ratio of 2 and is kept; at a ratio of 3 it would take 32 million
    // and null is returned.
    const QSize size = pageSize();
    const double ratio = devicePixelRatioF();
    // A page zoomed far is painted straight onto the screen each time instead of being kept.
    if (double(size.width()) * size.height() * ratio * ratio * 4 > kImageBytes) return nullptr;
    // Allocated in physical pixels; the ratio set next lets the painter work in the same
    // device-independent units as the screen.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    {
        // The inner block ends the painter before the image is moved into the list.
        QPainter painter(&image);
        paintContents(painter, index, QRect(QPoint(0, 0), size));
    }
    // The picture painted longest ago goes first; finding a kept one does not move it up.
    if (m_images.size() >= kImagesKept) m_images.erase(m_images.begin());
    m_images.push_back({index, std::move(image)});
    return &m_images.back().image;
}

void PageView::paintEvent(QPaintEvent* event) {
    if (m_pages.empty()) return;
    QPainter painter(viewport());
    const QSize page = pageSize();
    const int width = viewport()->width();
    int left = (width - page.width()) / 2;
    // A page too wide for the view is scrolled, not centred. Right to left, a page 1587 wide in a
    // view of 800 starts at -799, with its right edge 12 pixels inside the view; at the bar's end,
    // 811, its left edge stands at 12.
    if (page.width() + 2 * kGap > width) {
        const int scrolled = horizontalScrollBar()->value();
        // Right to left, the bar's start shows the page's right edge.
        left = isRightToLeft() ? width - page.width() - kGap + scrolled : kGap - scrolled;
    }
    const qint64 top = verticalScrollBar()->value();
    // Jumps straight to the first page that can be in sight, so the work does not grow with the
    // length of the report; the loop ends at the first page starting below the view.
    const qint64 first = std::max<qint64>(0, (top - kGap) / pitch());
    for (qint64 index = first; index < pageCount(); ++index) {
        const qint64 y = kGap + index * pitch() - top;
        if (y >= viewport()->height()) break;
        const QRect place(left, int(y), page.width(), page.height());
        if (!place.intersects(event->rect())) continue;
        // The shadow is drawn first, so the sheet covers all but its right and bottom rim.
        painter.fillRect(place.translated(3, 3), QColor(0, 0, 0, 90));
        if (const QImage* image = pageImage(int(index))) {
            painter.drawImage(place.topLeft(), *image);
        } else {
            // Too large to keep: painted straight to the screen, limited to the area being
            // refreshed. The clip is undone before the border is drawn.
            painter.save();
            painter.setClipRect(event->rect());
            paintContents(painter, int(index), place);
            painter.restore();
        }
        painter.setPen(QColor(120, 120, 120));
        painter.drawRect(place.adjusted(0, 0, -1, -1));
    }
}

}  // namespace report

namespace {

enum class Glyph { First, Previous, Next, Last, FitWidth, FitPage, ZoomIn, ZoomOut, Print };

// The toolbar's pictures, drawn in a blue that reads on light and dark skins alike. Arrows point
// the way the pages turn in the window's reading direction.
QIcon toolIcon(Glyph glyph, Qt::LayoutDirection direction) {
    // Drawn at double size: after scaling, all coordinates below lie on a 24 by 24 grid.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    const QColor ink(40, 120, 210);
    const QPen pen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const bool rtl = direction == Qt::RightToLeft;
    // Turns x into 24 - x, so a tip at 6 lands at 18. It has to run before the drawing it should
    // affect, and only the paging arrows use it.
    const auto mirrored = [&p, rtl] {
        if (rtl) {
            p.translate(24, 0);
            p.scale(-1, 1);
        }
    };
    const auto triangle = [&p, &ink](double tipX, double baseX) {
        QPainterPath path;
        path.moveTo(tipX, 12);
        path.lineTo(baseX, 5);
        path.lineTo(baseX, 19);
        path.closeSubpath();
        p.fillPath(path, ink);
    };
    const auto sheet = [&p](const QRectF& r) {
        p.setBrush(Qt::white);
        p.drawRect(r);
        p.setBrush(Qt::NoBrush);
    };
    const auto glass = [&p](bool plus) {
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(15, 15), QPointF(21, 21));
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        if (plus) p.drawLine(QPointF(10, 7), QPointF(10, 13));
    };
    switch (glyph) {
        case Glyph::Previous: mirrored(); triangle(6, 17); break;
        case Glyph::Next: mirrored(); triangle(18, 7); break;
        case Glyph::First:
            mirrored();
            triangle(8, 19);
            p.drawLine(QPointF(5, 5), QPointF(5, 19));
            break;
        case Glyph::Last:
            mirrored();
            triangle(16, 5);
            p.drawLine(QPointF(19, 5), QPointF(19, 19));
            break;
        case Glyph::FitWidth:
            sheet(QRectF(5, 3, 14, 18));
            p.drawLine(QPointF(7, 12), QPointF(17, 12));
            p.drawLine(QPointF(7, 12), QPointF(10, 9));
            p.drawLine(QPointF(7, 12), QPointF(10, 15));
            p.drawLine(QPointF(17, 12), QPointF(14, 9));
            p.drawLine(QPointF(17, 12), QPointF(14, 15));
            break;
        case Glyph::FitPage:
            sheet(QRectF(5, 3, 14, 18));
            p.drawRect(QRectF(8, 6, 8, 12));
            break;
        case Glyph::ZoomIn: glass(true); break;
        case Glyph::ZoomOut: glass(false); break;
        // The order matters: the lower sheet is drawn last, over the printer's body, so it seems
        // to come out of it.
        case Glyph::Print:
            sheet(QRectF(7, 2, 10, 7));
            p.setBrush(ink);
            p.drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2);
            p.setBrush(Qt::NoBrush);
            sheet(QRectF(7, 14, 10, 8));
            break;
    }
    return QIcon(pixmap);
}

}  // namespace

// The window has no parent, so closing or deleting the caller does not take it along. The prompts
// are held by reference and must outlive it.
ReportPreview::ReportPreview(std::unique_ptr<report::BandedReport> report, Prompts& prompts, QWidget* caller)
    : QMainWindow(nullptr), m_report(std::move(report)), m_prompts(prompts) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("پيش نمايش چاپ"));
    setLayoutDirection(Qt::RightToLeft);
    // Enter presses the tool that has the focus.
    UseAccessibleWidgets();
    // The preview wears the skin of the window it opens from.
    if (caller) setStyleSheet(caller->window()->styleSheet());
    m_printer.setResolution(kPrinterDpi);
    m_printer.setPageLayout(DefaultReportPage());
    m_printer.setDocName(m_report->name());

    m_view = new report::PageView(*m_report, m_printer.pageLayout(), this);
    setCentralWidget(m_view);

    auto* tools = addToolBar(QStringLiteral("ابزار پيش نمايش"));
    tools->setObjectName(QStringLiteral("ReportTools"));
    tools->setMovable(false);
    tools->setFloatable(false);
    // Takes the toolbar out of the main window's context menu, where it could otherwise be hidden.
    tools->toggleViewAction()->setEnabled(false);
    tools->toggleViewAction()->setVisible(false);
    tools->setIconSize(QSize(20, 20));
    const Qt::LayoutDirection direction = layoutDirection();

    const auto add = [this, tools, direction](const QString& name, Glyph glyph, const QString& text) {
        QAction* action = tools->addAction(toolIcon(glyph, direction), text);
        action->setObjectName(name);
        action->setToolTip(text);
        return action;
    };
    m_first = add(QStringLiteral("CmdFirstPage"), Glyph::First, QStringLiteral("صفحهٔ اول"));
    m_previous = add(QStringLiteral("CmdPreviousPage"), Glyph::Previous, QStringLiteral("صفحهٔ قبلی"));
    m_pageBox = new QLineEdit(tools);
    m_pageBox->setObjectName(QStringLiteral("PageNumber"));
    m_pageBox->setAlignment(Qt::AlignCenter);
    // An empty report still gets the valid range 1 to 1.
    m_pageBox->setValidator(new QIntValidator(1, std::max(1, m_view->pageCount()), m_pageBox));
    m_pageBox->installEventFilter(new NumberKeyFilter(m_pageBox));
    m_pageBox->setToolTip(QStringLiteral("شماره صفحه"));
    const int digits = int(QString::number(m_view->pageCount()).size());
    // Room for one digit more than the page count has, and for three at least: 7 pages give three
    // digits' width, 1250 pages give five, plus 16 pixels.
    m_pageBox->setFixedWidth(m_pageBox->fontMetrics().horizontalAdvance(QLatin1Char('0')) * std::max(3, digits + 1) + 16);
    tools->addWidget(m_pageBox);
    m_pageTotal = new QLabel(QStringLiteral(" / %1 ").arg(m_view->pageCount()), tools);
    m_pageTotal->setObjectName(QStringLiteral("PageTotal"));
    tools->addWidget(m_pageTotal);
    m_next = add(QStringLiteral("CmdNextPage"), Glyph::Next, QStringLiteral("صفحهٔ بعدی"));
    m_last = add(QStringLiteral("CmdLastPage"), Glyph::Last, QStringLiteral("صفحهٔ آخر"));
    tools->addSeparator();
    m_fitWidth = add(QStringLiteral("CmdFitWidth"), Glyph::FitWidth, QStringLiteral("تنظیم براساس عرض"));
    m_fitPage = add(QStringLiteral("CmdFitPage"), Glyph::FitPage, QStringLiteral("تنظیم براساس اندازهٔ صفحه"));
    m_zoomIn = add(QStringLiteral("CmdZoomIn"), Glyph::ZoomIn, QStringLiteral("بزرگ‌نمایی"));
    m_zoomOut = add(QStringLiteral("CmdZoomOut"), Glyph::ZoomOut, QStringLiteral("کوچک‌نمایی"));
    for (QAction* fit : {m_fitWidth, m_fitPage}) fit->setCheckable(true);
    // Matches the fit mode a new PageView starts in.
    m_fitPage->setChecked(true);
    tools->addSeparator();
    m_print = add(QStringLiteral("CmdPrint"), Glyph::Print, QStringLiteral("چاپ"));
    if (auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(m_print)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pdf = tools->addAction(QStringLiteral("PDF"));
    m_pdf->setObjectName(QStringLiteral("CmdPdf"));
    m_pdf->setToolTip(QStringLiteral("ذخيره گزارش به صورت فايل PDF"));
    // The keyboard reaches every tool: Tab stops at each, Ctrl+P prints and Ctrl+S (or Ctrl+E)
    // saves the PDF; each tool's tip shows its keys.
    m_print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_pdf->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_E)});
    // Runs after the shortcuts are set, since it adds them to the tips. The page box and its label
    // are no tool buttons and keep their own focus policy.
    for (QAction* action : tools->actions()) {
        if (QWidget* tool = tools->widgetForAction(action); tool && qobject_cast<QToolButton*>(tool))
            tool->setFocusPolicy(Qt::StrongFocus);
        if (action->shortcut().isEmpty()) continue;
        QStringList keys;
        for (const QKeySequence& keySequence : action->shortcuts())
            keys << LeftToRightRun(keySequence.toString(QKeySequence::NativeText));
        action->setToolTip(action->toolTip() + QStringLiteral(" (") + keys.join(QStringLiteral("، ")) +
                           QStringLiteral(")"));
    }

    connect(m_first, &QAction::triggered, this, [this] { m_view->showPage(0); });
    connect(m_previous, &QAction::triggered, this, [this] { m_view->showPage(m_view->currentPage() - 1); });
    connect(m_next, &QAction::triggered, this, [this] { m_view->showPage(m_view->currentPage() + 1); });
    connect(m_last, &QAction::triggered, this, [this] { m_view->showPage(m_view->pageCount() - 1); });
    connect(m_pageBox, &QLineEdit::editingFinished, this, &ReportPreview::pageTyped);
    // A click toggles a checkable action by itself, so choosing the active fit again would uncheck
    // it. Both marks are therefore set from the view's real state after every fit or zoom command.
    const auto fitted = [this] {
        m_fitWidth->setChecked(m_view->fit() == report::PageView::Fit::Width);
        m_fitPage->setChecked(m_view->fit() == report::PageView::Fit::Page);
    };
    connect(m_fitWidth, &QAction::triggered, this, [this, fitted] {
        m_view->setFit(report::PageView::Fit::Width);
        fitted();
    });
    connect(m_fitPage, &QAction::triggered, this, [this, fitted] {
        m_view->setFit(report::PageView::Fit::Page);
        fitted();
    });
    // Starts from the zoom in use, a fitted one included, and ends fit mode, so both fit buttons
    // come up unchecked.
    connect(m_zoomIn, &QAction::triggered, this, [this, fitted] {
        m_view->setZoom(m_view->zoom() * kZoomStep);
        fitted();
    });
    connect(m_zoomOut, &QAction::triggered, this, [this, fitted] {
        m_view->setZoom(m_view->zoom() / kZoomStep);
        fitted();
    });
    connect(m_print, &QAction::triggered, this, &ReportPreview::print);
    connect(m_pdf, &QAction::triggered, this, &ReportPreview::exportPdf);
    connect(m_view, &report::PageView::currentPageChanged, this, &ReportPreview::showCurrentPage);
    // Sets the box and buttons for the first page now, as the view has announced no page yet.
    showCurrentPage(0);
    // Comes last because it measures the finished toolbar.
    placeBeside(caller);
}

// The class's own members, the report among them, are destroyed right after this body, while the
// child widgets are deleted later by the base class. A signal still connected then would run a
// slot on a half-destroyed window.
ReportPreview::~ReportPreview() {
    // The page box loses its focus and the view its pages as the children go, after this
    // window has stopped being a preview.
    m_pageBox->disconnect(this);
    m_view->disconnect(this);
}

// Escape closes it, as it closes the program's other windows.
void ReportPreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Takes an index from 0 and shows it from 1. Setting the text does not emit editingFinished, so
// this does not call pageTyped() again. Without pages all four paging buttons are disabled.
void ReportPreview::showCurrentPage(int index) {
    m_pageBox->setText(QString::number(index + 1));
    const bool first = index <= 0;
    const bool last = index >= m_view->pageCount() - 1;
    m_first->setEnabled(!first);
    m_previous->setEnabled(!first);
    m_next->setEnabled(!last);
    m_last->setEnabled(!last);
}

// Runs on Enter and when the box loses focus. Text that is no number leaves the view where it is;
// either way the box is rewritten from the page the view is on.
void ReportPreview::pageTyped() {
    bool ok = false;
    const int page = m_pageBox->text().toInt(&ok);
    if (ok) m_view->showPage(page - 1);
    showCurrentPage(m_view->currentPage());
}

// Works out the size without the window frame, then the place with it; across is the frame's share
// of the width. Without any screen the window is left as it is.
void ReportPreview::placeBeside(QWidget* caller) {
    QWidget* beside = caller ? caller->window() : nullptr;
    QScreen* screen = beside ? beside->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // The window manager's frame is known only once a window shows: the caller's stands for it.
    QMargins frame;
    if (beside) {
        const QRect outer = beside->frameGeometry(), inner = beside->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    // A caller without a frame just then (the chart takes it off while it captures itself)
    // tells nothing: room is kept for a title bar all the same, so the preview's shows.
    if (frame.top() <= 0) frame = QMargins(4, 32, 4, 4);
    const int across = frame.left() + frame.right();
    const int toolbarWidth = findChild<QToolBar*>()->sizeHint().width() + 8;
    // On a screen with 1040 usable rows and a frame of 32 and 4, the smaller of 1004 and 936 is
    // taken, which leaves part of the screen free below.
    const int height = std::min(room.height() - frame.top() - frame.bottom(), room.height() * 9 / 10);
    // The first page whole at that height, and never narrower than the toolbar.
    const QSizeF page = m_printer.pageLayout().fullRect(QPageLayout::Point).size();
    // At a height of 936, a sheet of 595 by 842 points needs 661 pixels, and 40 more for the
    // surroundings of the page: 701, unless the toolbar is wider.
    int width = std::max(toolbarWidth, int(height * page.width() / page.height()) + 40);
    width = std::min(width, room.width() - across);
    int left = room.left();  // of the frame

    if (beside) {
        const QRect taken = beside->frameGeometry();
        const int onRight = room.right() - taken.right();
        const int onLeft = taken.left() - room.left();
        // The least width worth placing beside the caller: the whole toolbar and the frame.
        const int narrowest = std::min(toolbarWidth, width) + across;
        if (std::max(onRight, onLeft) >= narrowest) {
            // Beside it, on the side with more room, as wide as the page wants or the room allows.
            const bool right = onRight >= width + across || onRight >= onLeft;
            // The right side is taken whenever the full width fits there, even if the left has
            // more room. With 600 pixels free and 8 for the frame, a wanted width of 701 shrinks
            // to 592.
            width = std::min(width, (right ? onRight : onLeft) - across);
            left = right ? taken.right() + 1 : taken.left() - width - across;
        } else {
            // No room beside it: against the side with more room, still wide enough for the
            // toolbar and a whole page, over the caller where it must.
            const bool right = onRight >= onLeft;
            left = right ? room.right() + 1 - width - across : room.left();
        }
    }
    // The window manager is asked for the frame's place, so the title bar lands on the screen.
    resize(width, height);
    move(left, room.top());
}

// Returns as soon as the dialog is open. The dialog works on m_printer, a member, so the chosen
// settings are still there when it is accepted, and it deletes itself on closing.
void ReportPreview::print() {
    auto* dialog = new QPrintDialog(&m_printer, this);
    dialog->setObjectName(QStringLiteral("PrintDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool printed = printOn(m_printer);
        // The normal cursor is back before a message can ask for a click.
        QApplication::restoreOverrideCursor();
        if (!printed)
            m_prompts.message(this, QStringLiteral("گزارش چاپ نشد."), QStringLiteral("Zorv"), Prompts::Icon::Warning);
    });
    dialog->open();
}

bool ReportPreview::printOn(QPrinter& printer) { return m_report->print(printer); }

namespace {

const QString kReportFolder = QStringLiteral("ReportFolder");

// Gives an empty string when there is no settings database, it does not open, nothing is stored or
// the stored folder no longer exists; exportPdf() then picks a default.
QString rememberedFolder(const QString& settingsDatabase) {
    if (settingsDatabase.isEmpty()) return QString();
    store::Database db;
    if (!db.open(settingsDatabase)) return QString();
    const QString folder = store::ReadPreference(db, kReportFolder);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolder(const QString& settingsDatabase, const QString& folder) {
    if (settingsDatabase.isEmpty()) return;
    store::Database db;
    // Kept only where the settings file has the table already.
    if (!db.open(settingsDatabase) || !db.hasTable(QStringLiteral("Preference"))) return;
    store::WritePreferences(db, {{kReportFolder, folder}});
}

}  // namespace

// Only stores both values for the next export. An empty file name means the report's name with
// .pdf; an empty database path means the folder is neither read nor remembered.
void ReportPreview::setPdfName(const QString& fileName, const QString& settingsDatabase) {
    m_pdfName = fileName;
    m_settingsDatabase = settingsDatabase;
}

void ReportPreview::exportPdf() {
    QString folder = rememberedFolder(m_settingsDatabase);
    // Falls back from the remembered folder to the documents folder, and to the home folder if the
    // system names none.
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    const QString name = m_pdfName.isEmpty() ? m_report->name() + QStringLiteral(".pdf") : m_pdfName;
    QString path = m_prompts.saveFileName(this, QStringLiteral("ذخيره گزارش به صورت PDF"),
                                          QDir(folder).filePath(name), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return;
    // A name typed without a suffix gets one: "sales" becomes "sales.pdf". Any suffix already
    // there is kept.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = WriteReportPdf(*m_report, path, m_printer.pageLayout());
    QApplication::restoreOverrideCursor();
    if (!written) {
        m_prompts.message(this, QStringLiteral("فايل PDF ذخيره نشد. اين مسير قابل نوشتن نيست:\n") + path,
                          QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return;
    }
    // Reached only after a successful write, so a cancelled or failed export leaves the remembered
    // folder unchanged.
    rememberFolder(m_settingsDatabase, QFileInfo(path).absolutePath());
    ShowTimedNotice(this, QStringLiteral("فايل PDF ذخيره شد"));
}

// The preview takes over the report and deletes itself on closing, so the caller must not delete
// it, and a plain copy of the returned pointer dangles after that. Despite its name, parent only
// guides the placing and the style.
ReportPreview* OpenReportPreview(std::unique_ptr<report::BandedReport> report, Prompts& prompts,
                                 QWidget* parent) {
    auto* preview = new ReportPreview(std::move(report), prompts, parent);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
    return preview;
}
