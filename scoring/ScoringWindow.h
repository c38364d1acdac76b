#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

#include "shell/Shell.h"
#include "store/RecordSet.h"

class ProfileChartWindow;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The scoring window: selects a subject by code, warns of unanswered items, computes the three
// scale scores by the scoring key, shows them beside the subject's particulars and stores them in
// the subject's IDE row; hands them to the profile chart and prints the report of all subjects.
// It stands in for the main window while it is open.
class ScoringWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ScoringWindow(Shell& shell, QWidget* parent = nullptr);
    ~ScoringWindow() override;
    ScoringWindow(const ScoringWindow&) = delete;
    ScoringWindow& operator=(const ScoringWindow&) = delete;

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
    ProfileChartWindow* chart() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void load();
    void scoreSubject();  // asks for a code and scores that subject
    void showProfile();   // hands the scores to the profile chart
    void printAllSubjects();
    void makeRoom();

    Shell& m_shell;
    RecordSet m_adodc1;  // settings record
    RecordSet m_adodc2;  // Answer: the subject's answers
    RecordSet m_adodc3;  // IDE: the details frame
    RecordSet m_adodc5;  // IDE: the scores are written through this one
    RecordSet m_adodc6;  // IDE: every subject, for the print-all command

    QString m_selectedCode;
    ScoringCheck m_scoringCheck;
    QPointer<ProfileChartWindow> m_chart;

    QWidget* m_frame5 = nullptr;  // details
    QWidget* m_frame3 = nullptr;  // results
    QFrame* m_frame2 = nullptr;   // help
    QLabel* m_codeLabel = nullptr;
    std::array<QLineEdit*, 9> m_details{};
    std::array<QLineEdit*, 3> m_results{};
    QPlainTextEdit* m_helpText = nullptr;
    QLabel* m_norms = nullptr;  // the scores read against the clinic's norms, when one fits
};
