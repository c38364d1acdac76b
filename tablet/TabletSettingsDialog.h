#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
struct Shell;

namespace tablet {

// Whether the test may run on a tablet from this computer, and the port its page is served on;
// it names the root certificate a tablet must trust once.
class TabletSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    TabletSettingsDialog(Shell& shell, QWidget* parent);
    // Stores what is chosen; false, with a message, when it could not be stored.
    bool save();

private:
    Shell& m_shell;
    QCheckBox* m_on = nullptr;
    QSpinBox* m_port = nullptr;
    QLabel* m_root = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace tablet
