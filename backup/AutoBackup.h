#pragma once

#include "shell/Installation.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

class QTimer;

// Automatic backups: at the first start of each day, and then every 24 hours while the program
// runs, a worker thread makes the same checked, sealed copy of the subject database the backup
// window makes (written aside, flushed, checked, sealed, then renamed into place) into the backup
// folder, named Zorv-auto-1405-09-27-0830.mdbB so that the names sort by time. Older automatic
// backups beyond the kept numbers are removed only once the new one is in place and verified.

struct AutoBackupSettings {
    bool enabled = true;
    // Empty: the data folder's Back.
    QString folder;
    // The newest backup of each of this many latest days, and the newest of each of this many
    // weeks (Saturday to Friday) before those days.
    int daily = 14;
    int weekly = 8;
    // Encrypted to publicKey (crypto_box); only the passphrase it was derived from opens them.
    bool encrypted = false;
    QByteArray publicKey;
    // The Argon2id cost and salt the key pair was derived with (not secret).
    QByteArray keyParameters;

    QString folderOf(const Installation& installation) const {
        return folder.isEmpty() ? installation.backupFolder() : folder;
    }
};

// Read from and written to the settings database's Preference table. Reading a file without the
// table, or with none of the values, gives the defaults; encryption is on by default once a key
// has been set (the key is offered only while accounts are on).
AutoBackupSettings ReadAutoBackupSettings(const QString& settingsDatabase);
bool WriteAutoBackupSettings(const QString& settingsDatabase, const AutoBackupSettings& settings,
                             QString* error = nullptr);

// Zorv-auto-YYYY-MM-DD-HHMM.mdbB with the Persian date of the moment.
QString AutoBackupName(const QDateTime& when);
// The moment an automatic backup's file name names; nullopt for any other name.
std::optional<QDateTime> AutoBackupTime(const QString& fileName);
// The automatic backups in the folder, newest first (file names).
QStringList AutoBackupsIn(const QString& folder);
// Of the automatic backups named, those the retention rule lets go.
QStringList BackupsBeyondKept(const QStringList& names, int daily, int weekly);

struct AutoBackupOutcome {
    bool ok = false;
    QString path;    // the new backup
    QString reason;  // in Persian, when it failed
    // Another seat holds the clinic server's backup lock: nothing was made, nothing is wrong.
    bool busy = false;
    QStringList removed;
};

// Makes one automatic backup now, on the calling thread: the folder is made when missing, the
// database (or one snapshot of the clinic's server) copied, checked, sealed or encrypted, and
// then the older ones beyond the kept numbers removed. progress gets thousandths.
// scheduled: on a clinic server, a backup of the day that another seat already put in the same
// folder is not made again (ok, with that backup's path).
AutoBackupOutcome MakeAutoBackup(const Installation& installation, const AutoBackupSettings& settings,
                                 const QDateTime& now, const std::function<void(int)>& progress = {},
                                 const std::atomic<bool>* cancelled = nullptr, bool scheduled = false);

// Runs the backups on their schedule, each on a worker thread.
class AutoBackup final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // installation: the running program's (it must outlive this); the settings are read from its
    // settings database before each backup. clock: the system clock when empty.
    AutoBackup(const Installation& installation, Clock clock = {}, QObject* parent = nullptr);
    ~AutoBackup() override;

    // The first look (a backup when none was made today), then a look every minute.
    void start();
    // Starts a backup when one is due.
    void check();
    // Starts a backup at once; false while one is running.
    bool backupNow();
    bool isRunning() const { return m_running; }
    // When the newest automatic backup was made (invalid while none was).
    QDateTime lastBackup() const { return m_last; }

signals:
    void progress(int thousandths);
    // Each backup's end: ok, the new file or what went wrong.
    void finished(bool ok, const QString& pathOrReason);
    // A failure to tell the examiner: once, until a backup succeeds again.
    void failureNotice(const QString& text);

private:
    // Makes a backup on the worker thread with the settings just read.
    void run(bool scheduled, const AutoBackupSettings& settings);
    void done(const AutoBackupOutcome& outcome);

    const Installation& m_installation;
    Clock m_clock;
    QTimer* m_timer = nullptr;
    bool m_running = false;
    bool m_started = false;
    bool m_told = false;
    QDateTime m_last;
    QDateTime m_retryAt;
    std::atomic<bool> m_stop{false};
    class Worker;
    Worker* m_worker = nullptr;
};

// The line the main window shows after a failed automatic backup: a small frame at the foot of
// window with the reason and a close button, not modal. Shown again it replaces its text.
void ShowAutoBackupNotice(QWidget* window, const QString& text);
