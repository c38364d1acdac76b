#pragma once

#include <QPageLayout>
#include <QString>

namespace report {

class BandedReport;

// Writes the report to a PDF file through cairo and Pango. Every text goes into the file with
// the letters it was typed with (not the joined shapes drawn), so a name copied out of the file
// or searched for in it is the name that was printed. The file appears only once it is complete;
// false when it cannot be written.
bool WritePdf(BandedReport& report, const QString& path, const QPageLayout& page, const QString& title);

}  // namespace report
