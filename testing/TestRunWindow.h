#pragma once

#include "store/RecordSet.h"

#include <QDialog>
#include <QHash>
#include <QFont>
#include <QString>
#include <QTimer>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct Shell;

// The on-screen test run: one subject answers the thirty items one at a time, and every answer
// is written into the subject's Answer row the moment it is chosen. The opener narrows the
// window's Answer and IDE sets to the subject's code before it shows the window.
class TestRunWindow final : public QDialog {
    Q_OBJECT
public:
    explicit TestRunWindow(Shell& shell, QWidget* parent = nullptr);
    TestRunWindow(const TestRunWindow&) = delete;
    TestRunWindow& operator=(const TestRunWindow&) = delete;

    RecordSet& answers() { return m_adodc2; }
    RecordSet& subject() { return m_adodc3; }
    // Reads the Answer and IDE tables again (no filter), before the opener narrows them.
    void refreshRecordSets();
    // The opening screen: title, instruction, goal line, legend, details and Start; the item
    // number at its rest value 0.
    void ShowOpeningScreen();

    void ShowAnswer();
    void StoreAnswer(const QString& code);

    // The full-screen run of the subject: set from the computer's choice each time the window
    // opens. The subject cannot leave it until the last item is answered; the examiner leaves it
    // with Ctrl+Shift+Q, after the check set here (none by default: the chord alone).
    bool isFullScreenRun() const { return m_fullScreen; }
    bool mayLeave() const { return !m_fullScreen || m_released; }
    void setExaminerCheck(std::function<bool(QWidget* window)> check) { m_examinerCheck = std::move(check); }
    void setVisible(bool visible) override;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    // The load step's look: the current skin and the clinic's word for the subject code.
    void applySkinAndCodeLabel();
    void startTest();
    void finish();
    void goToTypedItem();
    void setItemNumber(const QString& text);
    void stepItem(int delta);
    bool commitAnswers();
    void setDetailsEditable();
    void applyFullScreenSetting();
    void hideExaminerControls();
    void examinerLeaves();
    // While the subject's full-screen run lasts, the window holds the keyboard and the pointer,
    // so no shortcut of the window manager reaches the desktop.
    void holdInput(bool hold);
    void tryHoldInput();

    Shell& m_shell;
    RecordSet m_adodc1;  // settings record
    RecordSet m_adodc2;  // Answer: the subject's row
    RecordSet m_adodc3;  // IDE: the subject's row
    RecordSet m_adodc6;  // QU: the item shown

    QString m_item;  // the Answer column of the item on screen, "1" … "30"

    bool m_fullScreen = false;
    bool m_released = false;  // the last item answered, or the examiner's chord
    bool m_holdWanted = false;
    int m_holdTries = 0;
    QTimer m_holdRetry;
    std::function<bool(QWidget*)> m_examinerCheck;
    Qt::WindowFlags m_normalFlags;
    QHash<QWidget*, QFont> m_normalFonts;

    QLabel* m_title = nullptr;
    QLabel* m_instruction = nullptr;
    QLabel* m_goal = nullptr;
    QLabel* m_legend = nullptr;
    QLabel* m_question = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QLabel* m_codeLabel = nullptr;
    QList<QLineEdit*> m_details;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_text5 = nullptr;  // age
    QGroupBox* m_frame2 = nullptr;
    QButtonGroup* m_options = nullptr;
    QRadioButton* m_option[4] = {};
    QLineEdit* m_text6 = nullptr;  // item number
    QPushButton* m_command1 = nullptr;
    QPushButton* m_cmdNext = nullptr;
    QPushButton* m_cmdBack = nullptr;
    QPushButton* m_command5 = nullptr;
};
