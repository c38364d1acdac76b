/*
 * Drives the automatic backups' dialog through its own controls over a test clinic folder, then
 * checks the prompts shown, the files made and the rows in the database. init() makes the shell, a
 * backup object over its installation and three rows; each test opens the dialog itself, since
 * some must change the shell or the database first. Prompts are scripted: answers are queued
 * before the click that needs them, and the texts shown are compared after it. cleanup() fails a
 * test that left a prompt error or an unused answer.
 */
#include "DamagedDatabases.h"
#include "TestMain.h"
#include "TestShell.h"
#include "backup/AutoBackup.h"
#include "backup/AutoBackupDialog.h"
#include "backup/BackupSeal.h"
#include "backup/KeyBackup.h"
#include "store/RecordSet.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>

namespace {
// Accounts turned on, for an administrator who may do everything.
struct Administrator final : Access {
    QStringList recorded;
    bool may(Action) const override { return true; }
    void record(const QString& action, const QString& detail) override { recorded << action + ": " + detail; }
};
}  // namespace

// The automatic backups' dialog as the clinic uses it: its settings, the backup made at once while
// the windows stay open, and the restore of a backup chosen from its list.
class tst_AutoBackupDialog final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Declared between the two it joins: it is built on the shell's installation and handed to the
    // dialog, so both here and in cleanup() the dialog goes first and the shell last.
    std::unique_ptr<AutoBackup> m_backup;
    std::unique_ptr<AutoBackupDialog> m_dialog;
    // The shell gets only its address, in the test with accounts on. The next init() makes a new
    // shell, so that setting does not carry over to another test.
    Administrator m_administrator;

    QString db() const { return m_test->folder.subjectDatabase(); }
    QString back() const { return m_test->folder.path(QStringLiteral("Back")); }
    // A name that matches no child stops the whole run with a message, so callers use the pointer
    // without a check. QVERIFY would not do here, as it leaves by a return without a value.
    template <typename T = QPushButton>
    T* control(const char* name) const {
        T* found = m_dialog->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }
    void openDialog() {
        m_dialog = std::make_unique<AutoBackupDialog>(m_test->shell, *m_backup);
        m_dialog->setProperty("keyCostMinimal", true);
        m_dialog->show();
        // Until the window is on screen isVisible() is false for the controls inside it, whatever
        // the dialog decided about them.
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    // Presses «پشتيبان گيري همين حالا» and waits for its message.
    void backUpNow() {
        // The spy has to exist before the click, or an early signal would be missed. The click
        // returns with the backup still under way, which is why the running state can be checked
        // before finished.wait() lets events through.
        QSignalSpy finished(m_backup.get(), &AutoBackup::finished);
        QTest::mouseClick(control("CmdBackupNow"), Qt::LeftButton);
        QVERIFY(m_backup->isRunning());
        QVERIFY(!control("CmdBackupNow")->isEnabled());
        QVERIFY(control<QProgressBar>("PrgBackupNow")->isVisible());
        QVERIFY(finished.wait(30000));
        // The signal's first argument tells success and its second is text, printed here when the
        // backup failed.
        QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(1).toString()));
        QCOMPARE(m_test->prompts.shownTexts().last(), QStringLiteral("نسخه پشتيبان تهيه گرديد"));
        QVERIFY(control("CmdBackupNow")->isEnabled());
    }
    // Ordered by rowid and not by Code: the rows of init() come back as 5, 3, 9, so a restore that
    // changed their order would show as well as one that lost a row.
    QVariantList codes() const { return queryColumn(db(), QStringLiteral("SELECT Code FROM IDE ORDER BY rowid")); }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY2(m_test->folder.isValid(), qPrintable(m_test->folder.error()));
        m_backup = std::make_unique<AutoBackup>(m_test->shell.installation);
        for (const char* code : {"5", "3", "9"})
            QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code, FName) VALUES (?, 'نام')"), {QLatin1String(code)}));
    }
    void cleanup() {
        m_dialog.reset();
        m_backup.reset();
        // The prompts belong to the shell, so they are read before it is reset.
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    // The backup made at once while a window holds its rows: the rows stay as they were, the
    // window goes on writing afterwards, and the program does not end.
    void backupNowWhileAWindowIsOpen() {
        QVERIFY(AddSubjects(db(), 2000));
        RecordSet window;
        QVERIFY(window.open(db(), QStringLiteral("SELECT * FROM IDE ")));
        window.moveFirst();
        const int rows = window.recordCount();
        const QString firstCode = window.text("Code");
        QVERIFY(window.setValue("FName", "در حال ويرايش"));
        openDialog();
        // Nothing has been saved yet, so these are the defaults: backups on, the folder Back, and
        // an empty list.
        QCOMPARE(control<QCheckBox>("ChkAutoBackup")->isChecked(), true);
        QVERIFY(!control<QCheckBox>("ChkAutoBackupEncrypted")->isVisible());  // accounts are off
        QCOMPARE(control<QLineEdit>("TxtAutoBackupFolder")->text(), QDir::toNativeSeparators(back()));
        QCOMPARE(control<QTableWidget>("LstAutoBackups")->rowCount(), 0);

        backUpNow();
        QCOMPARE(window.recordCount(), rows);
        QCOMPARE(window.text("Code"), firstCode);
        QCOMPARE(window.text("FName"), QStringLiteral("در حال ويرايش"));
        // The first write after the backup: it would fail if the backup had left the database
        // locked.
        QVERIFY2(window.update(), qPrintable(window.lastError()));
        QCOMPARE(m_test->programEnded, 0);

        auto* list = control<QTableWidget>("LstAutoBackups");
        QCOMPARE(list->rowCount(), 1);
        // Column 2 shows the number of rows in the backup and column 4 how it is protected, here
        // by a seal.
        QCOMPARE(list->item(0, 2)->text(), QString::number(rows));
        QCOMPARE(list->item(0, 4)->text(), QStringLiteral("مهر دارد"));
        const QString made = back() + "/" + AutoBackupsIn(back()).first();
        QCOMPARE(ReadSeal(made).seal, *SealOfFile(made));
        // The backup holds the rows as written before it, not the edit still in the window.
        QCOMPARE(queryValue(made, "SELECT count(*) FROM IDE WHERE FName = 'در حال ويرايش'").toInt(), 0);
    }

    void settingsAreSaved() {
        openDialog();
        // Flips the box from its default of on to off, hence enabled is false below.
        control<QCheckBox>("ChkAutoBackup")->click();
        control<QLineEdit>("TxtAutoBackupFolder")->setText(m_test->folder.path("elsewhere"));
        // Daily and weekly get different numbers, 5 and 3, so that swapping them on the way to the
        // database would be noticed.
        control<QSpinBox>("SpnAutoBackupDaily")->setValue(5);
        control<QSpinBox>("SpnAutoBackupWeekly")->setValue(3);
        QTest::mouseClick(control("CmdSaveAutoBackup"), Qt::LeftButton);
        QCOMPARE(m_test->prompts.shownTexts(), QStringList{"تنظيمات پشتيبان گيري خودکار ذخيره شد"});
        const AutoBackupSettings saved = ReadAutoBackupSettings(m_test->folder.settingsDatabase());
        QCOMPARE(saved.enabled, false);
        QCOMPARE(saved.folder, m_test->folder.path("elsewhere"));
        QCOMPARE(saved.daily, 5);
        QCOMPARE(saved.weekly, 3);
    }

    // The chosen backup goes back through the backup window's checks and question; a yes ends the
    // program, a no leaves everything as it was.
    void restoreFromTheList_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void restoreFromTheList() {
        QFETCH(bool, yes);
        openDialog();
        backUpNow();
        // Holds 5, 3, 9, while the list taken after the insert has a fourth code. A yes must bring
        // back the three and a no must keep the four.
        const QVariantList before = codes();
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('after the backup')")));
        const QVariantList after = codes();
        // Drops the message of the backup just made, so the texts compared below are those of the
        // restore alone.
        m_test->prompts.clearShown();
        m_test->prompts.expectQuestion(yes);
        QTest::mouseClick(control("CmdRestoreAutoBackup"), Qt::LeftButton);
        if (yes) {
            QCOMPARE(m_test->prompts.shownTexts(),
                     QStringList({"آيا ميخواهيد اطلاعات را بازيابي کنيد؟", "بازيابي اطلاعات انجام شد"}));
            QCOMPARE(codes(), before);
            QCOMPARE(m_test->programEnded, 1);
        } else {
            QCOMPARE(m_test->prompts.shownTexts(),
                     QStringList({"آيا ميخواهيد اطلاعات را بازيابي کنيد؟", "عدم موفقيت در بازيابي اطلاعات "}));
            QCOMPARE(codes(), after);
            QCOMPARE(m_test->programEnded, 0);
        }
    }

    // A backup that rotted on its disk is refused before the question, as at the backup window.
    void damagedBackupIsRefused() {
        QVERIFY(AddSubjects(db(), 500));
        openDialog();
        backUpNow();
        const QString made = back() + "/" + AutoBackupsIn(back()).first();
        // The damage comes after sealing: name, place in the list and seal stay the same, and only
        // the content no longer matches.
        QVERIFY(OverwritePages(made, 1));
        const QVariantList before = codes();
        m_test->prompts.clearShown();
        // No answer is queued, because a question here would already be wrong; the refusal must be
        // the one text shown.
        QTest::mouseClick(control("CmdRestoreAutoBackup"), Qt::LeftButton);
        QCOMPARE(m_test->prompts.shownTexts(),
                 QStringList{"فایل انتخاب‌شده آسیب دیده است و اطلاعات آن کامل یا درست نیست؛ اطلاعات بازیابی نشد."});
        QCOMPARE(codes(), before);
        QCOMPARE(m_test->programEnded, 0);
    }

    // With accounts on: the administrator sets the passphrase, the backups are encrypted to its
    // key (only the public key is kept), and only the passphrase brings one back.
    void encryptedWithAccountsOn() {
        // Has to come before openDialog(): in the first test, where this is not set, the dialog
        // hides the encryption box.
        m_test->shell.access = &m_administrator;
        openDialog();
        QVERIFY(control<QCheckBox>("ChkAutoBackupEncrypted")->isVisible());
        QVERIFY(!control<QCheckBox>("ChkAutoBackupEncrypted")->isEnabled());  // no passphrase yet
        // Queued twice because the passphrase is asked for twice; cleanup() would report the
        // second answer if it were not used.
        m_test->prompts.expectSecret(QStringLiteral("passphrase of the clinic"));
        m_test->prompts.expectSecret(QStringLiteral("passphrase of the clinic"));
        QTest::mouseClick(control("CmdAutoBackupPassphrase"), Qt::LeftButton);
        QCOMPARE(m_test->prompts.shownTexts().last(), QStringLiteral("تنظيمات پشتيبان گيري خودکار ذخيره شد"));
        const AutoBackupSettings saved = ReadAutoBackupSettings(m_test->folder.settingsDatabase());
        // Nobody ticked the box, which was disabled until now: setting a passphrase turns
        // encryption on by itself.
        QVERIFY(saved.encrypted);
        QCOMPARE(saved.publicKey.size(), KeyBackupPublicKeyBytes);
        // Goes through the values of the whole table rather than one known key, so the passphrase
        // in plain text would be found under any name.
        for (const QVariant& value : queryColumn(m_test->folder.settingsDatabase(), "SELECT Value FROM Preference"))
            QVERIFY(!value.toString().contains("passphrase"));
        QVERIFY(control<QCheckBox>("ChkAutoBackupEncrypted")->isChecked());

        backUpNow();
        const QString made = back() + "/" + AutoBackupsIn(back()).first();
        QVERIFY(IsKeyBackup(made));
        QCOMPARE(control<QTableWidget>("LstAutoBackups")->item(0, 4)->text(), QStringLiteral("رمزدار"));
        const QVariantList before = codes();
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO IDE (Code) VALUES ('after the backup')")));

        m_test->prompts.clearShown();
        // A wrong passphrase ends the attempt before the restore question, so no yes or no is
        // queued for it.
        m_test->prompts.expectSecret(QStringLiteral("not the passphrase"));
        QTest::mouseClick(control("CmdRestoreAutoBackup"), Qt::LeftButton);
        QCOMPARE(m_test->prompts.shownTexts(), QStringList({"گذرواژه نسخه‌هاي پشتيبان خودکار:",
                                                            "گذرواژه نادرست است يا فايل پشتيبان آسيب ديده است؛ اطلاعات بازيابي نشد."}));
        QCOMPARE(m_test->programEnded, 0);

        m_test->prompts.clearShown();
        // The failed attempt left the dialog usable and the backup in its list. Now the passphrase
        // comes first and the question second, and only after both do the codes return to those
        // before the extra row.
        m_test->prompts.expectSecret(QStringLiteral("passphrase of the clinic"));
        m_test->prompts.expectQuestion(true);
        QTest::mouseClick(control("CmdRestoreAutoBackup"), Qt::LeftButton);
        QCOMPARE(m_test->prompts.shownTexts(), QStringList({"گذرواژه نسخه‌هاي پشتيبان خودکار:", "آيا ميخواهيد اطلاعات را بازيابي کنيد؟",
                                                            "بازيابي اطلاعات انجام شد"}));
        QCOMPARE(codes(), before);
        QCOMPARE(m_test->programEnded, 1);
        // Nothing opened is left behind in the data folder.
        QVERIFY(!QFileInfo::exists(m_test->folder.path("auto-restore")));
    }
};

// The .moc include after this is needed because the class with Q_OBJECT is defined in a .cpp file.
ZORV_TEST_MAIN(tst_AutoBackupDialog)
#include "tst_AutoBackupDialog.moc"
