/*
 * Drives the main, directory and backup windows through their named child widgets, then checks the
 * prompts shown, the audit trail and the bytes left on disk. Before each test init() builds a new
 * folder with three subjects and a session in which nobody is signed in. A test about a role signs
 * in before it builds its window, since the windows learn of the session through the shell's
 * access pointer; while that pointer is unset, the buttons stay enabled and the trail stays empty.
 * Answers to dialogs are queued before the click that asks for them, and cleanup() fails a test
 * that leaves one unused.
 */
#include "DamagedDatabases.h"
#include "NoticeCatcher.h"
#include "TestMain.h"
#include "TestShell.h"
#include "TypeText.h"
#include "accounts/AccountBook.h"
#include "accounts/EncryptedBackup.h"
#include "accounts/Session.h"
#include "app/MainWindow.h"
#include "backup/BackupWindow.h"
#include "shell/Startup.h"
#include "subjects/SubjectDirectory.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

// Lets a Role travel in the QVariant behind addColumn<Role> and QFETCH in the menu test.
Q_DECLARE_METATYPE(Role)

// What each role finds in the main window and the backup window, that a control forced on still
// refuses, that the day's work lands in the audit trail, and backups under a passphrase.
class tst_AccessInWindows final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestShell> m_test;
    // The book opens a file in m_test's folder and the session is built on the book, so these
    // members stand in order of dependence and are destroyed in reverse.
    std::unique_ptr<AccountBook> m_book;
    std::unique_ptr<Session> m_session;
    // Its 18 characters clear the minimum of 8 that the short passphrase test runs into.
    const QString m_passphrase = QStringLiteral("clinic backup 1405");

    // Signs in first and then hands the shell a plain pointer; m_session keeps ownership. A test
    // that builds its own Shell must set access there itself.
    void signIn(Role role) {
        m_session->signIn(QStringLiteral("user"), role);
        m_test->shell.access = m_session.get();
    }
    // Joins each row as action|detail, so one list comparison covers the rows, their order and the
    // absence of extra ones.
    QStringList trail() {
        QStringList rows;
        for (const AuditRow& row : m_session->trail().rows())
            rows << row.action + QLatin1Char('|') + row.detail;
        return rows;
    }
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Gives null when the window has no push button of that name. Callers use the result
    // unchecked, so renaming a button in a window means renaming it here too.
    static QPushButton* button(QWidget& window, const char* name) {
        return window.findChild<QPushButton*>(QLatin1String(name));
    }
    QString db() const { return m_test->folder.subjectDatabase(); }
    QString back(const QString& name) const { return m_test->folder.path(QStringLiteral("Back/") + name); }

    // The caller owns the window, which closes when the pointer goes out of scope.
    std::unique_ptr<BackupWindow> backupWindow() {
        auto window = std::make_unique<BackupWindow>(m_test->shell);
        window->show();
        return window;
    }
    // Makes an encrypted backup of today's database through the window.
    void makeEncryptedBackup(const QString& path) {
        auto window = backupWindow();
        window->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(path);
        // Queued twice because the window asks for the passphrase and then for its repetition.
        m_test->prompts.expectSecret(m_passphrase);
        m_test->prompts.expectSecret(m_passphrase);
        button(*window, "CmdEncryptedBackup")->click();
        QCOMPARE(m_test->prompts.last()->text, QStringLiteral("نسخه پشتيبان رمزدار تهيه گرديد"));
        QCOMPARE(m_test->programEnded, 1);
        QVERIFY(IsEncryptedBackup(path));
        // The backup has ended the program once. Zeroing the count and clearing the prompts lets
        // the caller check a following restore by itself, with 1 meaning the restore ended it.
        m_test->programEnded = 0;
        m_test->prompts.clearShown();
    }
    // Answers yes to the confirmation and then gives the passphrase once. It checks no outcome, so
    // the same steps serve for restores that succeed and restores that must fail.
    void restore(const QString& path, const QString& passphrase) {
        auto window = backupWindow();
        window->findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(path);
        m_test->prompts.expectQuestion(true);
        m_test->prompts.expectSecret(passphrase);
        button(*window, "VisualButtonEx3")->click();
    }

private slots:
    // The shell comes first because its folder holds both databases. The subjects get codes 1 to
    // 3, on which later tests rely: they run subject 2 and expect 4 as the next free code.
    void init() {
        m_test = std::make_unique<TestShell>();
        m_book = std::make_unique<AccountBook>(HashCost::minimal());
        QVERIFY(m_book->open(m_test->folder.settingsDatabase()));
        m_session = std::make_unique<Session>(*m_book);
        QVERIFY(AddSubjects(db(), 3));
        // Gives each subject an Answer row, which the test run needs as the place for its answers.
        QVERIFY(execSql(db(), QStringLiteral("INSERT INTO Answer (Code) SELECT Code FROM IDE")));
    }
    void cleanup() {
        QVERIFY2(m_test->prompts.errors().isEmpty(),
                 qPrintable(m_test->prompts.errors().join(QLatin1Char('\n'))));
        // An answer left in the queue means that a dialog the test counted on never asked for it.
        QVERIFY(m_test->prompts.allAnswersUsed());
        // The session goes before the book it was built on, and both go before the shell whose
        // folder holds the book's file.
        m_session.reset();
        m_book.reset();
        m_test.reset();
    }

    // Each row lists just the buttons the role is refused; a button missing from the list must be
    // enabled. For the receptionist that leaves Command1 and Command4.
    void mainMenuShowsWhatTheRoleMayUse_data() {
        QTest::addColumn<Role>("role");
        QTest::addColumn<QStringList>("disabled");
        QTest::newRow("administrator") << Role::Administrator << QStringList{};
        QTest::newRow("examiner") << Role::Examiner << QStringList{QStringLiteral("Command9")};
        QTest::newRow("receptionist") << Role::Receptionist
                                      << QStringList{QStringLiteral("Command2"), QStringLiteral("Command3"),
                                                     QStringLiteral("Command9"), QStringLiteral("CmdPasokh")};
    }
    void mainMenuShowsWhatTheRoleMayUse() {
        QFETCH(Role, role);
        QFETCH(QStringList, disabled);
        signIn(role);
        MainWindow window(m_test->shell);
        QVERIFY(window.isLoaded());
        window.show();
        for (const char* name : {"Command1", "Command2", "Command3", "Command4", "Command9", "CmdPasokh"}) {
            QPushButton* b = button(window, name);
            const bool refused = disabled.contains(QLatin1String(name));
            QVERIFY2(b->isEnabled() == !refused, name);
            // A refused button has to explain itself in its tooltip, and a permitted one must have
            // no tooltip at all.
            QCOMPARE(b->toolTip(), refused ? RefusedText() : QString());
        }
        // The reset after a frame closes keeps registration as the role has it.
        window.ResetMainWindow();
        // Holds for all three rows, since no role has Command1 in its disabled list.
        QVERIFY(button(window, "Command1")->isEnabled());
    }

    // These are the four buttons that the receptionist's row in the menu test lists as disabled.
    void menuEntryForcedOnIsStillRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("run test") << "Command2";
        QTest::newRow("scoring") << "Command3";
        QTest::newRow("settings") << "Command9";
        QTest::newRow("answer sheet") << "CmdPasokh";
    }
    void menuEntryForcedOnIsStillRefused() {
        QFETCH(QString, name);
        signIn(Role::Receptionist);
        MainWindow window(m_test->shell);
        // Takes the place of running a dialog modally, so a window opened by mistake fails the
        // test instead of waiting for someone to close it.
        window.setModalRunner([](QDialog&) { QFAIL("a window opened for a refused role"); });
        window.show();
        QPushButton* b = window.findChild<QPushButton*>(name);
        // click() does nothing on a disabled button. Enabling it first lets the click reach the
        // handler, whose own check of the role is what is tested.
        b->setEnabled(true);
        b->click();
        QCOMPARE(m_test->prompts.last()->text, RefusedText());
        QVERIFY(window.isVisible());
        // Frame8 may be absent or merely hidden; either way the refused entry has opened nothing
        // inside the main window.
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("Frame8")) ||
                !window.findChild<QWidget*>(QStringLiteral("Frame8"))->isVisible());
        // The refused attempt leaves exactly one row, with the button's own caption as its detail.
        QCOMPARE(trail(), QStringList{QStringLiteral("کار نا مجاز|") + b->text()});
    }

    void directoryOffersNoDeleteOrScoresReportBelowAdministrator() {
        signIn(Role::Receptionist);
        {
            // The main window is destroyed at the end of this block, yet the directory it opened
            // must live on. That is why the search below goes through the application's top-level
            // widgets and not the window's children.
            MainWindow window(m_test->shell);
            window.show();
            button(window, "Command4")->click();
        }
        SubjectDirectory* directory = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<SubjectDirectory*>(w)) directory = found;
        QVERIFY(directory);
        for (const char* name : {"Command1", "Command2"}) {
            QVERIFY2(!button(*directory, name)->isEnabled(), name);
            QCOMPARE(button(*directory, name)->toolTip(), RefusedText());
        }
        // Forced on, delete still refuses, and the subject stays.
        directory->findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(QStringLiteral("2"));
        button(*directory, "Command2")->setEnabled(true);
        button(*directory, "Command2")->click();
        QCOMPARE(m_test->prompts.last()->text, RefusedText());
        // Subject 2 comes from init(), so a count of 1 shows that the refused delete left the row
        // in place.
        QCOMPARE(queryValue(db(), QStringLiteral("SELECT count(*) FROM IDE WHERE Code = '2'")).toInt(), 1);
        button(*directory, "Command1")->setEnabled(true);
        directory->findChild<QComboBox*>(QStringLiteral("Combo3"))->setCurrentText(QStringLiteral("A"));
        // Clears the refusal left by the delete attempt, which would otherwise satisfy the check
        // on the report below.
        m_test->prompts.clearShown();
        button(*directory, "Command1")->click();
        QVERIFY(m_test->prompts.shownTexts().contains(RefusedText()));
        // The directory has outlived the main window, so it is deleted here and does not linger
        // among the top-level widgets of later tests.
        delete directory;
    }

    void receptionistRegistersAndTheTrailNamesTheCode() {
        signIn(Role::Receptionist);
        NoticeCatcher notices;
        MainWindow window(m_test->shell);
        window.show();
        // Keyboard focus takes effect only in an active window, so the typing below waits for
        // activation.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button(window, "Command1")->click();
        const auto box = [&window](const char* name) { return window.findChild<QLineEdit*>(QLatin1String(name)); };
        // The form proposes the code after the three from init(); the trail row at the end must
        // name the same 4.
        QCOMPARE(box("Text11")->text(), QStringLiteral("4"));
        TypeText(box("Text6"), QStringLiteral("علي"));
        TypeText(box("Text4"), QStringLiteral("رضايي"));
        TypeText(box("Text5"), QStringLiteral("34"));
        window.findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentText(QStringLiteral("مرد"));
        window.findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("متأهل"));
        window.findChild<QComboBox*>(QStringLiteral("Combo3"))->setCurrentText(QStringLiteral("C"));
        TypeText(box("Text7"), QStringLiteral("ليسانس"));
        button(window, "Command8")->click();
        // Polls, because the notice may appear after click() has returned.
        QTRY_COMPARE(notices.texts(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(trail(), QStringList{QStringLiteral("ثبت نام آزمودني|کد 4")});
    }

    void testSessionIsRecordedOnceWithItsCode() {
        signIn(Role::Examiner);
        MainWindow window(m_test->shell);
        int runs = 0;
        // The runner counts the dialog without running it, so the trail row below appears although
        // no item is answered.
        window.setModalRunner([&runs](QDialog&) { ++runs; });
        window.show();
        // Answers the request for the subject's code; the same 2 must turn up in the trail.
        m_test->prompts.expectText(QStringLiteral("2"));
        button(window, "Command2")->click();
        QCOMPARE(runs, 1);
        QCOMPARE(trail(), QStringList{QStringLiteral("پاسخ در صفحه|کد 2")});
    }

    // signIn() is not called, so the shell has no access object. The session still exists, and its
    // trail must stay empty after the same click that records a row for the examiner.
    void withoutAccountsNothingChangesOrIsRecorded() {
        MainWindow window(m_test->shell);
        for (const char* name : {"Command1", "Command2", "Command3", "Command4", "Command9", "CmdPasokh"})
            QVERIFY(button(window, name)->isEnabled());
        window.setModalRunner([](QDialog&) {});
        m_test->prompts.expectText(QStringLiteral("2"));
        button(window, "Command2")->click();
        QVERIFY(trail().isEmpty());
        auto backup = backupWindow();
        for (const char* name : {"VisualButtonEx2", "VisualButtonEx3", "CmdEncryptedBackup"})
            QVERIFY(button(*backup, name)->isEnabled());
    }

    void examinerMakesOnlyEncryptedBackupsAndNeverRestores() {
        signIn(Role::Examiner);
        auto window = backupWindow();
        QVERIFY(!button(*window, "VisualButtonEx2")->isEnabled());
        QVERIFY(!button(*window, "VisualButtonEx3")->isEnabled());
        QVERIFY(button(*window, "CmdEncryptedBackup")->isEnabled());
        const QByteArray before = read(db());
        // Both boxes name a file that does not exist yet, so its absence at the end proves that no
        // plain backup was written.
        window->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(back(QStringLiteral("plain.mdbB")));
        window->findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(back(QStringLiteral("plain.mdbB")));
        for (const char* name : {"VisualButtonEx2", "VisualButtonEx3"}) {
            button(*window, name)->setEnabled(true);
            button(*window, name)->click();
            QCOMPARE(m_test->prompts.last()->text, RefusedText());
        }
        QVERIFY(!QFile::exists(back(QStringLiteral("plain.mdbB"))));
        // Comparing the whole file catches any change a refused restore might have made, not just
        // a lost subject.
        QCOMPARE(read(db()), before);
        QCOMPARE(m_test->programEnded, 0);
    }

    // Through the dialogs as the program itself wires them (main() hands every window prompts that
    // first finish the font setup): the button, pressed by mouse, Space or the screen reader's press,
    // asks for the passphrase twice and writes the file; an examiner, whose plain backup is
    // disabled, backs up this way. The administrator restores it, asked for the passphrase once.
    void encryptedBackupThroughTheProgramsDialogs_data() {
        QTest::addColumn<QString>("press");
        QTest::newRow("mouse") << "mouse";
        QTest::newRow("Space") << "space";
        QTest::newRow("accessibility press") << "accessible";
    }
    void encryptedBackupThroughTheProgramsDialogs() {
        QFETCH(QString, press);
        // Wraps the scripted prompts, so answers are still queued, and shown prompts still read,
        // through m_test->prompts.
        FontReadyPrompts programsPrompts(m_test->prompts, m_test->shell.installation);
        // Reuses the test shell's callbacks, so ending the program through this shell still raises
        // m_test->programEnded.
        Shell shell{m_test->shell.installation, programsPrompts, m_test->shell.showMainWindow,
                    m_test->shell.endProgram,      m_test->shell.startProgram, m_test->shell.openUrl};
        shell.access = m_session.get();
        // Signs in on the session directly, because signIn() would set access on the test shell
        // and not on this one.
        m_session->signIn(QStringLiteral("examiner"), Role::Examiner);
        const QByteArray database = read(db());
        const QString path = back(QStringLiteral("sealed.mdbB"));
        // A plain backup made there before left its seal; the encrypted one takes it away.
        QFile seal(path + QStringLiteral(".sha256"));
        // The seal's content does not matter here; the test looks only at whether the file is gone
        // afterwards.
        QVERIFY(seal.open(QIODevice::WriteOnly) && seal.write("sha256 0\n") > 0);
        seal.close();
        {
            BackupWindow window(shell);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(!button(window, "VisualButtonEx2")->isEnabled());
            window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(path);
            m_test->prompts.expectSecret(m_passphrase);
            m_test->prompts.expectSecret(m_passphrase);
            QPushButton* encrypted = button(window, "CmdEncryptedBackup");
            if (press == QLatin1String("mouse")) {
                QTest::mouseClick(encrypted, Qt::LeftButton);
            } else if (press == QLatin1String("space")) {
                encrypted->setFocus();
                QTest::keyClick(encrypted, Qt::Key_Space);
            } else {
                QAccessibleInterface* node = QAccessible::queryAccessibleInterface(encrypted);
                QVERIFY(node && node->actionInterface());
                node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
            // The screen reader's press is an animated click: it lands a moment later.
            QTRY_COMPARE_WITH_TIMEOUT(m_test->prompts.shownTexts().size(), 3, 5000);
            // The three prompts are the two passphrase requests and the closing message, in that
            // order.
            QCOMPARE(m_test->prompts.shown()[0].kind, ScriptedPrompts::Kind::Secret);
            QCOMPARE(m_test->prompts.shown()[1].kind, ScriptedPrompts::Kind::Secret);
            QCOMPARE(m_test->prompts.last()->text, QStringLiteral("نسخه پشتيبان رمزدار تهيه گرديد"));
            QCOMPARE(m_test->programEnded, 1);
        }
        QVERIFY(IsEncryptedBackup(path));
        // A plain SQLite file starts with this text, so finding it would mean the database was
        // copied unencrypted.
        QVERIFY(!read(path).contains("SQLite format 3"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".sha256")));

        // Empties the table so that the restore has something to bring back; without this the
        // final comparison would hold even if nothing were restored.
        QVERIFY(execSql(db(), QStringLiteral("DELETE FROM IDE")));
        m_test->prompts.clearShown();
        // Changes the role on the same session, so shell.access stays valid. The new window is
        // built afterwards and finds the administrator's rights.
        m_session->signIn(QStringLiteral("admin"), Role::Administrator);
        BackupWindow window(shell);
        window.show();
        window.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(path);
        m_test->prompts.expectQuestion(true);
        m_test->prompts.expectSecret(m_passphrase);
        QTest::mouseClick(button(window, "VisualButtonEx3"), Qt::LeftButton);
        // The exact list also proves that a restore asks for the passphrase once, with no
        // repetition.
        QCOMPARE(m_test->prompts.shownTexts(),
                 QStringList({QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟"), QStringLiteral("گذرواژه نسخه پشتيبان:"),
                              QStringLiteral("بازيابي اطلاعات انجام شد")}));
        QCOMPARE(read(db()), database);
    }

    void encryptedBackupRestoresOnlyWithItsPassphrase() {
        signIn(Role::Administrator);
        const QString path = back(QStringLiteral("encrypted.mdbB"));
        makeEncryptedBackup(path);
        const QByteArray backedUp = read(db());
        QVERIFY(!read(path).contains("SQLite format 3"));
        // Two more subjects make the database differ from the backup, so a refused restore (still
        // the changed bytes) can be told from a successful one (the backed-up bytes).
        QVERIFY(AddSubjects(db(), 2));
        const QByteArray changed = read(db());

        restore(path, m_passphrase + QLatin1Char('x'));
        QCOMPARE(m_test->prompts.last()->text,
                 QStringLiteral("گذرواژه نادرست است يا فايل پشتيبان آسيب ديده است؛ اطلاعات بازيابي نشد."));
        QCOMPARE(read(db()), changed);
        // A failed restore must leave the program running; the count was zeroed by
        // makeEncryptedBackup().
        QCOMPARE(m_test->programEnded, 0);

        restore(path, m_passphrase);
        QCOMPARE(m_test->prompts.last()->text, QStringLiteral("بازيابي اطلاعات انجام شد"));
        QCOMPARE(read(db()), backedUp);
        QCOMPARE(m_test->programEnded, 1);
        // Two rows in all: the attempt with the wrong passphrase adds none, and the detail is the
        // file name without its folder.
        QCOMPARE(trail(), (QStringList{QStringLiteral("پشتيبان رمزدار|encrypted.mdbB"),
                                       QStringLiteral("بازيابي|encrypted.mdbB")}));
        // Nothing of the opened backup is left beside the database.
        QCOMPARE(QDir(m_test->folder.folder()).entryList({QStringLiteral("restore-*")}, QDir::Files),
                 QStringList{});
    }

    void flippedByteInAnEncryptedBackupRestoresNothing() {
        const QString path = back(QStringLiteral("encrypted.mdbB"));
        makeEncryptedBackup(path);
        QByteArray bytes = read(path);
        // Flips one bit of the middle byte. XOR with a nonzero value always changes the byte, for
        // example 0x41 to 0x61, whatever the encryption happened to put there.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Closing flushes the altered bytes to disk before the restore opens the file.
        out.close();
        const QByteArray before = read(db());
        restore(path, m_passphrase);
        // Damage gives the same message as a wrong passphrase, so the test looks for the part
        // about damage.
        QVERIFY(m_test->prompts.last()->text.contains(QStringLiteral("آسيب ديده")));
        QCOMPARE(read(db()), before);
        QCOMPARE(m_test->programEnded, 0);
    }

    void passphrasesThatDifferOrAreShortWriteNothing_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        // Both have 13 characters, enough to pass the length rule, and differ only in the last
        // letter, so it must be the comparison that refuses them.
        QTest::newRow("differ") << "clinic backup"
                                << "clinic backuq"
                                << "گذرواژه و تکرار آن يکسان نيستند؛ نسخه پشتيبان تهيه نشد.";
        // Seven characters, one below the minimum. The empty second column means that no
        // repetition is expected.
        QTest::newRow("short") << "1234567"
                               << ""
                               << "گذرواژه بايد دست کم 8 حرف باشد؛ نسخه پشتيبان تهيه نشد.";
    }
    void passphrasesThatDifferOrAreShortWriteNothing() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        auto window = backupWindow();
        window->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(back(QStringLiteral("e.mdbB")));
        m_test->prompts.expectSecret(first);
        // A short passphrase is refused before its repetition is asked for. Queuing one anyway
        // would leave it unused and fail cleanup().
        if (!second.isEmpty()) m_test->prompts.expectSecret(second);
        button(*window, "CmdEncryptedBackup")->click();
        QCOMPARE(m_test->prompts.last()->text, message);
        // The refusal must come before the file is created, so not even an empty one may be left.
        QVERIFY(!QFile::exists(back(QStringLiteral("e.mdbB"))));
        QCOMPARE(m_test->programEnded, 0);
    }
};

ZORV_TEST_MAIN(tst_AccessInWindows)
#include "tst_AccessInWindows.moc"
