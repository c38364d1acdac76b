#pragma once

#include "settings/MainWindowHooks.h"

#include <QFrame>

class Installation;
class QLineEdit;
class QPushButton;
struct Shell;

// Writes skin/skin.txt naming the skin, through a temporary file renamed into place, so a write
// that fails leaves the old file as it was.
bool WriteSkinName(const Installation& installation, const QString& name);

// The theme frame of the main window: a number box from 1 to 48 with next and previous. Each
// change puts that skin on the main window at once and records it in skin.txt, which every other
// window reads when it loads.
class ThemeFrame final : public QFrame {
    Q_OBJECT
public:
    ThemeFrame(Shell& shell, MainWindowHooks hooks, QWidget* parent);

    // Shows the frame at its place, starting from the main window's current skin.
    void open();

private:
    void setNumber(const QString& text);
    void numberChanged();
    void step(int by);
    bool changeSkin(const QString& name);

    Shell& m_shell;
    MainWindowHooks m_hooks;
    QLineEdit* m_txtthema = nullptr;
    QPushButton* m_comdtnext = nullptr;
    QPushButton* m_comdtback = nullptr;
    QPushButton* m_command46 = nullptr;
};
