#pragma once

#include <QDialog>
#include <memory>

#include "report/BandedReport.h"
#include "testing/DoubleEntry.h"

class QLabel;
class QTableWidget;
struct Shell;

// The printed figures of double entry: sheets checked, items the keyings differed in, and each
// examiner's keyings and the share of their items that were not the value on the paper.
class KeyingReport final : public report::BandedReport {
public:
    explicit KeyingReport(const doubleentry::KeyingFigures& figures);
    static QString title();
};

// The administrator's small window over the same figures, with print (through the preview) and
// a PDF file.
class KeyingReportWindow final : public QDialog {
    Q_OBJECT
public:
    explicit KeyingReportWindow(Shell& shell, QWidget* parent = nullptr);

    const doubleentry::KeyingFigures& figures() const { return m_figures; }
    void printReport();
    bool exportPdf();

private:
    Shell& m_shell;
    doubleentry::KeyingFigures m_figures;
    QLabel* m_totals = nullptr;
    QTableWidget* m_grid = nullptr;
};

namespace doubleentry {
// A person's name in the report: the user name, or a word for keyings made while accounts were off.
QString KeyerName(const QString& name);
// A rate as the report shows it: one decimal and a percent sign.
QString RateText(double rate);
// Opens the report window for an administrator; refused to anyone else where it runs.
void ShowKeyingReport(QWidget* parent, Shell& shell);
}  // namespace doubleentry
