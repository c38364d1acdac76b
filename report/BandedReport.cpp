#include "report/BandedReport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "store/RecordReader.h"
#include "store/RecordSet.h"

namespace report {

QString ReportFontFamily() { return QStringLiteral("Noto Sans Arabic"); }

Control* Section::control(const QString& controlName) {
    for (Control& c : controls)
        if (c.name == controlName) return &c;
    return nullptr;
}

Control& Section::add(Control control) {
    controls.push_back(std::move(control));
    return controls.back();
}

RecordSetSource::RecordSetSource(std::unique_ptr<RecordSet> records)
    : m_records(std::move(records)), m_reader(std::make_unique<store::RecordReader>()) {
    if (m_records && m_records->isOpen()) m_reader->open(m_records->databasePath(), m_records->selection());
}

RecordSetSource::~RecordSetSource() = default;

int RecordSetSource::rowCount() const { return m_reader->rowCount(); }

QVariant RecordSetSource::value(int row, const QString& field) const {
    auto it = m_columns.constFind(field);
    if (it == m_columns.constEnd()) it = m_columns.insert(field, m_reader->columnIndex(field));
    return m_reader->value(row, *it);
}

void RecordSetSource::beginPass() { m_reader->beginRead(); }

void RecordSetSource::endPass() { m_reader->endRead(); }

BandedReport::BandedReport(QString name, int widthTwips) : m_name(std::move(name)), m_width(widthTwips) {
    m_sections.resize(5);
    section(Role::ReportHeader).name = QStringLiteral("Section4");
    section(Role::PageHeader).name = QStringLiteral("Section2");
    section(Role::Detail).name = QStringLiteral("Section1");
    section(Role::PageFooter).name = QStringLiteral("Section3");
    section(Role::ReportFooter).name = QStringLiteral("Section5");
}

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
        int fits = detail > 0 ? std::max(0, (bottom - y) / detail) : rows - row;
        // A page too short for a single row still carries one, or the report would never end.
        if (fits == 0 && !first) fits = 1;
        page.firstRow = row;
        page.rowCount = std::min(fits, rows - row);
        row += page.rowCount;
        y += page.rowCount * detail;
        if (row >= rows && (y + reportFooter <= bottom || (page.rowCount == 0 && !first))) {
            page.reportFooter = true;
            pages.push_back(page);
            break;
        }
        pages.push_back(page);
    }
    return pages;
}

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
    const double sx = device.logicalDpiX() / 1440.0;
    const double sy = device.logicalDpiY() / 1440.0;
    const QSize area(int(device.width() / sx), int(device.height() / sy));

    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_source) m_source->beginPass();
    const std::vector<PagePlan> pages = paginate(area.height());
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) device.newPage();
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

void BandedReport::formatSkipped(int untilRow) {
    const Section& detail = section(Role::Detail);
    if (detail.height <= 0) {
        m_formatted = std::max(m_formatted, untilRow);
        return;
    }
    std::vector<DataFormat*> formats;
    for (const Control& control : detail.controls)
        if (control.kind == Control::Kind::Field && control.format && control.format->onFormat)
            formats.push_back(control.format);
    for (; m_formatted < untilRow; ++m_formatted)
        for (DataFormat* format : formats) {
            QVariant value;
            format->onFormat(value);
        }
}

void BandedReport::paintPage(QPainter& painter, const PagePlan& page, const QSize& area) {
    PainterCanvas canvas(painter);
    paintPage(canvas, page, area);
}

void BandedReport::paintPage(Canvas& canvas, const PagePlan& page, const QSize& area) {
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
    paintSection(canvas, pageHeader, y, -1);
    y += pageHeader.height;
    for (int row = page.firstRow; row < page.firstRow + page.rowCount; ++row) {
        paintSection(canvas, detail, y, row);
        y += detail.height;
    }
    m_formatted = page.firstRow + page.rowCount;
    if (page.reportFooter) paintSection(canvas, reportFooter, y, -1);
    paintSection(canvas, pageFooter, area.height() - pageFooter.height, -1);
    m_left = 0;
}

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

void BandedReport::paintSection(Canvas& canvas, const Section& section, int top, int row) {
    if (section.height <= 0) return;
    for (const Control& control : section.controls) paintControl(canvas, control, top, row);
}

namespace {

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
            if (c == QLatin1Char('\n')) break;
            if (strongLeft(c) || c.isDigit()) end = j + 1;
        }
        for (int k = i; k < end; ++k) {
            if (text[k] == QLatin1Char('(') || text[k] == QLatin1Char('[')) ++open;
            if ((text[k] == QLatin1Char(')') || text[k] == QLatin1Char(']')) && open > 0) --open;
        }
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

void BandedReport::paintControl(Canvas& canvas, const Control& control, int top, int row) {
    const QRect area = control.geometry.translated(m_left, top);
    if (control.kind == Control::Kind::Rule) {
        canvas.drawRule(area.topLeft(), QPoint(area.left() + area.width(), area.top() + area.height()),
                        control.color, control.lineWidth);
        return;
    }
    if (control.fill.isValid()) canvas.fillRect(area, control.fill);
    if (control.kind == Control::Kind::Image) {
        if (control.picture.isNull()) return;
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
        if (control.format && control.format->onFormat) control.format->onFormat(value);
        text = value.toString();
    }
    if (text.isEmpty()) return;
    if (!control.multiLine && readsRightToLeft(control, text)) text = isolateLatinRuns(text);
    if (control.multiLine)
        paintLines(canvas, control, area, printable(text));
    else
        paintLine(canvas, control, area, printable(text));
}

namespace {

constexpr int kPadding = 15;           // twips kept clear inside a box, on each side
constexpr size_t kShapedLimit = 8000;  // shaped texts kept at once
constexpr int kReuseTrial = 500;       // lookups after which a field that rarely repeats is no longer kept
constexpr double kLinePitch = 1.45;    // line advance of a block, in font sizes

QTextOption textOption(const Control& control) {
    QTextOption option(control.alignment & Qt::AlignHorizontal_Mask);
    option.setTextDirection(control.direction);
    return option;
}

}  // namespace

void BandedReport::paintLine(Canvas& canvas, const Control& control, const QRect& area,
                             const QString& text) {
    // The same texts come back row after row (names, scores, column titles): each is shaped and
    // laid out once per print. A field whose texts hardly repeat (codes, row numbers) is not
    // kept, so it cannot crowd out the others.
    Reuse& reuse = m_reuse[&control];
    if (reuse.lookups >= kReuseTrial && reuse.hits * 4 < reuse.lookups) {
        const ShapedLine shaped = shapeLine(control, area.size(), text);
        canvas.drawText(*shaped.layout, area.topLeft() + shaped.offset, control.color);
        return;
    }
    ++reuse.lookups;
    const auto key = std::make_pair(&control, text);
    auto it = m_shaped.find(key);
    if (it != m_shaped.end()) {
        ++reuse.hits;
    } else {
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

void BandedReport::paintLines(Canvas& canvas, const Control& control, const QRect& area,
                              const QString& text) {
    const double room = std::max(1, area.width() - 2 * kPadding);
    const QFont& face = font(control.fontSize, control.bold);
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
        layout.beginLayout();
        double lineTop = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            line.setPosition(QPointF(0, lineTop));
            lineTop += pitch;
        }
        layout.endLayout();
        canvas.drawText(layout, QPointF(area.left() + kPadding, y), control.color);
        y += std::max(pitch, lineTop);
    }
    canvas.unclip();
}

}  // namespace report
