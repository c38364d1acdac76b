#pragma once

#include "shell/Shell.h"
#include "store/RecordSet.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The questionnaire introduction: the text kept in the subject database, read-only.
class IntroductionWindow final : public QDialog {
    Q_OBJECT
public:
    explicit IntroductionWindow(Shell& shell, QWidget* parent = nullptr);
    IntroductionWindow(const IntroductionWindow&) = delete;
    IntroductionWindow& operator=(const IntroductionWindow&) = delete;

private:
    void load();

    Shell& m_shell;
    RecordSet m_adodc1;  // Theme of the subject database
    QLabel* m_skinLabel2 = nullptr;
    QPlainTextEdit* m_text3 = nullptr;
    QPushButton* m_command1 = nullptr;
};
