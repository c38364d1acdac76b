#pragma once

#include "shell/Shell.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
struct CopyFailure;

// The backup window, the last stop on the way out of the program: copies the subject database
// to a backup file or a backup file back over the database. Every way out of it ends the program.
class BackupWindow final : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // clock gives the date and time the window shows (the system clock when empty).
    explicit BackupWindow(Shell& shell, Clock clock = {}, QWidget* parent = nullptr);
    ~BackupWindow() override;
    BackupWindow(const BackupWindow&) = delete;
    BackupWindow& operator=(const BackupWindow&) = delete;

    // "Zorv-در تاريخ" + date + " ساعت)" + time + ")" + ".mdbB".
    static QString DefaultBackupName(const QString& dateText, const QString& timeText);
    // The clock's time as hours without a leading zero, a full stop and two-digit minutes: 14.30.
    static QString TimeText(const QTime& time);

    bool isCopying() const { return m_copying; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void load();
    void showTime();
    void chooseBackupFile();
    void chooseRestoreFile();
    void backUp();
    void restore();
    void backUpEncrypted();
    // Asks what the backup button asks before it writes: a path, not one of the program's own
    // files, and whether to replace a file already there. True when the backup may go ahead.
    // sealed: a plain backup, whose seal beside it must not take a program file's name either.
    bool backupTargetChosen(const QString& path, bool sealed);
    // True when the signed-in role may; otherwise says so and returns false.
    bool allowed(Action action);
    void restoreControls();
    // Checks a finished copy; returns what is wrong with it, or an empty text.
    using Verify = std::function<QString(const QString& copyPath)>;
    // Runs the chunked copy with the progress bar shown; the copy replaces the destination only
    // when verify finds nothing wrong with it, right after beforeReplace (when given) ran.
    bool copy(const QString& source, const QString& destination, const Verify& verify, CopyFailure* failure,
              const std::function<QString()>& beforeReplace = {});
    void reportCopyFailure(const QString& description);
    QString fileFilter() const;

    Shell& m_shell;
    Clock m_clock;
    bool m_copying = false;
    bool m_cancelCopy = false;
    bool m_endAfterCopy = false;

    QLineEdit* m_text1 = nullptr;
    QPushButton* m_b1 = nullptr;
    QPushButton* m_backup = nullptr;   // VisualButtonEx2
    QLineEdit* m_text2 = nullptr;
    QPushButton* m_b2 = nullptr;
    QPushButton* m_restore = nullptr;  // VisualButtonEx3
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_encrypted = nullptr;
    QFrame* m_frame1 = nullptr;
    QPlainTextEdit* m_text4 = nullptr;
    QPushButton* m_command2 = nullptr;
    QTimer* m_timer1 = nullptr;
};
