#pragma once

#include <QImage>
#include <memory>

class DR1;
class Installation;
class QWidget;
struct Shell;

// The single-subject chart report of a captured profile chart, with the clinic name, address,
// text block and (when the settings say so) the logo; opened in the report preview without
// waiting for it.
void PrintChartReport(QWidget* parent, Shell& shell, const QImage& chart);

// The same report, filled the same way, without opening it.
std::unique_ptr<DR1> MakeChartReport(const Installation& installation, const QImage& chart);
