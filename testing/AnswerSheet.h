#pragma once

#include "store/RecordSet.h"

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct Shell;

// The answer sheet: the examiner selects a subject by code and keys in a paper answer sheet as a
// run of digits, one box per item. The entries go into the subject's Answer row, committed on
// Save, every ten digits or so while typing, and when the window closes.
class AnswerSheet final : public QDialog {
    Q_OBJECT
public:
    explicit AnswerSheet(Shell& shell, QWidget* parent = nullptr);
    AnswerSheet(const AnswerSheet&) = delete;
    AnswerSheet& operator=(const AnswerSheet&) = delete;

    static constexpr int kItems = 30;
    // The advance counter commits the row when it reaches this.
    static constexpr int kCommitEvery = 20;

    bool isLoading() const { return m_loading; }
    int advanceCounter() const { return m_counter; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A subject's answer row is on screen for keying (its code as the Answer row carries it).
    void subjectLoaded(const QString& code);

private:
    void buildControls();
    void loadSubject();
    void save();
    void leave();
    void answerTyped(int item);
    void showStoredAnswer(int item);
    bool commitAnswers();
    // Makes the Answer row of a subject who has none; false when it could not be written.
    bool createMissingRow();
    void reportNotStored();
    // A subject look-up failed: said so, naming the database, in place of "not found".
    void reportReadFailure(const RecordSet& set);

    Shell& m_shell;
    RecordSet m_adodc1;  // settings record
    RecordSet m_adodc2;  // Answer: the subject's row, behind the hidden cells
    RecordSet m_adodc8;  // IDE: checks the code, gives the names

    bool m_loading = true;
    // The code to give a new Answer row at the first answer keyed, while the subject has none.
    QString m_missingRowCode;
    int m_counter = 0;

    QLabel* m_codeLabel = nullptr;
    QLineEdit* m_text4 = nullptr;   // code
    QLineEdit* m_text10 = nullptr;  // name line
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QLineEdit* m_txt1[kItems + 1] = {};  // entry boxes, 1 … 30
    QLineEdit* m_txt2[kItems + 1] = {};  // hidden cells bound to the Answer columns
};
