#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
struct Shell;

// Correcting a registration: the subject's particulars in the boxes and lists of registration,
// with its checks; the code is shown and cannot be changed. Saving writes the IDE row in one
// transaction, or nothing.
class SubjectEditDialog final : public QDialog {
    Q_OBJECT
public:
    SubjectEditDialog(Shell& shell, const QString& code, QWidget* parent = nullptr);
    SubjectEditDialog(const SubjectEditDialog&) = delete;
    SubjectEditDialog& operator=(const SubjectEditDialog&) = delete;

    // Whether the subject's IDE row was found and its particulars are shown.
    bool isLoaded() const { return m_rowid != 0; }
    // Why the subject could not be read; empty when it was read or is not on file.
    const QString& loadError() const { return m_loadError; }
    // Checks and writes the particulars; true when they are in the file (the dialog then closes).
    bool save();

private:
    void buildControls();
    void load();

    Shell& m_shell;
    QString m_code;
    qint64 m_rowid = 0;
    QString m_loadError;

    QLineEdit* m_code_box = nullptr;
    QLineEdit* m_fname = nullptr;
    QLineEdit* m_lname = nullptr;
    QLineEdit* m_age = nullptr;
    QComboBox* m_sex = nullptr;
    QComboBox* m_marital = nullptr;
    QComboBox* m_group = nullptr;
    QLineEdit* m_education = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_time = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

namespace history {
// The directory's edit action: the dialog for the subject, modal; true when a change was saved.
bool EditSubject(QWidget* parent, Shell& shell, const QString& code);
}  // namespace history
