#pragma once

#include <QDialog>

class AccountBook;
class Installation;
class Prompts;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class Session;

// The login before the main window, and the lock that covers the open windows after the
// program has stood idle. Locked, it takes only the signed-in person's password and fills the
// screen, so nothing of the windows beneath shows.
class LoginDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Login, Lock };

    LoginDialog(const Installation& installation, AccountBook& book, Session& session, Prompts& prompts,
                Mode mode = Mode::Login, QWidget* parent = nullptr);
    ~LoginDialog() override;
    LoginDialog(const LoginDialog&) = delete;
    LoginDialog& operator=(const LoginDialog&) = delete;

    // Tries the name and password in the boxes, as the login button does.
    void tryLogin();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showLockOut(int seconds);
    void tick();
    void reportAuditTrail();

    AccountBook& m_book;
    Session& m_session;
    Prompts& m_prompts;
    Mode m_mode;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_quit = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_lockTimer = nullptr;
};
