#pragma once

#include <QString>
#include <memory>

class SubjectsReport;
class Installation;
class QWidget;
struct Shell;

// The report of subjects, opened in the report preview without waiting for it.
// An empty group prints every subject, with the clinic name, the clinic text block, the address
// and (when the settings say so) the logo. A group prints that group's subjects with the clinic
// address alone: the clinic name, the text block and the logo stay blank on the group report.
void PrintSubjectsReport(QWidget* parent, Shell& shell, const QString& group);

// The same report, filled the same way, without opening it.
std::unique_ptr<SubjectsReport> MakeSubjectsReport(const Installation& installation, const QString& group);

// The same report written straight to a PDF file, without any dialog; false when the file cannot
// be written or a database cannot be opened.
bool WriteSubjectsReportPdf(const Installation& installation, const QString& group, const QString& path);
