#pragma once

#include <QDialog>

class AutoBackup;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
struct Shell;

// The settings of the automatic backups, a backup made at once, and the list of the automatic
// backups with a restore of the chosen one. The restore goes through the backup window's own
// checks and question, and ends the program as that restore does.
class AutoBackupDialog final : public QDialog {
    Q_OBJECT
public:
    AutoBackupDialog(Shell& shell, AutoBackup& backup, QWidget* parent = nullptr);

    // Reads the folder again and fills the list.
    void fillList();

private:
    void save();
    void setPassphrase();
    void backupNow();
    void restoreChosen();
    void showEncryption();

    Shell& m_shell;
    AutoBackup& m_backup;
    QCheckBox* m_enabled = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    QSpinBox* m_daily = nullptr;
    QSpinBox* m_weekly = nullptr;
    QCheckBox* m_encrypted = nullptr;
    QPushButton* m_passphrase = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_now = nullptr;
    QProgressBar* m_progress = nullptr;
    QTableWidget* m_list = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_close = nullptr;
    QByteArray m_publicKey;
    QByteArray m_keyParameters;
};
