/*
 * Runs the automatic backup through days and weeks in a moment by giving AutoBackup a clock that
 * reads m_now, which the tests move by hand. init() makes a new TestShell without a Back folder
 * for each test; a test of the engine then sets the settings, attaches a QSignalSpy and calls
 * start() or check(). The backup may still be running when those calls return, so settle() has to
 * come before the files are looked at. What is judged is the set of files in the folder, their
 * seals, and the signals finished and failureNotice.
 */
#include "DamagedDatabases.h"
#include "TestMain.h"
#include "TestShell.h"
#include "backup/AutoBackup.h"
#include "backup/BackupSeal.h"
#include "backup/DatabaseCheck.h"
#include "backup/KeyBackup.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>

// The automatic backups under a clock the test moves: when they are made, which are kept, and
// what a failure leaves and says.
class tst_AutoBackup final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // The engine's present time. It is read through the lambda in engine(), so a new value counts
    // from the next look on, even for an engine that already exists.
    QDateTime m_now;

    QString db() const { return m_test->folder.subjectDatabase(); }
    QString back() const { return m_test->folder.path(QStringLiteral("Back")); }
    // Another engine on the same folder plays a restarted program: what it knows of earlier
    // backups can only come from disk. The lambda holds this, so an engine must not outlive the
    // test object.
    std::unique_ptr<AutoBackup> engine() {
        return std::make_unique<AutoBackup>(m_test->shell.installation, [this] { return m_now; });
    }
    // Waits for the backup the engine is making, when it makes one; true when it made one.
    static bool settle(AutoBackup& backup, QSignalSpy& spy, int before) {
        // before is the number of finished signals counted before the call under test. With
        // nothing running, a larger count means the backup ended already, and an equal one means
        // none was begun, so a check for "no backup" costs no waiting.
        if (!backup.isRunning()) return spy.size() > before;
        // The second half catches a signal that was already counted when wait() began listening
        // for a new one.
        return spy.wait(20000) || spy.size() > before;
    }
    // Newest first, as the tests expect: first() is the latest backup.
    QStringList backups() const { return AutoBackupsIn(back()); }
    // Reads, changes and writes the whole record, so settings a test does not name keep their
    // values. It may be used while an engine lives; failedBackupLeavesOlderOnes relies on the next
    // check() following the new folder.
    void setSettings(const std::function<void(AutoBackupSettings&)>& change) {
        AutoBackupSettings settings = ReadAutoBackupSettings(m_test->folder.settingsDatabase());
        change(settings);
        QVERIFY(WriteAutoBackupSettings(m_test->folder.settingsDatabase(), settings));
    }

private slots:
    // QtTest calls this before every test and every data row, so the clock starts again at Monday
    // 4 January 2027, 08:30, and no backup carries over.
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY2(m_test->folder.isValid(), qPrintable(m_test->folder.error()));
        m_now = QDateTime(QDate(2027, 1, 4), QTime(8, 30));
        // The data folder's Back is made by the backup itself when it is missing.
        QDir(back()).removeRecursively();
    }
    void cleanup() { m_test.reset(); }

    void nameSortsByTimeInThePersianCalendar() {
        // Year, month, day and time stand in that order with leading zeros, so sorting the names
        // as text sorts them by time. 18 December 2026 is the 27th of the ninth month of 1405,
        // hence 1405-09-27.
        QCOMPARE(AutoBackupName(QDateTime(QDate(2026, 12, 18), QTime(8, 30))), QStringLiteral("Zorv-auto-1405-09-27-0830.mdbB"));
        QCOMPARE(*AutoBackupTime(QStringLiteral("Zorv-auto-1405-09-27-0830.mdbB")), QDateTime(QDate(2026, 12, 18), QTime(8, 30)));
        // A name with something after the ending is no backup, so a half-made file is never
        // counted or kept as one. The next line refuses a month 13.
        QVERIFY(!AutoBackupTime(QStringLiteral("Zorv-auto-1405-09-27-0830.mdbB.AbCdEf")));
        QVERIFY(!AutoBackupTime(QStringLiteral("Zorv-auto-1405-13-27-0830.mdbB")));
        // Of a day's backups (one made at once besides the scheduled one) only the newest is kept.
        QCOMPARE(BackupsBeyondKept({"Zorv-auto-1405-09-27-0830.mdbB", "Zorv-auto-1405-09-27-1215.mdbB", "Zorv-auto-1405-09-26-0830.mdbB"}, 14, 8),
                 QStringList{"Zorv-auto-1405-09-27-0830.mdbB"});
    }

    // The first start of a day makes its backup; the day's later starts and looks make none, and
    // 24 hours later the running program makes the next.
    void oneBackupADayNotTwo() {
        auto backup = engine();
        // The spy must be attached before start(), or a quick backup could finish unseen.
        QSignalSpy made(backup.get(), &AutoBackup::finished);
        backup->start();
        QVERIFY(settle(*backup, made, 0));
        QCOMPARE(made.last().at(0).toBool(), true);
        QCOMPARE(backups(), QStringList{"Zorv-auto-1405-10-14-0830.mdbB"});
        QVERIFY(QFile::exists(SealPath(back() + "/Zorv-auto-1405-10-14-0830.mdbB")));
        QVERIFY(CheckSubjectDatabase(back() + "/Zorv-auto-1405-10-14-0830.mdbB").sound());

        // The last of these is one minute short of 24 hours, and the second is already another
        // date: a new date alone does not make a running program back up.
        for (const QDateTime& later : {QDateTime(QDate(2027, 1, 4), QTime(23, 59)), QDateTime(QDate(2027, 1, 5), QTime(0, 1)),
                                       QDateTime(QDate(2027, 1, 5), QTime(8, 29))}) {
            m_now = later;
            backup->check();
            QVERIFY(!settle(*backup, made, 1));
        }
        // Exactly 24 hours after the first backup counts as due. The second check() at the same
        // moment finds the work done.
        m_now = QDateTime(QDate(2027, 1, 5), QTime(8, 30));
        backup->check();
        QVERIFY(settle(*backup, made, 1));
        backup->check();
        QVERIFY(!settle(*backup, made, 2));
        QCOMPARE(backups().size(), 2);

        // A start later the same day makes none; the first start of the next day makes one.
        backup.reset();
        m_now = QDateTime(QDate(2027, 1, 5), QTime(17, 0));
        backup = engine();
        // The earlier spy listened to the engine that is gone, so each new engine needs its own,
        // counting from 0.
        QSignalSpy again(backup.get(), &AutoBackup::finished);
        backup->start();
        QVERIFY(!settle(*backup, again, 0));
        backup.reset();
        // Only 22 and a half hours have passed since the last backup, yet one is made: a start
        // goes by the date, while check() in a running program goes by the 24 hours.
        m_now = QDateTime(QDate(2027, 1, 6), QTime(7, 0));
        backup = engine();
        QSignalSpy next(backup.get(), &AutoBackup::finished);
        backup->start();
        QVERIFY(settle(*backup, next, 0));
        backup->check();
        QVERIFY(!settle(*backup, next, 1));
        QCOMPARE(backups().first(), QStringLiteral("Zorv-auto-1405-10-16-0700.mdbB"));
        QCOMPARE(backups().size(), 3);
    }

    void offMakesNone() {
        setSettings([](AutoBackupSettings& s) { s.enabled = false; });
        auto backup = engine();
        QSignalSpy made(backup.get(), &AutoBackup::finished);
        backup->start();
        // Two days on, both the start and the 24 hour rule would have made a backup if the setting
        // were on.
        m_now = m_now.addDays(2);
        backup->check();
        QVERIFY(!settle(*backup, made, 0));
        // Switched off, the engine does not even create the folder that init() removed.
        QVERIFY(!QFileInfo::exists(back()));
    }

    void retentionOver60Days_data() {
        QTest::addColumn<int>("daily");
        QTest::addColumn<int>("weekly");
        QTest::addColumn<QList<QDate>>("kept");
        // Backups at 08:30 from Monday 4 January to Thursday 4 March; weeks run Saturday to Friday.
        QList<QDate> days;
        // 14 days, from Friday 19 February to Thursday 4 March, the last day of the run.
        for (QDate d(2027, 2, 19); d <= QDate(2027, 3, 4); d = d.addDays(1)) days << d;
        // Beyond the 14 days the newest backup of each older week stays, which is its Friday.
        // Eight would be allowed, but the run reaches back only six such weeks, to 8 January, so
        // 20 backups remain.
        QTest::newRow("14 daily, 8 weekly") << 14 << 8
                                            << (QList<QDate>(days) << QDate(2027, 2, 12) << QDate(2027, 2, 5) << QDate(2027, 1, 29)
                                                                   << QDate(2027, 1, 22) << QDate(2027, 1, 15) << QDate(2027, 1, 8));
        // mid(7) leaves the last seven days, 26 February to 4 March. The four weekly places are
        // counted from there back: the Fridays 19, 12 and 5 February and 29 January, 11 backups in
        // all.
        QTest::newRow("7 daily, 4 weekly") << 7 << 4
                                           << (days.mid(7) << QDate(2027, 2, 19) << QDate(2027, 2, 12) << QDate(2027, 2, 5)
                                                           << QDate(2027, 1, 29));
    }
    void retentionOver60Days() {
        QFETCH(int, daily);
        QFETCH(int, weekly);
        QFETCH(QList<QDate>, kept);
        setSettings([&](AutoBackupSettings& s) {
            s.daily = daily;
            s.weekly = weekly;
        });
        auto backup = engine();
        QSignalSpy made(backup.get(), &AutoBackup::finished);
        backup->start();
        QVERIFY(settle(*backup, made, 0));
        const QDateTime first = QDateTime(QDate(2027, 1, 4), QTime(8, 30));
        // The loop variable is the engine's own clock. It moves in steps of six hours, so three
        // looks out of four find nothing due, and it ends on 4 March at 08:30, the 60th backup.
        for (m_now = first.addSecs(6 * 3600); m_now <= first.addDays(59); m_now = m_now.addSecs(6 * 3600)) {
            const int before = int(made.size());
            backup->check();
            // The result is not checked here since most steps rightly make none; the total of 60
            // below covers it.
            settle(*backup, made, before);
        }
        QCOMPARE(made.size(), 60);
        // finished carries success first and the reason second, so a failed day is reported with
        // its own text.
        for (const QList<QVariant>& end : made) QVERIFY2(end.at(0).toBool(), qPrintable(end.at(1).toString()));
        QStringList expected;
        for (const QDate& day : kept) expected << AutoBackupName(QDateTime(day, QTime(8, 30)));
        std::sort(expected.begin(), expected.end(), std::greater<QString>());
        QCOMPARE(backups(), expected);
        // No seal is left without its backup.
        QCOMPARE(QDir(back()).entryList({"*.sha256"}, QDir::Files).size(), expected.size());
    }

    // A backup that fails leaves every older one as it was, and says why once.
    void failedBackupLeavesOlderOnes_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("damaged database") << "damaged" << "آسیب";
        QTest::newRow("folder out of reach") << "folder" << "پوشه";
    }
    void failedBackupLeavesOlderOnes() {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        // OverwritePages() begins at the third page, so the database must first be long enough to
        // have pages there to damage.
        QVERIFY(AddSubjects(db(), 200));
        auto backup = engine();
        QSignalSpy made(backup.get(), &AutoBackup::finished);
        QSignalSpy told(backup.get(), &AutoBackup::failureNotice);
        backup->start();
        QVERIFY(settle(*backup, made, 0));
        // Name and bytes are taken while the only backup is known to be good, for comparison after
        // the failure.
        const QString older = back() + "/" + backups().first();
        const QByteArray olderBytes = FileBytes(older);
        const QByteArray olderSeal = FileBytes(SealPath(older));

        if (failure == "damaged") {
            QVERIFY(OverwritePages(db(), 3));
        } else {
            // A stick pulled out: the folder's place is a file now, and nothing can be made there.
            const QString stick = m_test->folder.path("stick");
            // The unnamed QFile creates an empty file and closes it at the end of the statement. A
            // folder below a file cannot be made.
            QVERIFY(QFile(stick).open(QIODevice::WriteOnly));
            setSettings([&](AutoBackupSettings& s) { s.folder = stick + "/Back"; });
        }
        m_now = m_now.addDays(1);
        backup->check();
        // finished comes after a failure too, with false, so settle() works the same way for both
        // ends.
        QVERIFY(settle(*backup, made, 1));
        QCOMPARE(made.last().at(0).toBool(), false);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().at(0).toString().contains(reason), qPrintable(told.first().at(0).toString()));
        // The exact list also shows that the failed try left no partial file beside the old backup
        // and its seal.
        QCOMPARE(QDir(back()).entryList(QDir::Files), QStringList({QFileInfo(older).fileName(), QFileInfo(older).fileName() + ".sha256"}));
        QCOMPARE(FileBytes(older), olderBytes);
        QCOMPARE(FileBytes(SealPath(older)), olderSeal);

        // Tried again an hour later, not said again.
        m_now = m_now.addSecs(30 * 60);
        backup->check();
        // 30 minutes after the failure it is too early for another try. At 61 minutes it is made
        // and fails again, which raises made but not told.
        QVERIFY(!settle(*backup, made, 2));
        m_now = m_now.addSecs(31 * 60);
        backup->check();
        QVERIFY(settle(*backup, made, 2));
        QCOMPARE(told.size(), 1);
    }

    // A full disk: the main window's line says so, and nothing half-written lies on the disk.
    void fullDiskSaysSoInTheMainWindow() {
        // 3000 subjects of a few hundred bytes each come to far more than the 64 KiB of the disk,
        // so the copy must run out of space on the way.
        QVERIFY(AddSubjects(db(), 3000));
        TinyDisk disk(64 * 1024);
        // Mounting needs rights that an ordinary run lacks; the test is then skipped and not
        // failed.
        if (!disk.isMounted()) QSKIP(qPrintable("no tiny disk: " + disk.error()));
        setSettings([&](AutoBackupSettings& s) { s.folder = disk.path("Back"); });
        QWidget window;
        window.resize(600, 400);
        // A label counts as visible only when its window is shown, so the check on the line
        // further down needs this.
        window.show();
        auto backup = engine();
        QSignalSpy made(backup.get(), &AutoBackup::finished);
        connect(backup.get(), &AutoBackup::failureNotice, &window, [&window](const QString& text) { ShowAutoBackupNotice(&window, text); });
        backup->start();
        QVERIFY(settle(*backup, made, 0));
        QCOMPARE(made.last().at(0).toBool(), false);
        auto* line = window.findChild<QLabel*>("LblAutoBackupNotice");
        QVERIFY(line && line->isVisible());
        // The message joins the program's own Persian opening with the system's text for a full
        // disk.
        QVERIFY2(line->text().startsWith("نسخه پشتیبان خودکار تهیه نشد") && line->text().contains("No space left on device"),
                 qPrintable(line->text()));
        QVERIFY(window.isEnabled());
        // Hidden and system entries are listed too, so a temporary file with a leading dot would
        // not go unnoticed.
        QCOMPARE(QDir(disk.path("Back")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }

    // Encrypted to a key from the passphrase: no seal, the passphrase alone opens it, nothing else.
    void encryptedToThePassphrasesKey() {
        QVERIFY(AddSubjects(db(), 300));
        // The minimal cost makes deriving the key quick, both here and in the decryptions below.
        const BackupKey key = MakeBackupKey("a passphrase of the clinic", HashCost::minimal());
        QVERIFY(key.valid());
        // The settings receive the public key and the parameters but not the passphrase, so the
        // engine can write backups that it could not open itself.
        setSettings([&](AutoBackupSettings& s) {
            s.encrypted = true;
            s.publicKey = key.publicKey;
            s.keyParameters = key.parameters;
        });
        auto backup = engine();
        QSignalSpy made(backup.get(), &AutoBackup::finished);
        backup->start();
        QVERIFY(settle(*backup, made, 0));
        QVERIFY2(made.last().at(0).toBool(), qPrintable(made.last().at(1).toString()));
        const QString file = back() + "/" + backups().first();
        QVERIFY(IsKeyBackup(file));
        QVERIFY(!QFile::exists(SealPath(file)));
        // An SQLite file begins with a fixed 16-byte header text. Finding it anywhere in the
        // backup would mean that the database lies there in plain form.
        QVERIFY(!FileBytes(file).contains(FileBytes(db()).mid(0, 16)));

        const QString opened = m_test->folder.path("opened.mdb");
        QCOMPARE(DecryptWithPassphrase(file, opened, "wrong passphrase").outcome, KeyBackupResult::Outcome::WrongPassphraseOrDamaged);
        // A refused passphrase must leave no output file, not even an empty one.
        QVERIFY(!QFile::exists(opened));
        QVERIFY(DecryptWithPassphrase(file, opened, "a passphrase of the clinic").ok());
        QCOMPARE(FileBytes(opened), FileBytes(db()));

        QByteArray bytes = FileBytes(file);
        // Turns over one bit near the end, far behind the start of the file. The right passphrase
        // is still accepted, so the outcome is Damaged and not the one shared with a wrong
        // passphrase.
        bytes[bytes.size() - 100] = char(bytes[bytes.size() - 100] ^ 1);
        QFile changed(m_test->folder.path("changed.mdbB"));
        QVERIFY(changed.open(QIODevice::WriteOnly) && changed.write(bytes) == bytes.size());
        changed.close();
        // The good copy from before has to go, or the last check could not tell whether the failed
        // decryption left a file.
        QFile::remove(opened);
        QCOMPARE(DecryptWithPassphrase(changed.fileName(), opened, "a passphrase of the clinic").outcome,
                 KeyBackupResult::Outcome::Damaged);
        QVERIFY(!QFile::exists(opened));
    }
};

ZORV_TEST_MAIN(tst_AutoBackup)
#include "tst_AutoBackup.moc"
