#pragma once

#include <QDialog>

#include "shell/Shell.h"

class QLabel;
class QPushButton;

// The update window of the main program: asks the maker's server for the newest version number
// and, when it is above the program's own, starts Zorvupdate and ends the program.
class UpdateWindow final : public QDialog {
    Q_OBJECT

public:
    static const QString textLatestOrOffline;
    static const QString textUpdaterMissing;
    static const QString textNotSetUp;

    // versionMajor and versionMinor are the running program's version; the base address is the
    // maker's server.
    UpdateWindow(Shell& shell, int versionMajor, int versionMinor, QString baseUrl, QWidget* parent = nullptr);

    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The maker's public key that Zorvupdate checks installers with; by default the build's own.
    void setUpdateKey(const QString& publicKeyHex) { m_updateKey = publicKeyHex; }

private:
    void load();
    void checkForUpdate();
    void restoreIdle();

    Shell& m_shell;
    int m_versionMajor = 0;
    int m_versionMinor = 0;
    QString m_baseUrl;
    QString m_updateKey;
    int m_timeoutMs;
    QString m_versionTitle;
    QLabel* m_label1 = nullptr;
    QLabel* m_skinLabel1 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
};
