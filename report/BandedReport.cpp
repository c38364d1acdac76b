/*
 * Turns placed controls and the rows of a data source into printed pages, in twips throughout. A
 * print restarts the format hooks, opens a pass on the source, lets paginate() decide which rows
 * land on which page, then hands each plan to paintPage(), which goes down through paintSection()
 * and paintControl() to one of three text painters. Row heights, fonts and shaped lines are cached
 * in the report, so pagination and painting agree on where a row ends. The format hooks may carry
 * state from row to row, so m_formatted records how far they have run, and painting an earlier
 * page starts them again.
 */
#include "report/BandedReport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "store/RecordReader.h"
#include "store/RecordSet.h"

namespace report {

QString ReportFontFamily() { return QStringLiteral("Noto Sans Arabic"); }

// Returns the first control of that name, or null when there is none. The pointer leads into the
// controls vector, so a later add() may leave it dangling.
Control* Section::control(const QString& controlName) {
    for (Control& c : controls)
        if (c.name == controlName) return &c;
    return nullptr;
}

// The reference is good only until the next add(), since the vector may move its elements when it
// grows.
Control& Section::add(Control control) {
    controls.push_back(std::move(control));
    return controls.back();
}

// Adds to whatever the two sections already hold but overwrites their heights. Title and field of
// a column share left and width, which is what keeps them aligned down the page. The direction
// callback must not be empty: it is called once for each column.
void AddColumnTable(Section& titles, Section& detail, const Column* columns, size_t count, int width,
                    const FieldDirection& direction) {
    titles.height = 420;
    detail.height = 380;
    for (const Column* column = columns; column != columns + count; ++column) {
        Control& t = titles.add(MakeControl(Control::Kind::Label, QStringLiteral("Title") + QLatin1String(column->field),
                                            QRect(column->left, 30, column->width, 360)));
        t.text = QString::fromUtf8(column->title);
        t.bold = true;
        t.fill = QColor(230, 230, 230);
        Control& f = detail.add(MakeControl(Control::Kind::Field, QStringLiteral("Field") + QLatin1String(column->field),
                                            QRect(column->left, 10, column->width, 360)));
        f.field = QLatin1String(column->field);
        f.direction = direction(f.field);
    }
    // A rule runs corner to corner, so a left of 47 with a width of width - 47 ends exactly at
    // width, and a height of 0 keeps it level, 5 twips above the bottom of the 380 twip row.
    detail.add(MakeControl(Control::Kind::Rule, QStringLiteral("LineRow"), QRect(47, 375, width - 47, 0))).color =
        QColor(200, 200, 200);
}

// The reader is opened from the record set's path and selection, so it reads the same rows over a
// connection of its own. With a null or closed record set the reader exists but is never opened.
RecordSetSource::RecordSetSource(std::unique_ptr<RecordSet> records)
    : m_records(std::move(records)), m_reader(std::make_unique<store::RecordReader>()) {
    if (m_records && m_records->isOpen()) m_reader->open(m_records->databasePath(), m_records->selection());
}

// Defined here because the header only forward declares RecordSet and RecordReader, and unique_ptr
// needs the complete types to delete them.
RecordSetSource::~RecordSetSource() = default;

int RecordSetSource::rowCount() const { return m_reader->rowCount(); }

// Called for each field of each row, so the column's index is looked up by name once and then
// kept. The cache is never cleared, which holds as long as the reader's columns stay the same.
QVariant RecordSetSource::value(int row, const QString& field) const {
    auto it = m_columns.constFind(field);
    if (it == m_columns.constEnd()) it = m_columns.insert(field, m_reader->columnIndex(field));
    return m_reader->value(row, *it);
}

void RecordSetSource::beginPass() { m_reader->beginRead(); }

void RecordSetSource::endPass() { m_reader->endRead(); }

// The vector gets its five elements here because section(Role) indexes it by the enum's value
// without a check. The order of the lines follows Role, not the numbers in the names.
BandedReport::BandedReport(QString name, int widthTwips) : m_name(std::move(name)), m_width(widthTwips) {
    m_sections.resize(5);
    section(Role::ReportHeader).name = QStringLiteral("Section4");
    section(Role::PageHeader).name = QStringLiteral("Section2");
    section(Role::Detail).name = QStringLiteral("Section1");
    section(Role::PageFooter).name = QStringLiteral("Section3");
    section(Role::ReportFooter).name = QStringLiteral("Section5");
}

// Defined here, where QTextLayout is complete, because the cached ShapedLine entries own their
// layouts through unique_ptr.
BandedReport::~BandedReport() = default;

Section* BandedReport::section(const QString& sectionName) {
    for (Section& s : m_sections)
        if (s.name == sectionName) return &s;
    return nullptr;
}

Control* BandedReport::control(const QString& sectionName, const QString& controlName) {
    Section* s = section(sectionName);
    return s ? s->control(controlName) : nullptr;
}

// Accepts a control of any kind, but the text shows only on a label: paintControl() replaces a
// field's text with the value from the source.
bool BandedReport::setText(const QString& sectionName, const QString& controlName, const QString& text) {
    Control* c = control(sectionName, controlName);
    if (!c) return false;
    c->text = text;
    return true;
}

bool BandedReport::setPicture(const QString& sectionName, const QString& controlName, const QImage& picture) {
    Control* c = control(sectionName, controlName);
    if (!c || c->kind != Control::Kind::Image) return false;
    c->picture = picture;
    return true;
}

namespace {
constexpr int kGrowPadding = 30;     // twips kept above and below a field of two lines
constexpr double kWrapPitch = 0.8;   // line advance of a wrapped field, in line heights
constexpr int kWrapLines = 2;
// Above this many rows rowHeight() skips measuring, which would read each growing field of the
// whole source before the first page.
constexpr int kMeasuredRowLimit = 20000;

// The painter is scaled so that one unit is a twip, so a pixel size here is a size in twips: 180
// gives 9 points. The size is kept at 1 or more because Qt rejects a pixel size of 0. Without
// hinting, widths do not jump with the device's resolution.
QFont reportFont(int size, bool bold) {
    QFont font(ReportFontFamily());
    font.setPixelSize(std::max(1, size));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
}  // namespace

// Measures the text unwrapped at the smallest size the control allows, since wrapping starts only
// after shrinking has failed. The size is truncated, so 180 at 0.7 is measured at 125; rowHeight()
// and paintWrapped() truncate the same way and must keep doing so, or a row would be sized for
// another font than the one drawn.
int BandedReport::linesNeeded(const Control& control, const QString& text) const {
    if (text.isEmpty()) return 1;
    // The 30 twips are the padding of both sides, twice kPadding, as the text painters subtract
    // it.
    const double room = std::max(1, control.geometry.width() - 30);
    const int floor = int(control.fontSize * control.smallest);
    return QFontMetricsF(reportFont(floor, control.bold)).horizontalAdvance(text) > room ? kWrapLines : 1;
}

// The first call measures all the rows at once and later calls only look the height up. The
// heights are kept until the source's row count changes or setDataSource() resets m_measuredRows,
// so a change to a growing control or to cell text alone does not cause a new measurement.
int BandedReport::rowHeight(int row) const {
    const Section& detail = section(Role::Detail);
    if (!m_source || row < 0) return detail.height;
    if (m_measuredRows != m_source->rowCount()) {
        m_rowHeights.clear();
        m_measuredRows = m_source->rowCount();
        std::vector<const Control*> growing;
        for (const Control& c : detail.controls)
            if (c.kind == Control::Kind::Field && c.canGrow) growing.push_back(&c);
        // A report of a clinic's size is measured row by row; a far longer one keeps its rows
        // one line high, so its first page still shows at once.
        if (!growing.empty() && m_measuredRows <= kMeasuredRowLimit) {
            m_rowHeights.assign(size_t(m_measuredRows), detail.height);
            for (int r = 0; r < m_measuredRows; ++r)
                for (const Control* c : growing) {
                    // Reads the value straight from the source and leaves the format hooks alone,
                    // so measuring does not advance a running number.
                    if (linesNeeded(*c, m_source->value(r, c->field).toString()) < kWrapLines) continue;
                    const QFontMetricsF metrics(reportFont(int(c->fontSize * c->smallest), c->bold));
                    // Two lines need one pitch plus one full line plus the padding. With a line
                    // height of 200 that is 160 + 200 + 60 = 420, which raises a 380 row to 420;
                    // with 150 it is 330 and the row stays at 380.
                    const int needed = int(std::ceil((kWrapLines - 1) * metrics.height() * kWrapPitch +
                                                     metrics.height())) +
                                       2 * kGrowPadding;
                    m_rowHeights[size_t(r)] = std::max(m_rowHeights[size_t(r)], needed);
                }
        }
    }
    // An empty table means nothing grows or there are too many rows, and the section's own height
    // applies.
    return row < int(m_rowHeights.size()) ? m_rowHeights[size_t(row)] : detail.height;
}

// Example: page 1000, page header and footer 100 each, report header 200, report footer 300, five
// rows of 200. Bottom is 900. Page one starts its rows at 300 and takes three, ending at 900; page
// two starts at 100, takes two and ends at 500, and the report footer fits at 800. With a report
// footer of 500 it would need 1000, so a third page without rows carries it.
std::vector<PagePlan> BandedReport::paginate(int pageHeightTwips) const {
    const int reportHeader = section(Role::ReportHeader).height;
    const int pageHeader = section(Role::PageHeader).height;
    const int detail = section(Role::Detail).height;
    const int reportFooter = section(Role::ReportFooter).height;
    const int bottom = pageHeightTwips - section(Role::PageFooter).height;
    const int rows = rowCount();

    std::vector<PagePlan> pages;
    int row = 0;
    while (true) {
        PagePlan page;
        const bool first = pages.empty();
        page.reportHeader = first;
        int y = (first ? reportHeader : 0) + pageHeader;
        int fits = 0;
        // A detail section without height takes no room, so the rest of the rows go on this page
        // and the loop can end.
        if (detail <= 0) {
            fits = rows - row;
        } else {
            for (int used = y; row + fits < rows && used + rowHeight(row + fits) <= bottom; ++fits)
                used += rowHeight(row + fits);
        }
        // A page too short for a single row still carries one, or the report would never end.
        if (fits == 0 && !first) fits = 1;
        page.firstRow = row;
        // Also undoes the forced single row when none is left, which gives the page without rows
        // that carries only the report footer. The first page may stay without rows too, because
        // the next one has no report header and so more room.
        page.rowCount = std::min(fits, rows - row);
        for (int r = row; r < row + page.rowCount; ++r) y += rowHeight(r);
        row += page.rowCount;
        // The report footer goes on the page of the last row if it fits. Otherwise it goes on a
        // following page without rows, whether it fits there or not, which guarantees that the
        // loop ends.
        if (row >= rows && (y + reportFooter <= bottom || (page.rowCount == 0 && !first))) {
            page.reportFooter = true;
            pages.push_back(page);
            break;
        }
        pages.push_back(page);
    }
    return pages;
}

// Returns true only when the painter both began and ended properly. The shaped lines are dropped
// afterwards, so a finished print does not hold on to its layouts.
bool BandedReport::print(QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    print(painter, device);
    const bool ended = painter.end();
    m_shaped.clear();
    return ended;
}

void BandedReport::print(QPainter& painter, QPagedPaintDevice& device) {
    m_shaped.clear();
    m_reuse.clear();
    restart();
    // There are 1440 twips to an inch. At 720 dpi the scale is 0.5 device units a twip, so a
    // device 5760 units wide gives an area of 11520 twips, or 8 inches.
    const double sx = device.logicalDpiX() / 1440.0;
    const double sy = device.logicalDpiY() / 1440.0;
    const QSize area(int(device.width() / sx), int(device.height() / sy));

    painter.setRenderHint(QPainter::Antialiasing, false);
    // The pass opens before paginate(), because that already counts rows and may read them to
    // measure their heights; page breaks and printed values then come from the same pass.
    if (m_source) m_source->beginPass();
    const std::vector<PagePlan> pages = paginate(area.height());
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) device.newPage();
        // scale() multiplies into the current transform, so without the reset the second page
        // would be scaled twice.
        painter.resetTransform();
        painter.scale(sx, sy);
        paintPage(painter, pages[p], area);
    }
    if (m_source) m_source->endPass();
}

// Each production of the report starts its hooks afresh.
void BandedReport::restart() {
    initialize();
    m_formatted = 0;
}

// Runs the hooks for rows that are not painted, up to but not including untilRow. If nothing has
// run and a page starts at row 40, each hook is called 40 times, so a counter that starts at 1
// shows 41 on that page's first row.
void BandedReport::formatSkipped(int untilRow) {
    const Section& detail = section(Role::Detail);
    // paintSection() draws nothing for a section without height and so calls no hooks; only the
    // count moves here, to match.
    if (detail.height <= 0) {
        m_formatted = std::max(m_formatted, untilRow);
        return;
    }
    std::vector<DataFormat*> formats;
    for (const Control& control : detail.controls)
        if (control.kind == Control::Kind::Field && control.format && control.format->onFormat)
            formats.push_back(control.format);
    // Goes row by row and, within a row, in the order of the controls, as painting does, so hooks
    // that share state see the same sequence.
    for (; m_formatted < untilRow; ++m_formatted)
        for (DataFormat* format : formats) {
            // The hook gets an invalid QVariant because the row is not read, so it must cope with
            // one and must not count on the value to keep its state.
            QVariant value;
            format->onFormat(value);
        }
}

void BandedReport::paintPage(QPainter& painter, const PagePlan& page, const QSize& area) {
    PainterCanvas canvas(painter);
    paintPage(canvas, page, area);
}

void BandedReport::paintPage(Canvas& canvas, const PagePlan& page, const QSize& area) {
    // Hooks cannot run backwards. After a page with rows 40 to 79, m_formatted is 80; painting
    // that page again finds 40 below 80, restarts, and formatSkipped() replays the first 40 rows.
    // A page that starts at 80 just continues.
    if (m_formatted < 0 || page.firstRow < m_formatted) restart();
    formatSkipped(page.firstRow);
    const Section& reportHeader = section(Role::ReportHeader);
    const Section& pageHeader = section(Role::PageHeader);
    const Section& detail = section(Role::Detail);
    const Section& pageFooter = section(Role::PageFooter);
    const Section& reportFooter = section(Role::ReportFooter);

    // The report is centred on the page.
    m_left = std::max(0, (area.width() - m_width) / 2);
    int y = 0;
    if (page.reportHeader) {
        paintSection(canvas, reportHeader, y, -1);
        y += reportHeader.height;
    }
    // Row -1 marks a section outside the detail, whose fields have no row to read.
    paintSection(canvas, pageHeader, y, -1);
    y += pageHeader.height;
    for (int row = page.firstRow; row < page.firstRow + page.rowCount; ++row) {
        const int height = rowHeight(row);
        paintSection(canvas, detail, y, row, height);
        y += height;
    }
    // Painting ran the hooks once for each row of the page, so the count moves past them.
    m_formatted = page.firstRow + page.rowCount;
    if (page.reportFooter) paintSection(canvas, reportFooter, y, -1);
    // Placed from the bottom of the area rather than at y, so it sits at the same height on a page
    // that is only partly filled.
    paintSection(canvas, pageFooter, area.height() - pageFooter.height, -1);
    m_left = 0;
}

// Takes the same steps as the painter version without scaling, since the canvas is addressed in
// twips already. newPage runs only between pages, so a report of one page never calls it.
void BandedReport::print(Canvas& canvas, int pageWidthTwips, int pageHeightTwips,
                         const std::function<void()>& newPage) {
    m_shaped.clear();
    m_reuse.clear();
    restart();
    const QSize area(pageWidthTwips, pageHeightTwips);
    if (m_source) m_source->beginPass();
    const std::vector<PagePlan> pages = paginate(area.height());
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) newPage();
        paintPage(canvas, pages[p], area);
    }
    if (m_source) m_source->endPass();
    m_shaped.clear();
}

void BandedReport::paintSection(Canvas& canvas, const Section& section, int top, int row, int height) {
    if (section.height <= 0) return;
    // Callers that pass no height leave it at -1, which gives a growth of 0. A row of 420 in a
    // section of 380 gives 40.
    const int grown = std::max(0, height - section.height);
    for (const Control& control : section.controls) paintControl(canvas, control, top, row, grown, section.height);
}

namespace {

// The pair of carriage return and line feed is replaced first; the other way round, each pair
// would turn into two line breaks. Trailing breaks are removed so they do not count as blank lines
// at the end of a block.
QString printable(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

// A Latin run inside a Persian line (a name, "Zorv-30 (Zorv)", an e-mail address) is set
// between a left-to-right isolate and its closing mark: its digits, hyphens and brackets then
// stay with it, in the order typed, on paper and in the file's text alike. A run starts at a
// Latin letter and takes what follows up to the last Latin letter or digit before the next
// Persian letter, and a closing bracket whose opening one it holds.
QString isolateLatinRuns(const QString& text) {
    const auto strongLeft = [](QChar c) { return c.direction() == QChar::DirL; };
    const auto strongRight = [](QChar c) { return c.direction() == QChar::DirR || c.direction() == QChar::DirAL; };
    QString out;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        if (!strongLeft(text[i])) {
            out += text[i++];
            continue;
        }
        int end = i;  // one past the last letter or digit of the run
        int open = 0;
        int j = i;
        for (; j < n && !strongRight(text[j]); ++j) {
            const QChar c = text[j];
            // An isolate must close on the line it opened on, so a line break ends the run.
            if (c == QLatin1Char('\n')) break;
            // isDigit() accepts Persian digits as well, and they are not strongly right-to-left,
            // so they stay in a run that a Latin letter has started. Digits before the first Latin
            // letter are copied as they are.
            if (strongLeft(c) || c.isDigit()) end = j + 1;
        }
        for (int k = i; k < end; ++k) {
            if (text[k] == QLatin1Char('(') || text[k] == QLatin1Char('[')) ++open;
            if ((text[k] == QLatin1Char(')') || text[k] == QLatin1Char(']')) && open > 0) --open;
        }
        // For "Zorv-30 (Zorv)" the last letter sits at index 12, so end is 13 and one bracket is
        // open. The character at 13 closes it and is taken in, so the isolate covers all 14
        // characters. A closing bracket whose opening one came before the run stays outside.
        while (open > 0 && end < j && (text[end] == QLatin1Char(')') || text[end] == QLatin1Char(']'))) {
            ++end;
            --open;
        }
        out += QChar(0x2066);
        out += QStringView(text).mid(i, end - i);
        out += QChar(0x2069);
        i = end;
    }
    return out;
}

bool readsRightToLeft(const Control& control, const QString& text) {
    return control.direction == Qt::RightToLeft ||
           (control.direction == Qt::LayoutDirectionAuto && text.isRightToLeft());
}

}  // namespace

// Fonts are made once per size and report: making a QFont for every printed field costs more
// than printing its text.
const QFont& BandedReport::font(int size, bool bold) {
    // Size and weight share one number: 180 is 360 plain and 361 bold. The returned reference
    // leads into the hash, so use it before calling font() again, as an insertion may move the
    // entries.
    const int key = size * 2 + (bold ? 1 : 0);
    auto it = m_fonts.constFind(key);
    if (it == m_fonts.constEnd()) {
        QFont font(ReportFontFamily());
        font.setPixelSize(std::max(1, size));
        font.setBold(bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        it = m_fonts.insert(key, font);
    }
    return *it;
}

void BandedReport::paintControl(Canvas& canvas, const Control& control, int top, int row, int grown,
                                int height) {
    QRect area = control.geometry.translated(m_left, top);
    // With a section height of 380 and a growth of 40, a rule at 380 moves to 420 and a box from 0
    // to 380 becomes 420 high, while a control that ends at 370 keeps its place and size.
    if (grown > 0) {
        // A grown row: what stood on its bottom edge moves down with it, what reached it reaches
        // the new one.
        if (control.geometry.top() >= height)
            area.translate(0, grown);
        else if (control.geometry.top() + control.geometry.height() >= height)
            area.setHeight(area.height() + grown);
    }
    if (control.kind == Control::Kind::Rule) {
        // The far corner is computed from width and height because QRect::right() and bottom()
        // fall one unit short of it.
        canvas.drawRule(area.topLeft(), QPoint(area.left() + area.width(), area.top() + area.height()),
                        control.color, control.lineWidth);
        return;
    }
    if (control.fill.isValid()) canvas.fillRect(area, control.fill);
    if (control.kind == Control::Kind::Image) {
        if (control.picture.isNull()) return;
        // The picture is scaled up or down to the largest size that fits and then centred: one of
        // 200 by 100 in a 1000 by 1000 box becomes 1000 by 500, starting 250 below the top.
        QSizeF size = control.picture.deviceIndependentSize();
        size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.left() + (area.width() - size.width()) / 2,
                            area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
        canvas.drawImage(target, control.picture);
        return;
    }
    QString text = control.text;
    if (control.kind == Control::Kind::Field) {
        QVariant value = (row >= 0 && m_source) ? m_source->value(row, control.field) : QVariant();
        // The hook runs before the check for empty text, so a row with a blank field still counts,
        // just as it does in formatSkipped(). In a header or footer it gets an invalid value and
        // may supply one.
        if (control.format && control.format->onFormat) control.format->onFormat(value);
        text = value.toString();
    }
    if (text.isEmpty()) return;
    // Only single lines are isolated here; paintLines() does it for each paragraph, because with
    // automatic direction each may read a different way.
    if (!control.multiLine && readsRightToLeft(control, text)) text = isolateLatinRuns(text);
    if (control.multiLine)
        paintLines(canvas, control, area, printable(text));
    else if (control.canGrow && linesNeeded(control, printable(text)) > 1)
        paintWrapped(canvas, control, area, printable(text));
    else
        paintLine(canvas, control, area, printable(text));
}

namespace {

constexpr int kPadding = 15;           // twips kept clear inside a box, on each side
constexpr size_t kShapedLimit = 8000;  // shaped texts kept at once
constexpr int kReuseTrial = 500;       // lookups after which a field that rarely repeats is no longer kept
constexpr double kLinePitch = 1.45;    // line advance of a block, in font sizes

// Only the horizontal part of the alignment goes to Qt; the vertical part is worked out by the
// painters from the box height.
QTextOption textOption(const Control& control) {
    QTextOption option(control.alignment & Qt::AlignHorizontal_Mask);
    option.setTextDirection(control.direction);
    return option;
}

// Lays the layout's lines out one pitch apart, each as wide as the room; gives the height used.
double stackLines(QTextLayout& layout, double room, double pitch) {
    layout.beginLayout();
    double lineTop = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        line.setPosition(QPointF(0, lineTop));
        lineTop += pitch;
    }
    layout.endLayout();
    return lineTop;
}

}  // namespace

void BandedReport::paintLine(Canvas& canvas, const Control& control, const QRect& area,
                             const QString& text) {
    // The same texts come back row after row (names, scores, column titles): each is shaped and
    // laid out once per print. A field whose texts hardly repeat (codes, row numbers) is not
    // kept, so it cannot crowd out the others.
    Reuse& reuse = m_reuse[&control];
    // After 500 lookups a control needs at least a quarter of them as hits: 125 keeps it in the
    // cache, 124 drops it. Its counters then stand still, so it stays out until the next print
    // clears them.
    if (reuse.lookups >= kReuseTrial && reuse.hits * 4 < reuse.lookups) {
        const ShapedLine shaped = shapeLine(control, area.size(), text);
        canvas.drawText(*shaped.layout, area.topLeft() + shaped.offset, control.color);
        return;
    }
    ++reuse.lookups;
    // The control's address stands for its width, font and alignment, so changing those while
    // entries are kept would bring back lines shaped the old way. The height is in the key because
    // a grown row changes the vertical offset.
    const auto key = std::make_tuple(&control, area.height(), text);
    auto it = m_shaped.find(key);
    if (it != m_shaped.end()) {
        ++reuse.hits;
    } else {
        // The whole cache is emptied when full, which bounds its memory; the iterator is set anew
        // by the insertion below.
        if (m_shaped.size() >= kShapedLimit) m_shaped.clear();
        it = m_shaped.emplace(key, shapeLine(control, area.size(), text)).first;
    }
    canvas.drawText(*it->second.layout, area.topLeft() + it->second.offset, control.color);
}

BandedReport::ShapedLine BandedReport::shapeLine(const Control& control, const QSize& size,
                                                 const QString& text) {
    const double room = std::max(1, size.width() - 2 * kPadding);
    QTextOption option = textOption(control);
    option.setWrapMode(QTextOption::NoWrap);
    auto layout = std::make_unique<QTextLayout>(text, font(control.fontSize, control.bold));
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // Lays the text out from scratch as one line, and must run again after each change of font or
    // text, since the earlier line describes the old layout.
    const auto lay = [&layout, room] {
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(room);
        layout->endLayout();
        return line;
    };
    QTextLine line = lay();
    if (line.naturalTextWidth() > room) {
        // Too wide for its box: a smaller type first, and only then the end cut off.
        const double factor = std::max(control.smallest, room / line.naturalTextWidth());
        const QFont& smaller = font(int(control.fontSize * factor), control.bold);
        layout->setFont(smaller);
        line = lay();
        if (line.naturalTextWidth() > room) {
            layout->setText(QFontMetricsF(smaller).elidedText(text, Qt::ElideRight, room));
            line = lay();
        }
    }
    double y = 0;
    if (control.alignment & Qt::AlignBottom)
        y = size.height() - line.height();
    else if (!(control.alignment & Qt::AlignTop))
        y = (size.height() - line.height()) / 2;
    return {std::move(layout), QPointF(kPadding, y)};
}

void BandedReport::paintWrapped(Canvas& canvas, const Control& control, const QRect& area, const QString& text) {
    const double room = std::max(1, area.width() - 2 * kPadding);
    const int size = int(control.fontSize * control.smallest);
    const QFont& face = font(size, control.bold);
    const double pitch = QFontMetricsF(face).height() * kWrapPitch;
    QTextOption option = textOption(control);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The first line as it breaks; the second holds the rest, its end cut off where it is still
    // too long.
    QTextLayout probe(text, face);
    probe.setTextOption(option);
    probe.beginLayout();
    QTextLine first = probe.createLine();
    first.setLineWidth(room);
    probe.endLayout();
    // The probe lays out a single line just to learn how many characters Qt puts on it; the rest
    // is then shortened to the room, so the text never needs a third line.
    const int split = first.textLength();
    const QString rest = QFontMetricsF(face).elidedText(text.mid(split).trimmed(), Qt::ElideRight, room);
    const QString shown = text.left(split).trimmed() + QChar::LineSeparator + rest;
    QTextLayout layout(shown, face);
    // Each line is known to fit: they break at the separator alone.
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    stackLines(layout, room, pitch);
    // The last line counts with its full height and the one before it with a pitch. With a line
    // height of 200 that is 360, which leaves 30 above and below in a box of 420, the padding
    // rowHeight() allowed for.
    const double used = (layout.lineCount() - 1) * pitch + layout.lineAt(layout.lineCount() - 1).height();
    canvas.drawText(layout, QPointF(area.left() + kPadding, area.top() + (area.height() - used) / 2), control.color);
}

void BandedReport::paintLines(Canvas& canvas, const Control& control, const QRect& area,
                              const QString& text) {
    const double room = std::max(1, area.width() - 2 * kPadding);
    const QFont& face = font(control.fontSize, control.bold);
    // The pitch follows the font size rather than the font's metrics: 180 gives 261 twips from one
    // line to the next.
    const double pitch = control.fontSize * kLinePitch;
    QTextOption option = textOption(control);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = area.top();
    // A block longer than its box stops at the box's edge instead of running into the next section.
    canvas.clip(area);
    // Line by line, so that each line of a block takes its own reading direction.
    for (QString paragraph : text.split(QLatin1Char('\n'))) {
        if (readsRightToLeft(control, paragraph)) paragraph = isolateLatinRuns(paragraph);
        QTextLayout layout(paragraph, face);
        layout.setTextOption(option);
        const double lineTop = stackLines(layout, room, pitch);
        canvas.drawText(layout, QPointF(area.left() + kPadding, y), control.color);
        // A paragraph takes at least one pitch, so a blank line in the text leaves a gap on paper.
        y += std::max(pitch, lineTop);
    }
    canvas.unclip();
}

}  // namespace report
