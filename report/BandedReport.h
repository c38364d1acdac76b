#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "report/ReportCanvas.h"

class QPagedPaintDevice;
class QPainter;
class QTextLayout;
class RecordSet;
namespace store {
class RecordReader;
}

// A small banded report engine: a report is five sections (report header, page header, detail,
// page footer, report footer) with heights and placed controls in twips; the detail section is
// repeated once per row of a data source. Pages are painted with QPainter on any paged device
// (printer, preview, PDF), right to left.
namespace report {

// A format object attached to a data field: called each time the field of a detail row is
// formatted, it may replace the value to be printed.
struct DataFormat {
    std::function<void(QVariant& value)> onFormat;
};

struct Control {
    enum class Kind { Label, Field, Image, Rule };

    Kind kind = Kind::Label;
    QString name;
    QRect geometry;  // left, top, width, height in twips inside the section; a rule runs corner to corner
    QString text;    // a label's caption
    QString field;   // a data field's column in the data source
    QImage picture;  // an image's picture, scaled into its area keeping its proportions
    QColor fill;     // background of the control's area, when valid
    QColor color = Qt::black;
    int fontSize = 180;  // twips (20 twips are one point)
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignCenter;
    bool multiLine = false;  // each line of the text on its own, broken into more where it is too wide
    // Paragraph direction; LayoutDirectionAuto takes it from each line's own first letters.
    Qt::LayoutDirection direction = Qt::RightToLeft;
    // A single line too wide for its box shrinks down to this share of its size before its end is
    // cut off.
    double smallest = 0.7;
    // A text that, once shrunk to its smallest, wraps to a second line, and only past two lines is
    // its end cut off. A data field of the detail section grows its row to hold both lines; any
    // other control keeps its box, centred on it.
    bool canGrow = false;
    int lineWidth = 15;  // twips, for rules
    DataFormat* format = nullptr;
};

// A control of the given kind, name and place; the rest as a Control starts.
inline Control MakeControl(Control::Kind kind, const QString& name, const QRect& geometry) {
    Control c;
    c.kind = kind;
    c.name = name;
    c.geometry = geometry;
    return c;
}

// A column of a tabular report: its data field, its title and its place across the page, in twips.
struct Column {
    const char* field;
    const char* title;
    int left;
    int width;
};

struct Section {
    QString name;
    int height = 0;
    std::vector<Control> controls;

    Control* control(const QString& controlName);
    Control& add(Control control);
};

// A ruled table of a tabular report: a grey title cell for each column in titles (the page
// header), the column's data field under it in detail, and a light rule under each row across
// width. direction gives each field's reading direction.
using FieldDirection = std::function<Qt::LayoutDirection(const QString& field)>;
void AddColumnTable(Section& titles, Section& detail, const Column* columns, size_t count, int width,
                    const FieldDirection& direction);
template <size_t N>
void AddColumnTable(Section& titles, Section& detail, const Column (&columns)[N], int width,
                    const FieldDirection& direction) {
    AddColumnTable(titles, detail, columns, N, width, direction);
}

// The rows a report prints.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, const QString& field) const = 0;
    // A whole printout reads between these two, with no wait on the user in between: a source
    // over a database reads it as one snapshot. Outside them (a preview) rows are read as pages
    // need them.
    virtual void beginPass() {}
    virtual void endPass() {}
};

// The rows of a record set, in the order it shows them, read a window at a time on a
// connection of the source's own.
class RecordSetSource final : public DataSource {
public:
    explicit RecordSetSource(std::unique_ptr<RecordSet> records);
    ~RecordSetSource() override;
    int rowCount() const override;
    QVariant value(int row, const QString& field) const override;
    void beginPass() override;
    void endPass() override;
    RecordSet& records() { return *m_records; }

private:
    std::unique_ptr<RecordSet> m_records;
    std::unique_ptr<store::RecordReader> m_reader;
    mutable QHash<QString, int> m_columns;
};

// Where each section lands on one page.
struct PagePlan {
    bool reportHeader = false;
    int firstRow = 0;
    int rowCount = 0;
    bool reportFooter = false;
};

class BandedReport {
public:
    enum class Role { ReportHeader, PageHeader, Detail, PageFooter, ReportFooter };

    // The sections are named Section4 (report header), Section2 (page header), Section1
    // (detail), Section3 (page footer) and Section5 (report footer).
    BandedReport(QString name, int widthTwips);
    virtual ~BandedReport();
    BandedReport(const BandedReport&) = delete;
    BandedReport& operator=(const BandedReport&) = delete;

    const QString& name() const { return m_name; }
    int width() const { return m_width; }
    Section& section(Role role) { return m_sections[size_t(role)]; }
    const Section& section(Role role) const { return m_sections[size_t(role)]; }
    Section* section(const QString& sectionName);
    Control* control(const QString& sectionName, const QString& controlName);
    // Places filled before the report opens; false when the report has no such control.
    bool setText(const QString& sectionName, const QString& controlName, const QString& text);
    bool setPicture(const QString& sectionName, const QString& controlName, const QImage& picture);

    void setDataSource(std::unique_ptr<DataSource> source) {
        m_source = std::move(source);
        m_measuredRows = -1;
    }
    DataSource* dataSource() const { return m_source.get(); }
    int rowCount() const { return m_source ? m_source->rowCount() : 0; }

    // The pages on a printable area pageHeight twips tall; computed from the section heights
    // alone, so no row is formatted to find where the pages break.
    std::vector<PagePlan> paginate(int pageHeightTwips) const;
    // The height of one detail row: the section's, or more where a growing field needs two lines.
    int rowHeight(int row) const;

    // Prints every page on the device, which must not be painted on yet. False when painting
    // could not start (for instance a PDF file that cannot be written).
    bool print(QPagedPaintDevice& device);
    // Prints on a painter already open on the device.
    void print(QPainter& painter, QPagedPaintDevice& device);
    // Prints every page on a canvas whose printable area is pageWidth by pageHeight twips, with
    // its origin at the area's top-left corner; newPage starts each page after the first.
    void print(Canvas& canvas, int pageWidthTwips, int pageHeightTwips, const std::function<void()>& newPage);

    // Paints one page of those paginate() made for a printable area of area twips, on a painter
    // whose units are twips from the area's top-left corner. Pages may come in any order and
    // again (a preview paints those in view): the rows before the page still take their turn in
    // the format hooks, without being read, so a running number continues where it should.
    void paintPage(QPainter& painter, const PagePlan& page, const QSize& area);
    void paintPage(Canvas& canvas, const PagePlan& page, const QSize& area);

protected:
    // Runs at the start of every production of the report (each print), and again whenever a
    // preview paints a page from an earlier row than the one it painted last.
    virtual void initialize() {}

private:
    void paintSection(Canvas& canvas, const Section& section, int top, int row, int height = -1);
    void paintControl(Canvas& canvas, const Control& control, int top, int row, int grown = 0, int height = 0);
    void paintWrapped(Canvas& canvas, const Control& control, const QRect& area, const QString& text);
    // How many lines a growing field's text takes at its smallest size: 1 or 2.
    int linesNeeded(const Control& control, const QString& text) const;
    struct ShapedLine {
        std::unique_ptr<QTextLayout> layout;
        QPointF offset;  // from the control's top-left corner
    };
    void paintLine(Canvas& canvas, const Control& control, const QRect& area, const QString& text);
    ShapedLine shapeLine(const Control& control, const QSize& size, const QString& text);
    void paintLines(Canvas& canvas, const Control& control, const QRect& area, const QString& text);
    const QFont& font(int size, bool bold);

    void restart();
    void formatSkipped(int untilRow);

    QString m_name;
    int m_width = 0;
    int m_formatted = -1;  // detail rows whose formats have run since initialize(); -1 before it
    int m_left = 0;  // where the report's left edge lies on a canvas page, in twips
    std::vector<Section> m_sections;
    std::unique_ptr<DataSource> m_source;
    QHash<int, QFont> m_fonts;
    mutable std::vector<int> m_rowHeights;  // of the detail rows, while a growing field needs them
    mutable int m_measuredRows = -1;
    struct Reuse {
        int lookups = 0;
        int hits = 0;
    };
    std::map<std::tuple<const Control*, int, QString>, ShapedLine> m_shaped;  // by box height too
    QHash<const Control*, Reuse> m_reuse;
};

// The family of every printed text; embedded in PDF files, so the text can be read back.
QString ReportFontFamily();

}  // namespace report
