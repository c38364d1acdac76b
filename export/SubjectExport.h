#pragma once

#include <QDate>

#include "export/SubjectRows.h"

class QWidget;
struct Shell;

namespace dataout {

// The export as the directory offers it: asks where to save (the last folder used, a name with
// today's date, a choice of workbook, SPSS file or CSV by file type), writes the list with a
// progress bar that can cancel, and tells the user in Persian how it went.
void ExportSubjectList(QWidget* parent, Shell& shell, const ListRestriction& restriction,
                       const QDate& today = QDate::currentDate());

// The name the save dialog proposes for an export made on the given day.
QString SuggestedExportName(const QDate& today);

}  // namespace dataout
