/*
 * Makes dated backups of the subject database in the background and thins out the older ones. A
 * timer on the object's own thread decides when one is due. run() hands the work to MakeAutoBackup
 * on a worker thread, and the outcome returns as a queued call to done(), which sets the next try
 * and reports the result. The worker shares one flag with the object, m_stop, so the remaining
 * state needs no lock. A backup's time is kept in its file name, and both the schedule after a
 * restart and the thinning are worked out from the names in the folder.
 */
#include "backup/AutoBackup.h"

#include "backup/BackupSeal.h"
#include "backup/CopyFileChunked.h"
#include "backup/DatabaseCheck.h"
#include "backup/KeyBackup.h"
#include "store/Database.h"
#include "store/Preferences.h"
#include "store/FileSafety.h"
#include "store/ServerMigration.h"
#include "subjects/PersianCalendar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <thread>

namespace {

// The Preference rows of this feature. ReadAutoBackupSettings selects them by the prefix
// AutoBackup, so a name without it would be written but not read back.
const QString kOn = QStringLiteral("AutoBackupOn");
const QString kFolder = QStringLiteral("AutoBackupFolder");
const QString kDaily = QStringLiteral("AutoBackupDaily");
const QString kWeekly = QStringLiteral("AutoBackupWeekly");
const QString kEncrypted = QStringLiteral("AutoBackupEncrypted");
const QString kPublicKey = QStringLiteral("AutoBackupPublicKey");
const QString kSalt = QStringLiteral("AutoBackupKeyParameters");

// Held on the clinic's server for as long as one seat makes its backup.
constexpr qint64 kServerBackupLock = 7342021;

// A failed backup is tried again after an hour; the scheduled look comes every minute.
constexpr qint64 kRetrySeconds = 3600;
// Used by done() when another seat holds the server's lock; shorter than the wait after a failure,
// because nothing went wrong.
constexpr qint64 kBusyRetrySeconds = 10 * 60;
constexpr int kLookMilliseconds = 60 * 1000;
constexpr qint64 kDaySeconds = 24 * 3600;

// Compiled on the first call and reused after that. The anchors make the whole name match, and the
// five groups are year, month, day, hour and minute, in the order AutoBackupTime reads them.
const QRegularExpression& namePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^Zorv-auto-(\\d{4})-(\\d{2})-(\\d{2})-(\\d{2})(\\d{2})\\.mdbB$"));
    return pattern;
}

// The Saturday that begins the date's week.
QDate weekOf(const QDate& date) { return date.addDays(-((date.dayOfWeek() - 6 + 7) % 7)); }

// Called after a write has failed: names a full disk as the cause when less than 1 MiB is free,
// with the first message in brackets. If the volume cannot be queried, the message goes back
// unchanged.
QString tooSmallDisk(const QString& folder, const QString& detail) {
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < 1024 * 1024)
        return QStringLiteral("جای خالی دیسک «%1» تمام شده است (%2)").arg(QDir::toNativeSeparators(folder), detail);
    return detail;
}

}  // namespace

// A settings database that does not open, or has no Preference table, gives the defaults of
// AutoBackupSettings and no error.
AutoBackupSettings ReadAutoBackupSettings(const QString& settingsDatabase) {
    AutoBackupSettings settings;
    store::Database db;
    if (!db.open(settingsDatabase) || !db.hasTable(QStringLiteral("Preference"))) return settings;
    store::Statement query = db.prepare(QStringLiteral("SELECT Name, Value FROM Preference WHERE Name LIKE 'AutoBackup%'"));
    QMap<QString, QString> values;
    while (query.next()) values.insert(query.value(0).toString(), query.value(1).toString());
    // Without a row the default stands; with one, every value but "0" means on.
    if (values.contains(kOn)) settings.enabled = values.value(kOn) != QLatin1String("0");
    settings.folder = values.value(kFolder);
    bool number = false;
    // toInt clears the flag for a missing or unreadable value, so the default count stays, as it
    // does for a negative one. Zero is accepted and keeps nothing under that rule.
    const int daily = values.value(kDaily).toInt(&number);
    if (number && daily >= 0) settings.daily = daily;
    const int weekly = values.value(kWeekly).toInt(&number);
    if (number && weekly >= 0) settings.weekly = weekly;
    settings.publicKey = QByteArray::fromBase64(values.value(kPublicKey).toLatin1());
    settings.keyParameters = QByteArray::fromBase64(values.value(kSalt).toLatin1());
    // Must come before the encrypted default is worked out, because that default asks whether a
    // public key is left.
    if (!BackupKey{settings.publicKey, settings.keyParameters}.valid()) settings.publicKey.clear();
    // Encrypted by default once a key is set.
    settings.encrypted = values.contains(kEncrypted) ? values.value(kEncrypted) == QLatin1String("1")
                                                     : !settings.publicKey.isEmpty();
    return settings;
}

// Writes the whole set in one transaction, so a reader on another connection finds the old
// settings or the new ones, not a mixture. Returns false with the database's message in error,
// which may be null.
bool WriteAutoBackupSettings(const QString& settingsDatabase, const AutoBackupSettings& settings, QString* error) {
    store::Database db;
    const auto failed = [&] {
        // The message is taken before the rollback, since that is another statement on the same
        // connection and could replace it.
        if (error) *error = db.lastError();
        if (db.isOpen()) db.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    // IMMEDIATE asks for the write lock at once, so a competing writer shows up here and not
    // halfway through the rows.
    if (!db.open(settingsDatabase) || !db.exec(QStringLiteral("BEGIN IMMEDIATE"))) return failed();
    if (!store::WritePreferences(db, {
                                         {kOn, settings.enabled ? QStringLiteral("1") : QStringLiteral("0")},
                                         {kFolder, settings.folder},
                                         {kDaily, QString::number(settings.daily)},
                                         {kWeekly, QString::number(settings.weekly)},
                                         {kEncrypted, settings.encrypted ? QStringLiteral("1") : QStringLiteral("0")},
                                         {kPublicKey, QString::fromLatin1(settings.publicKey.toBase64())},
                                         {kSalt, QString::fromLatin1(settings.keyParameters.toBase64())},
                                     }))
        return failed();
    if (!db.exec(QStringLiteral("COMMIT"))) return failed();
    return true;
}

// The date is in the Persian calendar, and each number is padded with zeros so that sorting the
// text sorts by time: 9:05 becomes 0905. Seconds are dropped, so two backups begun in the same
// minute get the same name.
QString AutoBackupName(const QDateTime& when) {
    const PersianDate day = PersianDateFromDays(int(PersianCalendarEpoch().daysTo(when.date())));
    return QStringLiteral("Zorv-auto-%1-%2-%3-%4%5.mdbB")
        .arg(day.year, 4, 10, QLatin1Char('0'))
        .arg(day.month, 2, 10, QLatin1Char('0'))
        .arg(day.day, 2, 10, QLatin1Char('0'))
        .arg(when.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(when.time().minute(), 2, 10, QLatin1Char('0'));
}

// Reads back what AutoBackupName wrote, to the minute. The pattern checks only digits, so a name
// ending in 2560 matches and is then refused because hour 25 gives an invalid time. Callers take
// nullopt to mean that the file is not one of these backups.
std::optional<QDateTime> AutoBackupTime(const QString& fileName) {
    const QRegularExpressionMatch match = namePattern().match(fileName);
    if (!match.hasMatch()) return std::nullopt;
    const QDate date = GregorianFromPersian(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt());
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time);
}

// The wildcard is only a first sieve; AutoBackupTime decides. Callers rely on this and dereference
// the parsed time of a returned name without a test. The newest comes first, which start() needs.
QStringList AutoBackupsIn(const QString& folder) {
    QStringList names;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("Zorv-auto-*.mdbB")}, QDir::Files))
        if (AutoBackupTime(name)) names << name;
    // The names sort by time.
    std::sort(names.begin(), names.end(), std::greater<QString>());
    return names;
}

// Returns the names to delete. With 2 daily and 1 weekly, and backups on Monday, Sunday and
// Saturday of this week and Thursday and Tuesday of the last, Monday and Sunday are kept as days
// and Thursday as the week; Saturday and Tuesday are returned. A name that does not parse is left
// out, so a foreign file is not offered for deletion.
QStringList BackupsBeyondKept(const QStringList& names, int daily, int weekly) {
    std::vector<std::pair<QDateTime, QString>> backups;
    for (const QString& name : names)
        if (const std::optional<QDateTime> when = AutoBackupTime(name)) backups.emplace_back(*when, name);
    // Both passes below depend on newest first: the first backup met for a day or a week is its
    // latest, and that is the one kept.
    std::sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QSet<QString> kept;
    QSet<QDate> days;
    QDate oldestDay;
    for (const auto& [when, name] : backups) {
        if (days.size() >= daily) break;
        if (days.contains(when.date())) continue;
        days.insert(when.date());
        kept.insert(name);
        oldestDay = when.date();
    }
    // The weeks before the week of the oldest day kept.
    QSet<QDate> weeks;
    for (const auto& [when, name] : backups) {
        if (weeks.size() >= weekly) break;
        // Qt counts Monday as 1, so Wednesday is 3 and goes back (3 - 6 + 7) % 7 = 4 days to
        // Saturday, while Saturday itself goes back 0.
        const QDate week = weekOf(when.date());
        // Weeks already touched by the daily rule do not use up a weekly place. With a daily count
        // of 0 no oldest day exists, and every week may count.
        if (oldestDay.isValid() && week >= weekOf(oldestDay)) continue;
        if (weeks.contains(week)) continue;
        weeks.insert(week);
        kept.insert(name);
    }
    QStringList beyond;
    for (const auto& [when, name] : backups)
        if (!kept.contains(name)) beyond << name;
    return beyond;
}

// Runs from start to end on the calling thread, which for AutoBackup is the worker. Every early
// return leaves ok false with a reason, except where a shared backup of the day is found. The file
// is named after now, the time the run began.
AutoBackupOutcome MakeAutoBackup(const Installation& installation, const AutoBackupSettings& settings,
                                 const QDateTime& now, const std::function<void(int)>& progress,
                                 const std::atomic<bool>* cancelled, bool scheduled) {
    AutoBackupOutcome outcome;
    // Progress and the stop flag are both optional: a null callback reports nothing, and a null
    // flag means the run cannot be stopped.
    const auto report = [&](int thousandths) {
        if (progress) progress(thousandths);
    };
    const auto stopped = [cancelled] { return cancelled && cancelled->load(); };
    const QString folder = settings.folderOf(installation);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        outcome.reason = QStringLiteral("پوشه «%1» ساخته نشد یا در دسترس نیست").arg(QDir::toNativeSeparators(folder));
        return outcome;
    }
    const QString path = QDir(folder).filePath(AutoBackupName(now));
    outcome.path = path;
    const QString database = installation.subjectDatabase();
    const bool onServer = store::Database::isServerAddress(database);

    // One seat at a time backs up the clinic's server: the lock is held on a connection of this
    // backup's own until it is done.
    store::Database serverLock;
    QString source = database;
    QTemporaryFile snapshot(installation.dataPath(QStringLiteral("auto-snapshot-XXXXXX.tmp")));
    store::Database reading;
    if (onServer) {
        if (!serverLock.open(database)) {
            outcome.reason = QStringLiteral("سرور درمانگاه در دسترس نیست: ") + serverLock.lastError();
            return outcome;
        }
        // The try form answers at once instead of waiting. PostgreSQL keeps the lock until the
        // session ends, so serverLock has to outlive the copying and the thinning, and no return
        // below needs to unlock.
        store::Statement lock = serverLock.prepare(QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kServerBackupLock));
        if (!lock.next()) {
            outcome.reason = QStringLiteral("سرور درمانگاه در دسترس نیست: ") + serverLock.lastError();
            return outcome;
        }
        // busy sets this apart from a failure, so that done() tries again sooner and shows no
        // notice.
        if (!lock.value(0).toBool()) {
            outcome.busy = true;
            outcome.reason = QStringLiteral("رایانه دیگری همین حالا از سرور درمانگاه نسخه پشتیبان می‌گیرد");
            return outcome;
        }
        // Seats that share a folder share the day's backup: the first to take the lock makes it.
        if (scheduled) {
            // Looked up only with the lock held; otherwise two seats could both find the day
            // empty. A backup asked for by hand skips this and makes its own.
            for (const QString& name : AutoBackupsIn(folder))
                if (AutoBackupTime(name)->date() == now.date()) {
                    // Counts as success with the other seat's file, so done() reckons the next 24
                    // hours from the time in that name.
                    outcome.ok = true;
                    outcome.path = QDir(folder).filePath(name);
                    return outcome;
                }
        }
        if (!snapshot.open()) {
            outcome.reason = snapshot.errorString();
            return outcome;
        }
        // Opening the temporary file was only a way to get a unique name; the empty file goes so
        // that the snapshot starts with nothing at that path.
        snapshot.close();
        QFile::remove(snapshot.fileName());
        const store::MigrationResult taken =
            store::SnapshotServer(database, snapshot.fileName(), [&](qint64 done, qint64 total) {
                report(total > 0 ? int(done * 800 / total) : 0);
                return !stopped();
            });
        if (!taken.ok) {
            QFile::remove(snapshot.fileName());
            outcome.reason = taken.message;
            return outcome;
        }
        source = snapshot.fileName();
    } else {
        // The read transaction spans the check and the copy of the local database, and ends at
        // reading.close() below.
        HoldReadTransaction(reading, database);
    }
    // Progress runs to 1000. On a server the snapshot takes the first 800 and the copy the next
    // 150, so a half-done copy shows 875; locally the copy has 950 and its half shows 475. The
    // last 50 are left for sealing and thinning.
    const int from = onServer ? 800 : 0;
    const int span = 1000 - from - 50;

    bool made = false;
    if (settings.encrypted && !settings.publicKey.isEmpty()) {
        // The copy is checked where it lies, then encrypted to the key.
        const DatabaseCheck check = CheckSubjectDatabase(source);
        if (!check.sound()) {
            outcome.reason = QStringLiteral("پایگاه داده آزمودنی‌ها آسیب دیده است یا کامل نیست: ") + check.detail;
        } else {
            const KeyBackupResult result = EncryptToKey(source, path, BackupKey{settings.publicKey, settings.keyParameters}, [&](qint64 done, qint64 total) {
                report(from + (total > 0 ? int(done * span / total) : 0));
                return !stopped();
            });
            made = result.ok();
            if (made) {
                // A plain backup begun in the same minute has this same path, and its seal would
                // describe the bytes that were just replaced.
                RemoveSeal(path);
            } else {
                outcome.reason = tooSmallDisk(folder, result.detail);
            }
        }
    } else {
        CopyOptions options;
        options.beforeChunk = [&](qint64 done, qint64 total) {
            report(from + (total > 0 ? int(done * span / total) : 0));
        };
        options.cancelled = stopped;
        // Filled by verify and read after a successful copy. The callbacks answer with an empty
        // string when all is well and with a message otherwise, so a copy that cannot be sealed
        // must fail in verify, before *seal is used.
        std::optional<Seal> seal;
        QString sealError;
        options.verify = [&seal, &sealError](const QString& copy) {
            const DatabaseCheck check = CheckSubjectDatabase(copy);
            if (!check.sound())
                return QStringLiteral("رونوشت پایگاه داده آسیب دیده است یا کامل نیست: ") + check.detail;
            seal = SealOfFile(copy, {}, &sealError);
            if (!seal) return QStringLiteral("مهر نسخه پشتیبان ساخته نشد: ") + sealError;
            return QString();
        };
        // The old seal goes before the file is replaced, so a new backup does not lie beside the
        // seal of an earlier one.
        options.beforeReplace = [&path] {
            return RemoveSeal(path) ? QString() : QStringLiteral("مهر پیشین «%1» پاک نشد").arg(SealPath(path));
        };
        CopyFailure failure;
        made = CopyFileChunked(source, path, options, &failure);
        if (!made) {
            outcome.reason = failure.kind == CopyFailure::Kind::Cancelled ? QStringLiteral("پشتیبان‌گیری متوقف شد")
                                                                          : tooSmallDisk(folder, failure.description);
        } else if (!WriteSeal(path, *seal, &sealError)) {
            // A backup without its seal is not left to look like a finished one.
            QFile::remove(path);
            store::SyncFolder(folder);
            made = false;
            outcome.reason = tooSmallDisk(folder, QStringLiteral("مهر نسخه پشتیبان نوشته نشد: ") + sealError);
        }
    }
    reading.close();
    if (onServer) QFile::remove(snapshot.fileName());
    // A failed or stopped run ends here, before the thinning, so it costs no older backup.
    if (!made) return outcome;

    // The older ones go only now that the new one is in place and checked.
    for (const QString& name : BackupsBeyondKept(AutoBackupsIn(folder), settings.daily, settings.weekly)) {
        const QString old = QDir(folder).filePath(name);
        // The new backup can itself be on the list, for instance when both counts are 0 or the
        // clock was set back behind the kept ones.
        if (old == path) continue;
        // Seal first: an interruption in between leaves a backup without a seal, not a seal
        // without a backup. A file that cannot be deleted is left out of removed and comes up
        // again after the next backup.
        RemoveSeal(old);
        if (QFile::remove(old)) outcome.removed << name;
    }
    store::SyncFolder(folder);
    report(1000);
    outcome.ok = true;
    return outcome;
}

// Holds the thread of the current or last run. One object is made on the first run and reused
// until the destructor.
class AutoBackup::Worker {
public:
    std::thread thread;
};

// The clock can be replaced by the caller; an empty one means the system's time. The timer is only
// prepared here and does not tick before start().
AutoBackup::AutoBackup(const Installation& installation, Clock clock, QObject* parent)
    : QObject(parent),
      m_installation(installation),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    m_timer = new QTimer(this);
    m_timer->setInterval(kLookMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &AutoBackup::check);
}

// The flag is set before the join so that a copy under way ends early. The join must finish before
// the members go, because the worker still uses m_stop and posts to this object; Qt drops calls
// that are still queued for it.
AutoBackup::~AutoBackup() {
    m_stop = true;
    if (m_worker) {
        if (m_worker->thread.joinable()) m_worker->thread.join();
        delete m_worker;
    }
}

void AutoBackup::start() {
    m_started = true;
    const AutoBackupSettings settings = ReadAutoBackupSettings(m_installation.settingsDatabase());
    const QStringList made = AutoBackupsIn(settings.folderOf(m_installation));
    // The newest name in the folder stands in for a stored time, so the schedule carries over from
    // the last time the program ran.
    if (!made.isEmpty()) m_last = *AutoBackupTime(made.first());
    // Runs even while backups are turned off, so that turning them on takes effect without a
    // restart.
    m_timer->start();
    // The first start of a day makes that day's backup.
    const QDateTime now = m_clock();
    // Compares dates, not hours: with a backup from 16:00 yesterday, a start at 8:00 today makes
    // one at once, though check() would wait until 16:00.
    if (settings.enabled && (!m_last.isValid() || m_last.date() < now.date())) run(true, settings);
}

void AutoBackup::check() {
    if (m_running) return;
    const QDateTime now = m_clock();
    // After a failure the next try is an hour later; otherwise 24 hours after the last backup.
    const bool due = m_retryAt.isValid() ? now >= m_retryAt : !m_last.isValid() || m_last.secsTo(now) >= kDaySeconds;
    if (due) {
        // Read afresh at each due look, so a changed folder, count or key applies to the next
        // backup.
        const AutoBackupSettings settings = ReadAutoBackupSettings(m_installation.settingsDatabase());
        if (!settings.enabled) return;
        run(true, settings);
    }
}

// Works even when the schedule is turned off. True means only that a run has begun; its result
// comes with finished(). False means one is already under way.
bool AutoBackup::backupNow() {
    if (m_running) return false;
    run(false, ReadAutoBackupSettings(m_installation.settingsDatabase()));
    return true;
}

void AutoBackup::run(bool scheduled, const AutoBackupSettings& settings) {
    if (m_worker) {
        // A std::thread that is still joinable must not be assigned to, or the program terminates.
        if (m_worker->thread.joinable()) m_worker->thread.join();
    } else {
        m_worker = new Worker;
    }
    m_running = true;
    const QDateTime now = m_clock();
    // Settings, time and installation are captured by value, so the worker does not read members
    // that the object's thread may change.
    m_worker->thread = std::thread([this, settings, now, scheduled, installation = m_installation] {
        const AutoBackupOutcome outcome = MakeAutoBackup(
            installation, settings, now,
            [this](int thousandths) {
                // Queued, so the signal is emitted on the object's thread and receivers there may
                // touch widgets.
                QMetaObject::invokeMethod(this, [this, thousandths] { emit progress(thousandths); }, Qt::QueuedConnection);
            },
            &m_stop, scheduled);
        QMetaObject::invokeMethod(this, [this, outcome] { done(outcome); }, Qt::QueuedConnection);
    });
}

void AutoBackup::done(const AutoBackupOutcome& outcome) {
    // Posting this call is the worker's last act, so the join hardly waits.
    if (m_worker && m_worker->thread.joinable()) m_worker->thread.join();
    m_running = false;
    const QDateTime now = m_clock();
    if (outcome.ok) {
        // The time comes from the file name and not from now, because a long copy ends well after
        // it began and the file may be another seat's.
        m_last = AutoBackupTime(QFileInfo(outcome.path).fileName()).value_or(now);
        m_retryAt = {};
        m_told = false;
        emit finished(true, outcome.path);
        return;
    }
    if (outcome.busy) {
        // Another seat is making the server's backup: look again in a few minutes, saying nothing.
        m_retryAt = now.addSecs(kBusyRetrySeconds);
        emit finished(false, outcome.reason);
        return;
    }
    m_retryAt = now.addSecs(kRetrySeconds);
    emit finished(false, outcome.reason);
    // One notice for a row of failures: m_told stays set through the hourly tries until a backup
    // succeeds.
    if (!m_told) {
        m_told = true;
        emit failureNotice(QStringLiteral("نسخه پشتیبان خودکار تهیه نشد: %1. کار با برنامه ادامه دارد؛ "
                                          "یک ساعت دیگر دوباره تلاش می‌شود.")
                               .arg(outcome.reason));
    }
}

// The notice is found by its object name and used again, so a window has at most one; the close
// button only hides it.
void ShowAutoBackupNotice(QWidget* window, const QString& text) {
    if (!window) return;
    auto* notice = window->findChild<QFrame*>(QStringLiteral("AutoBackupNotice"));
    if (!notice) {
        notice = new QFrame(window);
        notice->setObjectName(QStringLiteral("AutoBackupNotice"));
        notice->setFrameShape(QFrame::StyledPanel);
        notice->setAutoFillBackground(true);
        notice->setLayoutDirection(Qt::RightToLeft);
        auto* layout = new QHBoxLayout(notice);
        layout->setContentsMargins(6, 2, 6, 2);
        auto* label = new QLabel(notice);
        label->setObjectName(QStringLiteral("LblAutoBackupNotice"));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* close = new QToolButton(notice);
        close->setObjectName(QStringLiteral("CmdCloseAutoBackupNotice"));
        close->setText(QStringLiteral("×"));
        close->setAccessibleName(QStringLiteral("بستن پیام پشتیبان‌گیری"));
        QObject::connect(close, &QToolButton::clicked, notice, &QWidget::hide);
        layout->addWidget(label, 1);
        layout->addWidget(close);
    }
    notice->findChild<QLabel*>(QStringLiteral("LblAutoBackupNotice"))->setText(text);
    notice->setAccessibleName(text);
    // Measured after the text is set, since the height depends on it. The frame is in no layout of
    // the window, so it is laid along the bottom edge by hand and raised above its siblings.
    const int height = notice->sizeHint().height();
    notice->setGeometry(0, window->height() - height, window->width(), height);
    notice->show();
    notice->raise();
}
