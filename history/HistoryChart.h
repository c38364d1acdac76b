#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include "records/Administrations.h"

class QPainter;

namespace history {

// The colours of the three scales, the same on screen and on paper.
QColor ScaleColour(int scale);

// The three scales over the administrations: one line each, every score drawn as a share of
// its scale's maximum (so the scales of 36, 21 and 33 points read on one axis), the
// administrations from right to left in reading order, with a legend.
// The chart's own colours: white paper, black text and light grey lines for print.
struct ChartInk {
    QColor paper = Qt::white;
    QColor text = Qt::black;
    QColor grid = QColor(200, 200, 200);
};
void PaintHistoryChart(QPainter& painter, const QRect& area, const QVector<Administration>& administrations,
                       const ChartInk& ink = {});

// The chart as a picture of the given size, for the printed report.
QImage HistoryChartImage(const QVector<Administration>& administrations, const QSize& size);

// The chart on screen.
class HistoryChart final : public QWidget {
    Q_OBJECT
public:
    explicit HistoryChart(QWidget* parent = nullptr);
    void setAdministrations(QVector<Administration> administrations);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<Administration> m_administrations;
};

}  // namespace history
