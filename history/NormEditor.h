#pragma once

#include <QDialog>

#include "records/Norms.h"

class QPushButton;
class QLabel;
class QTableWidget;
struct Shell;

namespace history {

// The clinic's norm table: one row per scale, sex and age range with its mean, standard deviation
// and source; rows typed in or read from a CSV file, checked as a whole and stored together.
class NormEditor final : public QDialog {
    Q_OBJECT
public:
    explicit NormEditor(Shell& shell, QWidget* parent = nullptr);
    ~NormEditor() override;
    NormEditor(const NormEditor&) = delete;
    NormEditor& operator=(const NormEditor&) = delete;

    // The rows as typed in the table, checked; with any error, none, and the errors (Persian,
    // naming the table's rows from 1).
    QVector<NormRow> rows(QStringList* errors = nullptr) const;
    void setRows(const QVector<NormRow>& rows);
    // Asks for a CSV file and puts its rows in the table; a file with any bad row is refused
    // whole, with its errors. True when rows were read.
    bool importCsv();
    // Checks the rows and stores them; false with the errors shown.
    bool save();

    // Which scale and sex pairs have no norm row yet, as the label under the table says it.
    QString missingText() const;

private:
    void addRow();
    void removeRow();
    void showMissing();

    Shell& m_shell;
    QTableWidget* m_table = nullptr;
    QLabel* m_missing = nullptr;
};

// The settings frame's norm action: the editor, modal.
void EditNorms(QWidget* parent, Shell& shell);

}  // namespace history
