#pragma once

#include <QDialog>

#include <functional>

class AccountBook;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class Session;
struct Shell;

// The accounts section of the settings. While accounts are off it offers to turn them on, which
// needs the first administrator; once on, the administrator adds accounts, sets their role and
// password, turns them off and on, sets the idle minutes and opens the audit trail.
class AccountsDialog final : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> turnedOn;  // the new administrator is signed in
        std::function<void()> turnedOff;
        std::function<void(int minutes)> idleMinutesChanged;
    };

    AccountsDialog(Shell& shell, AccountBook& book, Session& session, Hooks hooks, QWidget* parent = nullptr);
    AccountsDialog(const AccountsDialog&) = delete;
    AccountsDialog& operator=(const AccountsDialog&) = delete;

    void turnOn();
    void turnOff();
    void addAccount();
    void setPassword();
    void setRole();
    void toggleActive();
    void saveIdleMinutes();
    void openAuditTrail();

private:
    QWidget* buildOffPage();
    QWidget* buildOnPage();
    void showPage();
    void fillTable();
    QString selectedUser() const;
    // The two password boxes agree and the password will do; otherwise says why and returns false.
    bool checkedPassword(QLineEdit* first, QLineEdit* second, QString* password);
    bool allowed();
    void say(const QString& text, bool problem = false);

    Shell& m_shell;
    AccountBook& m_book;
    Session& m_session;
    Hooks m_hooks;
    QStackedWidget* m_pages = nullptr;
    QLineEdit* m_adminName = nullptr;
    QLineEdit* m_adminPassword = nullptr;
    QLineEdit* m_adminPassword2 = nullptr;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_userName = nullptr;
    QComboBox* m_role = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_password2 = nullptr;
    QSpinBox* m_idle = nullptr;
};
