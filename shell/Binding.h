#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class RecordSet;

// Bound controls: the control shows the field of the record set's current row and writes what is
// typed back into the field at once (the file is written at the record set's next update).
void Bind(QLineEdit* control, RecordSet* records, const QString& field);
void Bind(QPlainTextEdit* control, RecordSet* records, const QString& field);
void Bind(QTextEdit* control, RecordSet* records, const QString& field);
void Bind(QComboBox* control, RecordSet* records, const QString& field);
// A label only shows the field.
void Bind(QLabel* control, RecordSet* records, const QString& field);
