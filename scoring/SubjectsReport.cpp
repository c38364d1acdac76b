/*
 * Lays out a ruled right-to-left table as banded sections of absolutely placed controls, and
 * numbers its rows while they are formatted. The constructor builds the whole fixed layout from
 * kColumns, which drives the headings, the data fields and the vertical rules alike, so a column
 * moved there moves in all three. initialize() then restarts the row counter and hooks the
 * numbering onto the first column. That hook finds its control by name, so the names in kColumns
 * are part of the logic and not just labels.
 */
#include "scoring/SubjectsReport.h"

#include <iterator>

#include "BuildConfig.h"
#include "shell/Bidi.h"

namespace {

using report::Control;

// The rightmost column ends at 9046 + 419 = 9465, so the table fits inside this width with 48 to
// spare.
constexpr int kWidth = 9513;
constexpr int kPageHeaderHeight = 390;
constexpr int kDetailHeight = 378;

// left and width place both the heading and the field beneath it. Two columns read the same Code
// field: the one whose control is Text1 has its value replaced by the running row number, the
// other prints the code itself.
struct Column {
    const char* titleName;
    const char* title;
    const char* fieldName;
    const char* field;
    int left;
    int width;
};

// In reading order, right to left.
const Column kColumns[] = {
    {"Label5", "رديف", "Text1", "Code", 9046, 419},
    {"Label2", "کد", "txtCode", "Code", 8669, 328},
    {"Label7", "گروه", "txtGroup1", "Group", 8253, 348},
    {"Label20", "نام", "txtFName", "FName", 7143, 1022},
    {"Label6", "نام خانوادگي", "txtLName", "LName", 5858, 1250},
    {"Label1", "تحصيلات", "txtTahsil", "Tahsil", 4838, 984},
    {"Label26", "سن", "txtSen", "Sen", 4384, 376},
    {"Label25", "جنس", "txtJens", "Jens", 3893, 414},
    {"Label22", "رفتار پرخاشگرانه", "txtRaftar", "Raftar", 2646, 1212},
    {"Label10", "فکر پرخاشگرانه ", "txtFekr", "Fekr", 1474, 1098},
    {"Label23", "احساس پرخاشگرانه ", "txtEhsas", "Ehsas", 0, 1402},
};

Control label(const QString& name, const QRect& geometry, const QString& text, int fontSize,
              bool bold = false) {
    Control c;
    c.kind = Control::Kind::Label;
    c.name = name;
    c.geometry = geometry;
    c.text = text;
    c.fontSize = fontSize;
    c.bold = bold;
    return c;
}

// The QRect holds the start point and the distance to the end, so a horizontal rule has height 0
// and a vertical one width 0. QRect::isEmpty() is true for both, so it cannot be used to skip
// blank controls.
Control rule(const QString& name, int x1, int y1, int x2, int y2, int width = 15) {
    Control c;
    c.kind = Control::Kind::Rule;
    c.name = name;
    c.geometry = QRect(x1, y1, x2 - x1, y2 - y1);
    c.lineWidth = width;
    return c;
}

Control band(const QString& name, const QRect& geometry, const QColor& fill) {
    Control c;
    c.kind = Control::Kind::Image;
    c.name = name;
    c.geometry = geometry;
    c.fill = fill;
    return c;
}

// The column boundaries: halfway across each gap, and the outer edges.
std::vector<int> columnRules() {
    std::vector<int> xs{kWidth};
    // Each boundary needs a column and its left neighbour, so the loop stops one short of the end
    // and relies on the right-to-left order of the table. For the first pair the gap runs from
    // 8669 + 328 = 8997 to 9046, and the rule falls at 18043 / 2 = 9021. Eleven columns give ten
    // such rules and two edges.
    for (size_t i = 0; i + 1 < std::size(kColumns); ++i)
        xs.push_back((kColumns[i].left + kColumns[i + 1].left + kColumns[i + 1].width) / 2);
    xs.push_back(0);
    return xs;
}

}  // namespace

QString SubjectsReport::title() { return QStringLiteral("گزارش نتيجه پرسشنامه خشم Zorv-30"); }

SubjectsReport::SubjectsReport() : BandedReport(QStringLiteral("DataRPrint"), kWidth) {
    report::Section& header = section(Role::ReportHeader);
    header.height = 1605;
    header.add(band(QStringLiteral("Image2"), QRect(0, 0, kWidth, 1605), QColor(192, 192, 192)));
    header.add(label(QStringLiteral("Label9"), QRect(56, 113, 9373, 776), {}, 360, true));
    header.add(label(QStringLiteral("Label3"), QRect(1436, 945, 6105, 510), title(), 260, true));
    header.add(band(QStringLiteral("Image4"), QRect(224, 579, 1253, 999), QColor()));

    report::Section& pageHeader = section(Role::PageHeader);
    pageHeader.height = kPageHeaderHeight;
    pageHeader.add(
        band(QStringLiteral("Image1"), QRect(0, 0, kWidth, kPageHeaderHeight), QColor(224, 224, 224)));
    for (const Column& column : kColumns) {
        Control heading =
            label(QLatin1String(column.titleName), QRect(column.left, 0, column.width, kPageHeaderHeight),
                  QString::fromUtf8(column.title), 150, true);
        pageHeader.add(heading);
    }
    pageHeader.add(rule(QStringLiteral("Line1"), 0, 0, kWidth, 0));
    pageHeader.add(rule(QStringLiteral("Line2"), 0, kPageHeaderHeight, kWidth, kPageHeaderHeight));

    report::Section& detail = section(Role::Detail);
    detail.height = kDetailHeight;
    for (const Column& column : kColumns) {
        Control field;
        field.kind = Control::Kind::Field;
        field.name = QLatin1String(column.fieldName);
        field.field = QLatin1String(column.field);
        field.geometry = QRect(column.left, 0, column.width, kDetailHeight);
        // Sizes count twentieths of a point: 170 is 8.5 points, as the 140 below is 7.
        field.fontSize = 170;
        // Codes and row numbers are never cut short: they shrink as far as needed to stay whole.
        if (field.field == QLatin1String("Code")) field.smallest = 0.3;
        // Names and educations shrink no further than still reads well on paper (7 points),
        // then take a second line.
        if (field.field == QLatin1String("FName") || field.field == QLatin1String("LName") ||
            field.field == QLatin1String("Tahsil")) {
            field.canGrow = true;
            // A fraction of fontSize, about 0.82. The 140.0 matters, because 140 / 170 in integers
            // would be 0.
            field.smallest = 140.0 / 170;
        }
        detail.add(field);
    }
    detail.add(rule(QStringLiteral("Line3"), 0, kDetailHeight, kWidth, kDetailHeight));

    // Numbering starts at 10 to stay clear of Line1 to Line5. The counter advances twice per
    // boundary, so the header takes the even names and the detail the odd ones, Line10 to Line33
    // for twelve boundaries.
    int n = 10;
    for (int x : columnRules()) {
        pageHeader.add(rule(QStringLiteral("Line%1").arg(n++), x, 0, x, kPageHeaderHeight));
        detail.add(rule(QStringLiteral("Line%1").arg(n++), x, 0, x, kDetailHeight));
    }

    report::Section& pageFooter = section(Role::PageFooter);
    pageFooter.height = 1452;
    pageFooter.add(rule(QStringLiteral("Line4"), 0, 29, kWidth, 29));
    pageFooter.add(rule(QStringLiteral("Line5"), 0, 67, kWidth, 67));
    Control address = label(QStringLiteral("Label4"), QRect(4878, 103, 4614, 1343), {}, 180);
    address.multiLine = true;
    // AlignAbsolute keeps right meaning right; without it Qt swaps the sides in a right-to-left
    // layout.
    address.alignment = Qt::AlignRight | Qt::AlignAbsolute;
    pageFooter.add(address);
    Control block = label(QStringLiteral("Label8"), QRect(29, 103, 4770, 1343), {}, 180);
    block.multiLine = true;
    block.alignment = Qt::AlignLeft | Qt::AlignAbsolute;
    block.direction = Qt::LayoutDirectionAuto;
    pageFooter.add(block);

    report::Section& footer = section(Role::ReportFooter);
    footer.height = 378;
    footer.add(label(QStringLiteral("Label11"), QRect(0, 40, kWidth, 300),
                     CreditLine(QString::fromUtf8(build::contactPhone)), 150));
}

QString SubjectsReport::CreditLine(const QString& phone) {
    const QString credit = QStringLiteral("اين گزارش با برنامه Zorv تهيه شده است");
    if (phone.isEmpty()) return credit;
    // The number is isolated left to right, or a right-to-left line swaps its groups.
    return credit + QStringLiteral(" - تلفن تماس: ") + LeftToRightRun(phone);
}

void SubjectsReport::initialize() {
    m_counter = 0;
    m_myf.onFormat = [this](QVariant& value) { numberRow(value); };
    // A control that is not found is passed over, so renaming Text1 in kColumns would end the
    // numbering without an error. The control keeps a pointer to m_myf, which therefore has to
    // stay a member.
    if (report::Control* number = control(QStringLiteral("Section1"), QStringLiteral("Text1")))
        number->format = &m_myf;
}

// The incoming code is overwritten. The counter is raised before use, so the first row after
// initialize() gets 1.
void SubjectsReport::numberRow(QVariant& value) { value = ++m_counter; }
