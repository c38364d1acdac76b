#pragma once

#include "shell/MakerAddresses.h"
#include "shell/Shell.h"
#include "store/RecordSet.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class TestRunWindow;
namespace tablet {
class TabletService;
}
class QFrame;
class QLabel;
class QPushButton;

// The startup window and hub of the program: the main menu, the frames that live inside it
// (registration, settings), the help band and the web links.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Shell& shell, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // False when the settings database could not be opened at load; the window then shows nothing.
    bool isLoaded() const { return m_loaded; }

    // Closes every frame, re-enables registration and drops an unsaved registration.
    void ResetMainWindow();

    // "2": closing the main window opens the exit confirmation; "1": it closes without it.
    const QString& exitPromptFlag() const { return m_exitPrompt; }
    void setExitPromptFlag(const QString& flag) { m_exitPrompt = flag; }
    const QString& skinName() const { return m_skinName; }
    const QString& clinicText() const { return m_clinicText; }

    RecordSet& adodc1() { return m_adodc1; }
    // The subject file's record sets open the first time they are asked for.
    RecordSet& adodc2() { return openSubjectSets(), m_adodc2; }
    RecordSet& adodc3() { return openSubjectSets(), m_adodc3; }
    RecordSet& adodc4() { return openSubjectSets(), m_adodc4; }
    RecordSet& adodc5() { return openSubjectSets(), m_adodc5; }
    RecordSet& adodc6() { return openSubjectSets(), m_adodc6; }

    // Shows a modal window of the menu and returns once it has closed (exec() by default); a test
    // sets its own to drive the window.
    // The maker's links, the channel notice and the update button show only for the addresses
    // that are set; the window starts with the ones it was built with.
    void setMakerAddresses(const MakerAddresses& addresses);

    void setModalRunner(std::function<void(QDialog&)> runner) { m_runModal = std::move(runner); }

    // The program's tablet sessions (kept by main(), they outlive this window); without it the
    // menu offers no tablet test.
    void setTabletService(tablet::TabletService* service);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QWidget* registrationFrame();
    QWidget* settingsFrame();
    bool load();
    // Disables, with a tooltip, the menu entries the signed-in role may not use.
    void applyAccess();
    // True when the role may; otherwise says so, records the refusal and returns false.
    bool allowed(Action action, QPushButton* button);
    bool openSubjectSets();
    QPushButton* addMenuButton(const QString& name, const QString& caption);
    void layOutMenu();
    void showHelp(const QString& text);
    void hideHelp();

    // The subject sets are open and hold a subject (a table that could not be read is said); the
    // window is reset for the action that follows.
    bool subjectsReady();
    // Asks for a subject's code, as the test run does, and finds its row in answers; nothing when
    // no code was typed, no row has it, or the table could not be read (each said to the examiner).
    std::optional<QString> askSubjectCode(RecordSet& answers);
    void runTestEntry();
    // The test of a registered subject on a tablet: its window with the one-time code.
    void runTabletEntry();
    void showTabletEntry();
    TestRunWindow& testWindow();
    // A read of the subject tables failed: said so, naming the database, in place of "not found".
    void reportReadFailure(const RecordSet& set);
    void handOver(void (MainWindow::*openWindow)());
    void openScoringWindow();
    void openDirectoryWindow();
    void startCalculator();
    void openSettings();
    void openAnswerSheet();
    void openIntroduction();
    void openAbout();
    void openUpdate();
    void exitButton();
    void showExitConfirmation(int leftTwips, int topTwips);
    void openLink(const QString& url);

    Shell& m_shell;
    bool m_loaded = false;
    MakerAddresses m_addresses;
    std::vector<QPushButton*> m_menu;  // the menu column, top to bottom

    RecordSet m_adodc1;  // settings record (Theme of Theme.adz)
    RecordSet m_adodc2;  // IDE: the record being registered
    RecordSet m_adodc3;  // Answer: consulted by the menu guards
    RecordSet m_adodc4;  // Answer
    RecordSet m_adodc5;  // IDE: code proposal and uniqueness check
    RecordSet m_adodc6;  // QU: item editor
    bool m_subjectSetsOpen = false;

    QString m_exitPrompt = QStringLiteral("2");
    std::function<void(QDialog&)> m_runModal = [](QDialog& window) { window.exec(); };
    tablet::TabletService* m_tablet = nullptr;
    TestRunWindow* m_testRunWindow = nullptr;  // the test window, loaded at the first run
    QString m_skinName;
    QString m_clinicText;

    QLabel* m_picture1 = nullptr;
    qint64 m_bannerPalette = 0;  // the palette the banner was last painted in
    QLabel* m_skinLabel1 = nullptr;
    QLabel* m_skinLabel2 = nullptr;
    QLabel* m_skinLabel9 = nullptr;
    QLabel* m_skinLabel21_10 = nullptr;
    QWidget* m_welcome = nullptr;
    QFrame* m_frame7 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_cmdTablet = nullptr;  // beside the test run, while the tablet test is on
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command4 = nullptr;
    QPushButton* m_command11 = nullptr;
    QPushButton* m_command5 = nullptr;
    QPushButton* m_command9 = nullptr;
    QPushButton* m_cmdPasokh = nullptr;
    QPushButton* m_command12 = nullptr;
    QPushButton* m_command17 = nullptr;
    QPushButton* m_command6 = nullptr;
    QPushButton* m_cmdHelp = nullptr;
    QPushButton* m_command19 = nullptr;
    QPushButton* m_cmandkanal = nullptr;

    // The frames inside the main window, made when first opened.
    QWidget* m_frame10 = nullptr;  // registration
    QWidget* m_frame8 = nullptr;   // settings
    QWidget* m_frame9 = nullptr;   // clinic details
    QWidget* m_frame1 = nullptr;   // item editor
    QWidget* m_frame6 = nullptr;   // theme choice
};
