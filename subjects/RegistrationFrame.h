#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordSet;
struct Shell;

// The registration frame inside the main window: the examiner types a new subject's particulars
// into the pending IDE row of the main window's subject set; saving writes that row and the
// subject's empty Answer row together.
class RegistrationFrame final : public QFrame {
    Q_OBJECT
public:
    // settings: the settings record (the clinic's word for the subject code); subjects: the set
    // that holds the pending row; codes: the set used for the uniqueness check. resetMainWindow
    // closes the main window's frames and drops an unsaved registration.
    RegistrationFrame(Shell& shell, RecordSet& settings, RecordSet& subjects, RecordSet& codes,
                      std::function<void()> resetMainWindow, QWidget* parent = nullptr);
    RegistrationFrame(const RegistrationFrame&) = delete;
    RegistrationFrame& operator=(const RegistrationFrame&) = delete;

    // The register button: a new pending row with today's date, the time and a proposed code.
    void Open();

signals:
    // The frame is open; the register button stays disabled until the inputs pass their checks.
    void registrationStarted();
    // Every input is filled in; the register button may be used again.
    void inputsAccepted();
    // The subject's rows are in the file.
    void subjectRegistered();

private:
    void buildControls();
    void showCodeLabel();
    void put(QLineEdit* box, const QString& field, const QString& text);
    void copyChoices();
    void save();
    void cancel();
    // False when nothing was stored; codeTaken tells that another seat took the code meanwhile.
    bool writeSubject(const QString& code, bool& codeTaken);
    // The codes could not be read when the frame opened: the examiner is told why no code is proposed.
    void reportNoProposal(const QString& error);

    Shell& m_shell;
    RecordSet& m_settings;
    RecordSet& m_subjects;
    RecordSet& m_codes;
    std::function<void()> m_resetMainWindow;
    QString m_proposal;       // the code this frame last proposed
    QString m_serverTrouble;  // why the last write failed, when the server could not be reached

    QLabel* m_codeLabel = nullptr;
    QLineEdit* m_text11 = nullptr;  // code
    QLineEdit* m_text6 = nullptr;   // first name
    QLineEdit* m_text4 = nullptr;   // last name
    QLineEdit* m_text5 = nullptr;   // age
    QComboBox* m_combo2 = nullptr;  // sex
    QComboBox* m_combo1 = nullptr;  // marital status
    QComboBox* m_combo3 = nullptr;  // group
    QLineEdit* m_text7 = nullptr;   // education
    QLineEdit* m_text8 = nullptr;   // date
    QLineEdit* m_text9 = nullptr;   // time
    QPushButton* m_command8 = nullptr;
    QPushButton* m_command10 = nullptr;
};
