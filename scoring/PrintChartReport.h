#pragma once

#include <QDate>
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class ChartReport;
class Installation;
class QWidget;
struct Shell;

// A text the captured chart shows (the subject's name, code, date, a score) and its place in the
// chart window, in pixels of the window.
struct ChartText {
    QString text;
    QRect place;
};

// The single-subject chart report of a captured profile chart, with the clinic name, address,
// text block and (when the settings say so) the logo; opened in the report preview without
// waiting for it. The chart's texts go under the picture, each where the picture shows it, so
// the printed file can be searched and copied from as a scanned page with its text can.
void PrintChartReport(QWidget* parent, Shell& shell, const QImage& chart, const std::vector<ChartText>& texts = {},
                      const QString& code = {});

// The name a saved report is offered under: Latin letters and digits a clinic understands, with
// the subject's code where there is one and today's Persian date (Zorv-chart-12-1405-09-27.pdf).
QString ReportFileName(const QString& kind, const QString& code, const QDate& today);

// The same report, filled the same way, without opening it.
std::unique_ptr<ChartReport> MakeChartReport(const Installation& installation, const QImage& chart,
                                     const std::vector<ChartText>& texts = {});
