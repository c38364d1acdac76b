#pragma once

#include "shell/Shell.h"
#include "store/RecordSet.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The questionnaire introduction: the text kept in the subject database, read-only.
class Frmravansanji final : public QDialog {
    Q_OBJECT
public:
    explicit Frmravansanji(Shell& shell, QWidget* parent = nullptr);
    Frmravansanji(const Frmravansanji&) = delete;
    Frmravansanji& operator=(const Frmravansanji&) = delete;

private:
    void Form_Load();

    Shell& m_shell;
    RecordSet m_adodc1;  // Theme of the subject database
    QLabel* m_skinLabel2 = nullptr;
    QPlainTextEdit* m_text3 = nullptr;
    QPushButton* m_command1 = nullptr;
};
