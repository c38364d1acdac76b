#pragma once

#include <memory>

#include "records/Administrations.h"
#include "report/BandedReport.h"

class Installation;

// The printed history of one subject: the clinic's heading, the subject, the chart of the three
// scales over the administrations, and a table of them with the change since the first; the
// clinic's address and text block at the foot of each page.
class HistoryReport final : public report::BandedReport {
public:
    HistoryReport();
    static QString title();
};

namespace history {

// The subject's particulars as one line: code, name, sex, age.
QString SubjectLine(const Installation& installation, const QString& code);

// The report for the subject, filled from the files; not opened.
std::unique_ptr<HistoryReport> MakeHistoryReport(const Installation& installation, const QString& code);

}  // namespace history
