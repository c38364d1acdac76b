/*
 * Paints the scores of three scales as lines over a subject's administrations, with a percent axis
 * and a legend. PaintHistoryChart() does the drawing on whatever painter it is given:
 * HistoryChartImage() calls it on a picture with the default print colours, the widget from
 * paintEvent() with colours of its palette. Sizes derive from one unit taken from the height, so
 * picture and widget keep like proportions.
 */
#include "history/HistoryChart.h"

#include <QPainter>
#include <QPainterPath>

namespace history {

namespace {

// Indexed by scale like kNames, the colours and Administration::scores; the four must keep one
// order.
const int kMaximum[3] = {36, 21, 33};
const char* const kNames[3] = {"رفتار پرخاشگرانه", "فکر پرخاشگرانه", "احساس پرخاشگرانه"};

}  // namespace

QColor ScaleColour(int scale) {
    static const QColor colours[3] = {QColor(192, 57, 43), QColor(41, 128, 185), QColor(39, 174, 96)};
    return colours[qBound(0, scale, 2)];
}

void PaintHistoryChart(QPainter& painter, const QRect& area, const QVector<Administration>& administrations,
                       const ChartInk& ink) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, ink.paper);
    QFont font = painter.font();
    // Margins and marks are measured in this text height: 22 px for a picture 500 high, and not
    // under 8 in a low widget.
    const int unit = qMax(8, area.height() / 22);
    font.setPixelSize(unit);
    painter.setFont(font);
    const QFontMetrics metrics(font);

    // Room for the percent axis on the left, the administration numbers below, the legend above.
    const QRect plot = area.adjusted(metrics.horizontalAdvance(QStringLiteral("100%")) + unit, unit * 3,
                                     -unit * 2, -unit * 3);
    painter.setPen(QPen(ink.grid, 1));
    for (int percent = 0; percent <= 100; percent += 25) {
        // Multiplied before dividing, as percent / 100 alone would be 0 in whole numbers for every
        // line below 100.
        const int y = plot.bottom() - plot.height() * percent / 100;
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(ink.text);
        // Chart positions are absolute, whatever the layout direction.
        painter.drawText(QRect(area.left(), y - unit, plot.left() - area.left() - unit / 2, 2 * unit),
                         Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter,
                         QStringLiteral("%1%").arg(percent));
        painter.setPen(QPen(ink.grid, 1));
    }
    painter.setPen(QPen(ink.text, 1));
    painter.drawRect(plot);

    const int count = int(administrations.size());
    // The first administration on the right, as a right-to-left reader starts.
    const auto xOf = [&](int i) {
        // Each administration stands in the middle of an equal slot: four on a width of 400 lie
        // 50, 150, 250 and 350 left of the right edge.
        if (count <= 1) return double(plot.center().x());
        return plot.right() - double(plot.width()) * (i + 0.5) / count;
    };
    for (int i = 0; i < count; ++i) {
        const QString label = QString::number(administrations[i].number);
        painter.drawText(QRectF(xOf(i) - 3 * unit, plot.bottom() + unit / 3, 6 * unit, 1.4 * unit),
                         Qt::AlignCenter, label);
        painter.drawText(QRectF(xOf(i) - 5 * unit, plot.bottom() + 1.5 * unit, 10 * unit, 1.4 * unit),
                         Qt::AlignCenter, administrations[i].date);
    }
    for (int scale = 0; scale < 3; ++scale) {
        QPainterPath line;
        bool started = false;
        QVector<QPointF> points;
        for (int i = 0; i < count; ++i) {
            bool ok = false;
            const int score = administrations[i].scores[size_t(scale)].toInt(&ok);
            // A score that is no number gets no point, and the line runs straight on to the next
            // one that has.
            if (!ok) continue;
            // Clamped for the drawing: 18 of 36 lies at half height, 40 of 36 on the 100% line.
            const QPointF point(
                xOf(i),
                plot.bottom() - plot.height() * double(qBound(0, score, kMaximum[scale])) / kMaximum[scale]);
            if (!started)
                line.moveTo(point);
            else
                line.lineTo(point);
            started = true;
            points << point;
        }
        painter.setPen(QPen(ScaleColour(scale), qMax(2, unit / 5)));
        // Without this the path would be filled with the brush left by the previous scale's dots.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
        painter.setBrush(ScaleColour(scale));
        // The dots also show a scale with a single score, whose path has no segment to draw.
        for (const QPointF& point : points) painter.drawEllipse(point, unit / 3.0, unit / 3.0);
    }

    // Legend along the top, right to left.
    int right = area.right() - unit;
    painter.setPen(ink.text);
    for (int scale = 0; scale < 3; ++scale) {
        const QString name = QString::fromUtf8(kNames[scale]);
        const int width = metrics.horizontalAdvance(name);
        painter.fillRect(QRect(right - unit, area.top() + unit / 2 + unit / 4, unit, unit / 2),
                         ScaleColour(scale));
        painter.drawText(
            QRect(right - unit * 3 / 2 - width, area.top() + unit / 2 - unit / 4, width, unit * 3 / 2),
            Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, name);
        // Swatch and gap take one and a half units beside the name; the other one and a half
        // separate it from the next entry.
        right -= width + unit * 3;
    }
    painter.restore();
}

QImage HistoryChartImage(const QVector<Administration>& administrations, const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintHistoryChart(painter, image.rect(), administrations);
    return image;
}

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HistoryChart"));
    setMinimumSize(320, 200);
}

void HistoryChart::setAdministrations(QVector<Administration> administrations) {
    m_administrations = std::move(administrations);
    update();
}

void HistoryChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // On screen the chart wears the window's skin: its background and text colours.
    const QColor paper = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    // Two parts background to one part text: white and black give 170, and a dark skin gets
    // equally faint lines.
    const QColor grid = QColor((paper.red() * 2 + text.red()) / 3, (paper.green() * 2 + text.green()) / 3,
                               (paper.blue() * 2 + text.blue()) / 3);
    PaintHistoryChart(painter, rect(), m_administrations, {paper, text, grid});
}

}  // namespace history
