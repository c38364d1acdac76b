#pragma once

#include "settings/MainWindowHooks.h"

#include <QByteArray>
#include <QFrame>

class ItemEditorFrame;
class ThemeFrame;
class ClinicDetailsFrame;
class QCheckBox;
class QLabel;
class QPushButton;
class RecordSet;
struct Shell;

// The settings frame of the main window: the clinic logo and whether reports show it, and the
// ways to the theme frame, the clinic details and the item editor.
class SettingsFrame final : public QFrame {
    Q_OBJECT
public:
    SettingsFrame(RecordSet& settings, Shell& shell, MainWindowHooks hooks, QWidget* parent);

    // The frames this one opens; they live beside it in the main window.
    void setFrames(ClinicDetailsFrame* clinicDetails, ItemEditorFrame* itemEditor, ThemeFrame* themeChoice);

    // Shows the frame at its place.
    void open();
    // Shows the stored logo and flag of the settings record's current row.
    void showLogo();

private:
    void flagClicked(bool checked);
    void chooseLogo();
    void openThemeChoice();
    void openClinicDetails();
    void openItemEditor();

    RecordSet& m_settings;
    Shell& m_shell;
    MainWindowHooks m_hooks;
    ClinicDetailsFrame* m_frame9 = nullptr;
    ItemEditorFrame* m_frame1 = nullptr;
    ThemeFrame* m_frame6 = nullptr;

    QLabel* m_picture2 = nullptr;
    QLabel* m_prompt = nullptr;
    QCheckBox* m_check1 = nullptr;
    QCheckBox* m_fullScreen = nullptr;  // the subject's full-screen test, this computer's choice
    QCheckBox* m_doubleEntry = nullptr;  // each paper answer sheet keyed twice
    QPushButton* m_command68 = nullptr;
    QPushButton* m_clinic = nullptr;
    QPushButton* m_items = nullptr;
    QPushButton* m_logo = nullptr;
    QPushButton* m_exit = nullptr;

    QByteArray m_shownLogo;
    bool m_logoShown = false;
    // The last picture chosen while this window is loaded; a cancelled dialog goes on with it.
    QByteArray m_preview;
};
