#pragma once

#include "settings/MainWindowHooks.h"

#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;
class RecordSet;
struct Shell;

// The clinic-details frame of the main window: nine boxes bound to the settings record (clinic
// name, address, the six contact lines and the clinic's word for the subject code), save and
// cancel. The name box and the code-word box drive the main window's captions as they change.
class ClinicDetailsFrame final : public QFrame {
    Q_OBJECT
public:
    ClinicDetailsFrame(RecordSet& settings, Shell& shell, MainWindowHooks hooks, QWidget* parent);

    // Shows the frame at its place with the stored values; earlier unsaved edits are gone.
    void open();

private:
    void save();
    void cancel();

    RecordSet& m_settings;
    Shell& m_shell;
    MainWindowHooks m_hooks;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_codeWord = nullptr;
    QLabel* m_codeWordLabel = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
