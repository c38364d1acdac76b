#pragma once

#include "store/ServerPassword.h"
#include "store/ServerSettings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
struct Shell;

// Where the subject database lives: this computer's file, or a clinic server that several seats
// share, reached only over TLS with a certificate of the clinic's CA. The choice (and the CA's
// certificate) is kept in the data folder and takes effect at the next start; only a server that
// answers and holds the subject tables is saved. The password goes to this OS account's own store
// (keyring or a file only the account may read), never to the settings or a log.
class DatabaseSettings final : public QDialog {
    Q_OBJECT
public:
    DatabaseSettings(Shell& shell, QWidget* parent);

    // Reaches the server with what is typed; the result is shown in the result line.
    bool testConnection();
    // Copies this computer's file into the (empty) server database, with the progress bar.
    bool migrate();
    bool save();

private:
    store::ServerSettings typed() const;
    QString trialAddress() const;
    store::ServerPasswordStore passwords() const;
    void showResult(const QString& text, bool good);
    void placeChosen();
    void chooseCertificate();

    Shell& m_shell;
    QRadioButton* m_local = nullptr;
    QRadioButton* m_server = nullptr;
    QLineEdit* m_host = nullptr;
    QSpinBox* m_port = nullptr;
    QLineEdit* m_database = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_certificate = nullptr;
    QPushButton* m_chooseCertificate = nullptr;
    QCheckBox* m_caOnly = nullptr;
    QLabel* m_caOnlyNote = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_migrate = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_result = nullptr;
};
