/*
 * Lays out the fixed page of the single-subject report. Controls are placed here by name with
 * their geometry in twips, and MakeChartReport later fills them by looking up those same names, so
 * renaming one here must be matched there. Both band helpers are static and work only on the
 * section they are given.
 */
#include "scoring/ChartReport.h"

namespace {

using report::Control;
using report::MakeControl;

}  // namespace

QString ChartReport::title() { return QStringLiteral("پرسشنامه خشم Zorv-30 (Zorv)"); }

ChartReport::ChartReport() : BandedReport(QStringLiteral("DR1"), kWidth) {
    report::Section& detail = section(Role::Detail);
    // The detail ends exactly where the chart picture does: 1890 + 5921 = 7811.
    detail.height = 7811;
    AddClinicBand(detail, QStringLiteral("Label186"), title());
    detail.add(MakeControl(Control::Kind::Image, QStringLiteral("Image2"), QRect(756, 1890, 9197, 5921)));
    AddClinicFooter(section(Role::PageFooter));
}

void ChartReport::AddClinicBand(report::Section& section, const QString& headingName, const QString& heading) {
    // Added first because controls paint in list order, so the logo, name and heading land on top
    // of it. It reaches the page's right edge: 322 + 10425 = 10747.
    section.add(MakeControl(Control::Kind::Image, QStringLiteral("Image1"), QRect(322, 81, 10425, 1740)))
        .fill = QColor(232, 253, 255);
    section.add(MakeControl(Control::Kind::Image, QStringLiteral("Image4"), QRect(114, 81, 1515, 1395)));
    Control& name =
        section.add(MakeControl(Control::Kind::Label, QStringLiteral("Label8"), QRect(2134, 257, 8475, 555)));
    // Type sizes are in twentieths of a point, so 360 is 18 points.
    name.fontSize = 360;
    name.bold = true;
    // A long clinic name takes a smaller type, down to 11 points, then a second line in the free
    // band around its box; only past two lines is its end cut.
    name.smallest = 0.6;
    name.canGrow = true;
    Control& title = section.add(MakeControl(Control::Kind::Label, headingName, QRect(2161, 950, 8445, 435)));
    title.text = heading;
    title.fontSize = 260;
    title.bold = true;
    section.add(MakeControl(Control::Kind::Rule, QStringLiteral("Line1"), QRect(0, 1730, kWidth, 0)));
    section.add(MakeControl(Control::Kind::Rule, QStringLiteral("Line2"), QRect(0, 1768, kWidth, 0)));
}

void ChartReport::AddClinicFooter(report::Section& footer) {
    // Both labels end at 103 + 1343 = 1446. Label10 stops at 5331, which leaves 117 twips before
    // Label5 begins.
    footer.height = 1446;
    footer.add(MakeControl(Control::Kind::Rule, QStringLiteral("Line3"), QRect(0, 29, kWidth, 0)));
    footer.add(MakeControl(Control::Kind::Rule, QStringLiteral("Line4"), QRect(0, 67, kWidth, 0)));
    Control& address =
        footer.add(MakeControl(Control::Kind::Label, QStringLiteral("Label5"), QRect(5448, 103, 5146, 1343)));
    address.multiLine = true;
    // AlignAbsolute keeps this on the physical right; without it Qt swaps left and right in a
    // right-to-left layout.
    address.alignment = Qt::AlignRight | Qt::AlignAbsolute;
    Control& block =
        footer.add(MakeControl(Control::Kind::Label, QStringLiteral("Label10"), QRect(29, 103, 5302, 1343)));
    block.multiLine = true;
    block.alignment = Qt::AlignLeft | Qt::AlignAbsolute;
    block.direction = Qt::LayoutDirectionAuto;
}
