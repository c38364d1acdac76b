#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "shell/Shell.h"
#include "store/RecordSet.h"

class Frm3;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The scoring window: selects a subject by code, warns of unanswered items, computes the three
// scale scores by the scoring key, shows them beside the subject's particulars and stores them in
// the subject's IDE row; hands them to the profile chart and prints the report of all subjects.
// It stands in for the main window while it is open.
class FrmkLID final : public QWidget {
    Q_OBJECT
public:
    explicit FrmkLID(Shell& shell, QWidget* parent = nullptr);
    ~FrmkLID() override;
    FrmkLID(const FrmkLID&) = delete;
    FrmkLID& operator=(const FrmkLID&) = delete;

    // Actions on the subject shown in the details frame, each with a button of its own; an action
    // returns whether it changed the subject's records (the shown results are then put away).
    using SubjectAction = std::function<bool(QWidget* parent, const QString& code)>;
    void setSubjectActions(SubjectAction retest, SubjectAction history);
    // Asked before a found subject is scored; false stops the scoring (the check has said why).
    using ScoringCheck = std::function<bool(QWidget* parent, const QString& code)>;
    void setScoringCheck(ScoringCheck check) { m_scoringCheck = std::move(check); }

    // The code of the last subject scored; empty at start and after the profile was shown.
    const QString& selectedCode() const { return m_selectedCode; }
    // The chart window while it is open.
    Frm3* chart() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void Command1_Click();  // select and score a subject
    void Command5_Click();  // profile hand-over
    void Command3_Click();  // print all subjects
    void makeRoom();

    Shell& m_shell;
    RecordSet m_adodc1;  // settings record
    RecordSet m_adodc2;  // Answer: the subject's answers
    RecordSet m_adodc3;  // IDE: the details frame
    RecordSet m_adodc5;  // IDE: the scores are written through this one
    RecordSet m_adodc6;  // IDE: every subject, for the print-all command

    QString m_selectedCode;
    ScoringCheck m_scoringCheck;
    QPointer<Frm3> m_chart;

    QWidget* m_frame5 = nullptr;  // details
    QWidget* m_frame3 = nullptr;  // results
    QFrame* m_frame2 = nullptr;   // help
    QLabel* m_codeLabel = nullptr;
    std::array<QLineEdit*, 9> m_details{};
    std::array<QLineEdit*, 3> m_results{};
    QPlainTextEdit* m_helpText = nullptr;
    QLabel* m_norms = nullptr;  // the scores read against the clinic's norms, when one fits
};
