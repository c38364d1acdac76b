/*
 * Works the backup window from typed path to bytes on disk: Text1 and VisualButtonEx2 make a
 * backup, Text2 and VisualButtonEx3 restore one. A click returns when the whole copy is over, so
 * answers are queued before it and prompts, files and the count of program ends are compared after
 * it. The refusal tests record the database or whole folders first and show afterwards that
 * nothing in them changed. init() opens a window at a fixed time over a new test folder, and
 * cleanup() fails on unused answers, so a question that was not asked is noticed too.
 */
#include "DamagedDatabases.h"
#include "TestMain.h"
#include "TestShell.h"
#include "backup/BackupWindow.h"

#include "accounts/EncryptedBackup.h"
#include "store/CodeRuns.h"
#include "store/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QtEndian>

#include <unistd.h>

// The backup window as a person uses it on the way out: the default name, the questions and
// messages, what lands on disk, and that every way out ends the program.
class tst_BackupWindow final : public QObject {
    Q_OBJECT

    std::unique_ptr<TestShell> m_test;
    // Built on the shell in m_test, so cleanup() resets it first.
    std::unique_ptr<BackupWindow> m_window;
    // The window's clock. It is read through the function given in openWindow(), so a test moves
    // time by assigning to it while the window is open.
    QDateTime m_now;

    QString db() const { return m_test->folder.subjectDatabase(); }
    // With an empty name this is the folder Back itself, which is how the tests list it.
    QString back(const QString& name) const { return m_test->folder.path("Back/" + name); }
    // Gives null when no child has that name and type, so the name must be the control's exact
    // object name.
    template <typename T = QPushButton>
    T* control(const char* name) const {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    // A file that is missing or cannot be opened reads as empty. Comparing before and after
    // therefore also works for a path that does not exist: both sides are empty.
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Creates the file or empties an existing one first. A failed check in here leaves only this
    // helper; the test records the failure but goes on.
    static void write(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), qint64(bytes.size()));
    }
    // Also used to replace an open window: the new one is built before the assignment destroys the
    // old. The function it gets reads m_now at each call and keeps no copy of the time.
    void openWindow() {
        m_window = std::make_unique<BackupWindow>(m_test->shell, [this] { return m_now; });
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Sends the text as key presses, as a person would enter it, after clearing what an earlier
    // step left in the box.
    void type(const char* box, const QString& text) {
        control<QLineEdit>(box)->clear();
        QTest::keyClicks(control<QLineEdit>(box), text);
    }
    // Files the copy may have left in a folder besides the ones expected there.
    static QStringList files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    void addSubjects(int count) { QVERIFY(AddSubjects(db(), count)); }
    // The seal a backup should carry beside it, worked out here from its bytes.
    static QByteArray expectedSeal(const QString& backup) {
        const QByteArray bytes = read(backup);
        // Two lines, each ended by a newline. For a backup of 8192 bytes they are "sha256 " with
        // 64 hex digits, then "length 8192".
        return "sha256 " + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "\nlength " +
               QByteArray::number(bytes.size()) + "\n";
    }
    static QString unsealedQuestion() {
        return QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟\n\n"
                              "این نسخه پشتیبان مهر ندارد (فایل «.sha256» کنار آن نیست)؛ آسیب‌دیدگی آن را نمی‌توان بررسی کرد.");
    }
    // A backup made through the window, sealed; the window is opened afresh afterwards.
    void makeBackup(const QString& path) {
        type("Text1", path);
        // The replace question comes only when the file exists. An answer queued for a new path
        // would stay unused and fail cleanup().
        if (QFile::exists(path)) m_test->prompts.expectQuestion(true);
        control("VisualButtonEx2")->click();
        QCOMPARE(m_test->prompts.last()->text, QStringLiteral("نسخه پشتيبان تهيه گرديد"));
        QCOMPARE(read(path + ".sha256"), expectedSeal(path));
        // A finished backup counts as a program end. Count and prompts start again from nothing,
        // so the caller's checks see only its own step.
        m_test->programEnded = 0;
        m_test->prompts.clearShown();
        openWindow();
    }
    // Restores path through the window, answering the question Yes.
    void restore(const QString& path) {
        // For backups whose restore reaches the question. Where the refusal comes before it, tests
        // type and click for themselves, because the Yes queued here would be left over.
        type("Text2", path);
        m_test->prompts.expectQuestion(true);
        control("VisualButtonEx3")->click();
    }
    // What the folder holds, file by file, to show that nothing in it changed.
    static QMap<QString, QByteArray> contents(const QString& folder) {
        // Keyed by full path and sorted by it, so two results can be compared directly and keys()
        // has a known order. Hidden files and subfolders are included, so a stray temporary file
        // shows as a difference.
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            files[file] = read(file);
        }
        return files;
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        QVERIFY(m_test->folder.isValid());
        // Set before the window opens, because the window takes its date at that moment.
        m_now = QDateTime(QDate(2023, 7, 31), QTime(14, 30, 12));
        openWindow();
    }
    void cleanup() {
        m_window.reset();
        QVERIFY2(m_test->prompts.errors().isEmpty(), qPrintable(m_test->prompts.errors().join('\n')));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_test.reset();
    }

    void defaultNameKeepsTheOpeningDate() {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Back up ...  Reastor"));
        // 31 July 2023 is 9 Mordad 1402 in the Persian calendar, written without leading zeros;
        // 14:30:12 becomes 14.30 with the seconds dropped.
        QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("1402.5.9"));
        QCOMPARE(control<QLabel>("Label2")->text(), QStringLiteral("14.30"));

        // Cancelling the dialog keeps what the box held.
        type("Text1", "kept");
        // An empty name stands for a cancelled dialog.
        m_test->prompts.expectSaveFileName({});
        control("b1")->click();
        // What is recorded as the folder is the full path proposed to the dialog, default file
        // name included.
        QCOMPARE(m_test->prompts.lastFolder, back("Zorv-در تاريخ1402.5.9 ساعت)14.30).mdbB"));
        QCOMPARE(m_test->prompts.lastFilter, QStringLiteral("Database Backup (*.mdbB)"));
        QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("kept"));

        // Past midnight the clock moves on; the date stays the day the window opened.
        m_now = QDateTime(QDate(2023, 8, 1), QTime(0, 5));
        // The window follows the clock by itself, so the label is polled for up to 3 seconds. Five
        // past midnight reads 0.05: the minutes keep two digits, the hour does not.
        QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>("Label2")->text(), QStringLiteral("0.05"), 3000);
        QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("1402.5.9"));
        m_test->prompts.expectSaveFileName(back("chosen.mdbB"));
        control("b1")->click();
        // The proposed name joins the day of opening with the present time, here 31 July with five
        // past midnight of 1 August.
        QCOMPARE(m_test->prompts.lastFolder, back("Zorv-در تاريخ1402.5.9 ساعت)0.05).mdbB"));
        QCOMPARE(control<QLineEdit>("Text1")->text(), back("chosen.mdbB"));

        m_test->prompts.expectOpenFileName({});
        type("Text2", "kept too");
        control("b2")->click();
        // For a restore the dialog starts in the folder alone, with no file name proposed.
        QCOMPARE(m_test->prompts.lastFolder, m_test->folder.path("Back"));
        QCOMPARE(control<QLineEdit>("Text2")->text(), QStringLiteral("kept too"));
        QCOMPARE(m_test->programEnded, 0);
        // Paths, and the default name's Persian words inside them, read left to right.
        for (const char* box : {"Text1", "Text2"}) QCOMPARE(control<QLineEdit>(box)->layoutDirection(), Qt::LeftToRight);
    }

    void emptyPathOnlyWarns_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("BACKUP") << "VisualButtonEx2" << "لطفا مسير تهيه نسخه پشتيبان را وارد کنيد";
        QTest::newRow("REASTOR") << "VisualButtonEx3" << "لطفا مسير فايل مربوطه را وارد کنيد";
    }
    void emptyPathOnlyWarns() {
        QFETCH(QString, button);
        QFETCH(QString, text);
        const QByteArray before = read(db());
        // A newly opened window has both boxes empty, so the click needs no typing before it.
        control(qPrintable(button))->click();
        QCOMPARE(m_test->prompts.shownTexts(), QStringList{text});
        QCOMPARE(m_test->prompts.last()->title, QStringLiteral("خطا"));
        QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::Warning);
        QCOMPARE(read(db()), before);
        QCOMPARE(files(back("")), QStringList());
        QCOMPARE(m_test->programEnded, 0);
    }

    void backupToNewNameEndsProgram() {
        // Nothing has this name yet, so no question comes and the success message is the only
        // prompt.
        type("Text1", back("new.mdbB"));
        control("VisualButtonEx2")->click();
        QCOMPARE(m_test->prompts.shownTexts(), QStringList{"نسخه پشتيبان تهيه گرديد"});
        QCOMPARE(m_test->prompts.last()->title, QStringLiteral("Zorv"));
        QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::None);
        QCOMPARE(read(back("new.mdbB")), read(db()));
        // Sealed: the digest and length of the bytes written, beside them.
        QCOMPARE(files(back("")), QStringList({"new.mdbB", "new.mdbB.sha256"}));
        QCOMPARE(read(back("new.mdbB.sha256")), expectedSeal(back("new.mdbB")));
        QCOMPARE(m_test->programEnded, 1);
    }

    void replaceQuestion_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes: the longer old file becomes the database's bytes") << true;
        QTest::newRow("No: nothing written") << false;
    }
    void replaceQuestion() {
        QFETCH(bool, yes);
        // The database's own bytes with 50000 more behind them. Writing over the file without
        // shortening it would leave the tail of x, which the comparison of bytes and sizes below
        // would reveal.
        const QByteArray old = read(db()) + QByteArray(50000, 'x');
        write(back("old.mdbB"), old);
        type("Text1", back("old.mdbB"));
        m_test->prompts.expectQuestion(yes);
        control("VisualButtonEx2")->click();

        const QString question =
            QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟");
        if (yes) {
            QCOMPARE(m_test->prompts.shownTexts(), QStringList({question, "نسخه پشتيبان تهيه گرديد"}));
            QCOMPARE(read(back("old.mdbB")), read(db()));
            QCOMPARE(QFileInfo(back("old.mdbB")).size(), QFileInfo(db()).size());
        } else {
            // A No is reported as a backup that did not succeed, yet with the information icon,
            // and the window stays for another try.
            QCOMPARE(m_test->prompts.shownTexts(), QStringList({question, "عدم موفقيت در تهيه نسخه پشتيبان"}));
            QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::Information);
            QCOMPARE(read(back("old.mdbB")), old);
        }
        QCOMPARE(m_test->prompts.shown().first().title, QStringLiteral("Zorv"));
        // The seal appears only with a backup actually written; after a No the old file has none
        // beside it.
        QCOMPARE(files(back("")), yes ? QStringList({"old.mdbB", "old.mdbB.sha256"}) : QStringList{"old.mdbB"});
        QCOMPARE(m_test->programEnded, yes ? 1 : 0);
    }

    void failedBackupKeepsWindow_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("breakDatabase");  // 0 no, 1 a table dropped, 2 other columns, 3 pages overwritten,
                                                 // 4 a further table
        QTest::addColumn<QString>("reason");     // after the line break; "" for any
        QTest::newRow("folder missing") << "no-such-folder/x.mdbB" << 0 << "No such file or directory";
        // A copy that is not a sound subject database is no backup.
        const QString incomplete = QStringLiteral(
            "رونوشت پایگاه داده همه جدول‌ها و ستون‌های اطلاعات آزمودنی‌ها را ندارد؛ نسخه پشتیبان ذخیره نشد.");
        QTest::newRow("database lacks a table") << "x.mdbB" << 1 << incomplete;
        QTest::newRow("tables with other columns") << "x.mdbB" << 2 << incomplete;
        QTest::newRow("pages overwritten by random bytes")
            << "x.mdbB" << 3 << "رونوشت پایگاه داده آسیب دیده است؛ نسخه پشتیبان ذخیره نشد.";
        // What would be refused on the way back in is not written out either.
        QTest::newRow("a table of someone else's") << "x.mdbB" << 4
                                                   << QStringLiteral("رونوشت پایگاه داده چیزهایی دارد که این برنامه "
                                                                     "نمی‌سازد (جدول «\u2068Extra\u2069»)؛ نسخه پشتیبان ذخیره نشد.");
    }
    void failedBackupKeepsWindow() {
        QFETCH(QString, target);
        QFETCH(int, breakDatabase);
        QFETCH(QString, reason);
        // The live database is what gets broken: the window checks the copy it made of it, and
        // that copy must fail before it takes the chosen name.
        if (breakDatabase == 1) QVERIFY(execSql(db(), "DROP TABLE QU"));
        if (breakDatabase == 2) QVERIFY(RunScript(db(), "DROP TABLE IDE; CREATE TABLE IDE (x)"));
        if (breakDatabase == 3) {
            // The rows come first, so that the file has enough pages for 50 of them to be
            // overwritten.
            addSubjects(3000);
            QVERIFY(OverwritePages(db(), 50));
        }
        if (breakDatabase == 4) QVERIFY(execSql(db(), "CREATE TABLE Extra (x)"));
        type("Text1", back(target));
        control("VisualButtonEx2")->click();
        QCOMPARE(m_test->prompts.shown().size(), 1);
        QCOMPARE(m_test->prompts.last()->text, QStringLiteral("اشکال در ايجاد نسخه پشتيباني\r\n") + reason);
        QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::Critical);
        // The typed path stays in the box and the folder stays empty: no partial copy, no
        // temporary file and no seal.
        QCOMPARE(control<QLineEdit>("Text1")->text(), back(target));
        QCOMPARE(files(back("")), QStringList());
        QCOMPARE(m_test->programEnded, 0);
    }

    // A backup the window made and sealed is asked about as ever; one without its seal (older,
    // or copied alone) restores after the same checks, and the question says it cannot be
    // checked for damage.
    void restoreReplacesDatabase_data() {
        QTest::addColumn<bool>("sealed");
        QTest::newRow("sealed") << true;
        QTest::newRow("without a seal") << false;
    }
    void restoreReplacesDatabase() {
        QFETCH(bool, sealed);
        // Added before the backup and deleted after it, so finding this row at the end proves that
        // the data came from the backup.
        QVERIFY(execSql(db(), "INSERT INTO IDE (Code, FName) VALUES ('77', 'from the backup')"));
        if (sealed) {
            makeBackup(back("saved.mdbB"));
        } else {
            // A plain file copy has the same bytes but no seal beside it, which is the one
            // difference between the two cases.
            QVERIFY(QFile::copy(db(), back("saved.mdbB")));
        }
        QVERIFY(execSql(db(), "DELETE FROM IDE"));
        restore(back("saved.mdbB"));
        QCOMPARE(m_test->prompts.shownTexts(),
                 QStringList({sealed ? QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟") : unsealedQuestion(),
                              "بازيابي اطلاعات انجام شد"}));
        QCOMPARE(read(db()), read(back("saved.mdbB")));
        QCOMPARE(queryValue(db(), "SELECT FName FROM IDE WHERE Code = '77'").toString(),
                 QStringLiteral("from the backup"));
        QCOMPARE(m_test->programEnded, 1);
    }

    void restoreRefusedLeavesDatabase_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");  // "" with no file at all
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("message");
        const QString refused =
            QStringLiteral("فایل انتخاب‌شده نسخه پشتیبان اطلاعات این برنامه نیست؛ اطلاعات بازیابی نشد.");
        const QString damaged = QStringLiteral(
            "فایل انتخاب‌شده آسیب دیده است و اطلاعات آن کامل یا درست نیست؛ اطلاعات بازیابی نشد.");
        // A file that cannot be opened gets the same heading as a failed backup, followed by the
        // system's own reason.
        QTest::newRow("path that does not exist") << "gone.mdbB" << QByteArray() << true
                                                  << "اشکال در ايجاد نسخه پشتيباني\r\nNo such file or directory";
        QTest::newRow("text file") << "notes.mdbB" << QByteArray("this is not a database\n") << true << refused;
        QTest::newRow("empty file") << "empty.mdbB" << QByteArray("empty") << true << refused;
        QTest::newRow("database of another program") << "other.mdbB" << QByteArray("other") << true << refused;
        QTest::newRow("tables with other columns") << "columns.mdbB" << QByteArray("columns") << true << refused;
        // From here two rows expect the other message: these files have the program's tables but
        // broken content, while those above are not its database at all.
        QTest::newRow("pages overwritten by random bytes") << "pages.mdbB" << QByteArray("pages") << true << damaged;
        QTest::newRow("copy taken during a write") << "torn.mdbB" << QByteArray("torn") << true << damaged;
        QTest::newRow("answered No") << "saved.mdbB" << QByteArray("copy") << false
                                     << "عدم موفقيت در بازيابي اطلاعات ";
    }
    void restoreRefusedLeavesDatabase() {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QFETCH(bool, yes);
        QFETCH(QString, message);
        const QString path = back(file);
        // For most rows the value is a keyword that picks how the file is built. The text file's
        // row is the exception, its value being written as it stands, and an empty value makes no
        // file.
        if (contents == "copy") {
            QVERIFY(QFile::copy(db(), path));
        } else if (contents == "empty") {
            write(path, {});
        } else if (contents == "other") {
            QVERIFY(QFile::copy(db(), path));
            QVERIFY(execSql(path, "DROP TABLE QU"));
        } else if (contents == "columns") {
            QVERIFY(QFile::copy(db(), path));
            QVERIFY(RunScript(path, "DROP TABLE IDE; CREATE TABLE IDE (x); DROP TABLE Answer; CREATE TABLE Answer (Code)"));
        } else if (contents == "pages") {
            QVERIFY(QFile::copy(db(), path));
            QVERIFY(AddSubjects(path, 3000));
            QVERIFY(OverwritePages(path, 50));
        } else if (contents == "torn") {
            // The writer works on a database of its own; only the copy it was caught in lands here.
            const QString other = back("writer.db");
            QVERIFY(QFile::copy(db(), other));
            QVERIFY(AddSubjects(other, 3000));
            const QString error = KillWriterMidTransaction(other, path);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // Both removals must succeed, which also proves that the writer was cut short with its
            // journal still there. Neither may stay, since the folder is later expected to hold
            // the one file.
            QVERIFY(QFile::remove(other) && QFile::remove(other + "-journal"));
        } else if (!contents.isEmpty()) {
            write(path, contents);
        }
        const QByteArray before = read(db());
        const QByteArray source = read(path);
        // Names in the program folder before the restore; the same list afterwards shows that no
        // working copy was left there.
        const QStringList programFiles = files(m_test->folder.folder());

        type("Text2", path);
        m_test->prompts.expectQuestion(yes);
        control("VisualButtonEx3")->click();
        // These files have no seal, so the question comes first and the verdict second. With a No,
        // the second prompt is the message of failure.
        QCOMPARE(m_test->prompts.shown().size(), 2);
        QCOMPARE(m_test->prompts.last()->text, message);
        QCOMPARE(read(db()), before);
        QCOMPARE(read(path), source);
        QCOMPARE(files(m_test->folder.folder()), programFiles);
        QCOMPARE(files(back("")), QFile::exists(path) ? QStringList{file} : QStringList());
        QCOMPARE(m_test->programEnded, 0);
    }

    // A backup with a hot journal beside it (a write to it cut short) is evidence: neither it nor
    // its journal changes. What comes back is its last committed state.
    void restoreLeavesHotJournalSourceAsItWas() {
        const QString path = back("hot.mdbB");
        QVERIFY(QFile::copy(db(), path));
        QVERIFY(AddSubjects(path, 3000));
        // Taken before the writer is killed, so it is the state that rolling back the unfinished
        // write must give.
        const QVariant committed = queryValue(path, "SELECT group_concat(FName) FROM IDE");
        const QString error = KillWriterMidTransaction(path);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QMap<QString, QByteArray> source = contents(back(""));
        // Makes sure the journal really lies beside the backup; without it the test would pass
        // with nothing to roll back.
        QCOMPARE(source.keys(), QStringList({path, path + "-journal"}));

        restore(path);
        QCOMPARE(m_test->prompts.shownTexts(), QStringList({unsealedQuestion(), "بازيابي اطلاعات انجام شد"}));
        // SQLite plays a hot journal into the file it opens and then removes it. Both files being
        // unchanged shows that this happened on a copy.
        QCOMPARE(contents(back("")), source);
        QCOMPARE(files(m_test->folder.folder()), QStringList({"DBZorv.mdb", "Theme.adz"}));
        QCOMPARE(queryValue(db(), "SELECT group_concat(FName) FROM IDE"), committed);
        QCOMPARE(queryValue(db(), "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        QCOMPARE(m_test->programEnded, 1);
    }

    // A backup may bring rows, never behaviour: anything of a schema that the program does not
    // make itself is refused, named, and DBZorv.mdb stays as it was. The program's own code-run
    // table and triggers come back as they went.
    void restoreRefusesSchemaOfSomeoneElse_data() {
        QTest::addColumn<QString>("sql");
        // In the expected texts each name stands between U+2068 and U+2069, the marks that isolate
        // its direction, so a Latin name does not disturb the order of the Persian sentence around
        // it.
        QTest::addColumn<QString>("named");  // "" when the backup restores
        QTest::newRow("trigger on Answer rewriting items 1 to 3")
            << "CREATE TRIGGER Planted AFTER UPDATE ON Answer BEGIN UPDATE Answer SET \"1\" = '3', \"2\" = '3', "
               "\"3\" = '3' WHERE rowid = NEW.rowid; END"
            << "تریگر «\u2068Planted\u2069» روی جدول «\u2068Answer\u2069»";
        QTest::newRow("a view") << "CREATE VIEW Everyone AS SELECT Code, FName FROM IDE"
                                << "نمای «\u2068Everyone\u2069»";
        QTest::newRow("trigger on QU replacing an item's text")
            << "CREATE TRIGGER Reword AFTER UPDATE ON QU BEGIN UPDATE QU SET QUs = 'x' WHERE ID = '1'; END"
            << "تریگر «\u2068Reword\u2069» روی جدول «\u2068QU\u2069»";
        QTest::newRow("a hidden table") << "CREATE TABLE Copied (Code TEXT, a TEXT)" << "جدول «\u2068Copied\u2069»";
        QTest::newRow("our own code-run table and triggers") << "" << "";
    }
    void restoreRefusesSchemaOfSomeoneElse() {
        QFETCH(QString, sql);
        QFETCH(QString, named);
        QVERIFY(AddSubjects(db(), 20));
        // Gives the database the tables and triggers the program adds itself, so that each planted
        // object stands beside permitted ones and the last case has only those.
        QVERIFY(store::AddCodeRuns(db()) && store::AddHistoryTables(db()));
        const QString path = back("planted.mdbB");
        QVERIFY(QFile::copy(db(), path));
        if (!sql.isEmpty()) QVERIFY(RunScript(path, sql));
        // Deleted after the copy was taken: the database falls from 20 subjects to 10, so a count
        // of 20 can come only from the backup.
        QVERIFY(execSql(db(), "DELETE FROM IDE WHERE rowid > 10"));
        const QByteArray before = read(db());

        restore(path);
        QCOMPARE(m_test->prompts.shown().size(), 2);
        if (named.isEmpty()) {
            QCOMPARE(m_test->prompts.last()->text, QStringLiteral("بازيابي اطلاعات انجام شد"));
            QCOMPARE(read(db()), read(path));
            QCOMPARE(queryValue(db(), "SELECT count(*) FROM IDE").toInt(), 20);
            // The program's own four triggers came back with the rows; the check for planted
            // objects must let them pass.
            QCOMPARE(queryValue(db(), "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'").toInt(), 4);
            QCOMPARE(m_test->programEnded, 1);
            // The remaining checks are for a refused backup.
            return;
        }
        QCOMPARE(m_test->prompts.last()->text,
                 "فایل انتخاب‌شده چیزهایی دارد که این برنامه نمی‌سازد (" + named + ")؛ اطلاعات بازیابی نشد.");
        QCOMPARE(m_test->prompts.last()->title, QStringLiteral("خطا"));
        QCOMPARE(read(db()), before);
        QCOMPARE(files(m_test->folder.folder()), QStringList({"DBZorv.mdb", "Theme.adz"}));
        QCOMPARE(m_test->programEnded, 0);
    }

    // A sealed backup whose bytes are no longer the sealed ones (a rotted stick, a changed name
    // that SQLite's own check cannot see) is refused as damaged before the question.
    void changedSealedBackupIsRefusedAsDamaged_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("a subject's score changed in place") << "name";
        QTest::newRow("one bit flipped") << "bit";
        QTest::newRow("two pages swapped") << "swap";
        QTest::newRow("cut short by a page") << "cut";
        QTest::newRow("a byte added at the end") << "append";
        QTest::newRow("the seal of another backup") << "other seal";
        QTest::newRow("a seal not of its form") << "garbled seal";
    }
    void changedSealedBackupIsRefusedAsDamaged() {
        QFETCH(QString, change);
        addSubjects(3000);
        // Puts a marker into one row that can be found again in the raw bytes of the file.
        QVERIFY(execSql(db(), "UPDATE IDE SET Raftar = 'score:21' WHERE rowid = 1500"));
        const QString path = back("sealed.mdbB");
        makeBackup(path);
        QByteArray bytes = read(path);
        const int page = 4096;
        // The changes below use pages 3 and 5 and the middle of the file, so it must be longer
        // than ten pages of 4096 bytes.
        QVERIFY(bytes.size() > 10 * page);
        if (change == "name") {
            const qsizetype at = bytes.indexOf("score:21");
            QVERIFY(at > 0);
            // Both texts are 8 bytes long, so nothing in the file moves and its structure stays
            // valid. Only the score differs.
            bytes.replace(at, 8, "score:36");
        } else if (change == "bit") {
            // Flips a single bit of the middle byte. The length is unchanged, so the digest alone
            // can tell.
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
        } else if (change == "swap") {
            // Exchanges the bytes from 12288 with those from 20480, one page each. The length and
            // the set of bytes stay the same and only their order differs.
            const QByteArray third = bytes.mid(3 * page, page);
            bytes.replace(3 * page, page, bytes.mid(5 * page, page));
            bytes.replace(5 * page, page, third);
        } else if (change == "cut") {
            bytes.chop(page);
        } else if (change == "append") {
            bytes.append('\0');
        }
        // In these two cases the backup is left alone and its seal is replaced; in the others the
        // backup changes and the seal stays.
        if (change.endsWith("seal")) {
            // The right length with the digest of something else, so a matching length must not be
            // enough.
            const QByteArray other = "sha256 " + QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex() +
                                     "\nlength " + QByteArray::number(bytes.size()) + "\n";
            write(path + ".sha256", change == "other seal" ? other : QByteArray("sha256 0\nlength 1\n"));
        } else {
            write(path, bytes);
        }
        // SQLite finds nothing wrong with the altered score, so the refusal below can rest only on
        // the seal.
        if (change == "name") QCOMPARE(queryValue(path, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        // Recorded after the check above has opened the backup, so that any change afterwards is
        // the window's doing.
        const QMap<QString, QByteArray> backups = contents(back(""));
        const QByteArray before = read(db());

        type("Text2", path);
        control("VisualButtonEx3")->click();
        QCOMPARE(m_test->prompts.shownTexts(),
                 QStringList{"فایل انتخاب‌شده آسیب دیده است و اطلاعات آن کامل یا درست نیست؛ اطلاعات بازیابی نشد."});
        QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::Warning);
        QCOMPARE(read(db()), before);
        QCOMPARE(contents(back("")), backups);
        QCOMPARE(m_test->programEnded, 0);
    }

    // A journal laid beside a sealed backup belongs to no write of the program's: the sealed
    // bytes come back, and the journal is left as it lies.
    void journalBesideSealedBackupIsNotPlayedBack() {
        addSubjects(3000);
        const QString path = back("sealed.mdbB");
        makeBackup(path);
        // Kept out of the folder Back, so the sealed backup is not touched while the writer runs
        // and is killed.
        const QString writer = m_test->folder.path("writer.db");
        QVERIFY(QFile::copy(path, writer));
        const QString error = KillWriterMidTransaction(writer);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Under this name SQLite would take the journal as belonging to the backup and roll it
        // back on opening, which would change the sealed bytes.
        QVERIFY(QFile::rename(writer + "-journal", path + "-journal"));
        QVERIFY(QFile::remove(writer));
        const QMap<QString, QByteArray> backups = contents(back(""));

        restore(path);
        QCOMPARE(m_test->prompts.shownTexts(),
                 QStringList({"آيا ميخواهيد اطلاعات را بازيابي کنيد؟", "بازيابي اطلاعات انجام شد"}));
        // Equal bytes show that the journal had no part in the restore, unlike the backup without
        // a seal above, where it had to be applied.
        QCOMPARE(read(db()), read(path));
        QCOMPARE(contents(back("")), backups);
    }

    // A header asking for a key costlier than the program writes is refused at once: no question,
    // no passphrase, no key worked out.
    void encryptedBackupAskingTooMuchIsRefusedUnopened() {
        const QString path = back("costly.mdbB");
        // Made at the smallest cost to keep the test quick; the larger demands are written into
        // the finished header afterwards.
        QVERIFY(EncryptBackup(db(), path, QStringLiteral("a long passphrase"), HashCost::minimal()).done());
        QByteArray bytes = read(path);
        // Two 64-bit little-endian numbers in the header, at bytes 8 and 16, become 64 and 1 <<
        // 30, which is 1073741824. The rest of the file stays as it was encrypted.
        qToLittleEndian<quint64>(64, bytes.data() + 8);
        qToLittleEndian<quint64>(quint64(1) << 30, bytes.data() + 16);
        write(path, bytes);
        const QByteArray before = read(db());

        // No secret and no answer are queued, so the refusal has to come before either prompt.
        type("Text2", path);
        control("VisualButtonEx3")->click();
        QCOMPARE(m_test->prompts.shownTexts(),
                 QStringList{"فايل پشتيبان رمزدار کليدي پرهزينه‌تر از هر کليدي که اين برنامه مي‌سازد مي‌خواهد و از "
                             "اين برنامه نيست؛ اطلاعات بازيابي نشد."});
        QCOMPARE(read(db()), before);
        QCOMPARE(m_test->programEnded, 0);
    }

    void backupRefusesProgramFiles_data() {
        // A leading @ is no path but tells the test which kind of link to set up.
        QTest::addColumn<QString>("target");  // relative to the program folder
        QTest::addColumn<QString>("named");
        QTest::newRow("settings database") << "Theme.adz" << "Theme.adz";
        QTest::newRow("subject database itself") << "DBZorv.mdb" << "DBZorv.mdb";
        // Some of these files do not exist in the test folder: a name is protected whether or not
        // the file is there.
        QTest::newRow("the program, not there yet") << "Zorv" << "Zorv";
        QTest::newRow("the updater") << "Zorvupdate" << "Zorvupdate";
        QTest::newRow("the lock, not there") << "Zorv.lock" << "Zorv.lock";
        QTest::newRow("a journal of the database") << "DBZorv.mdb-journal" << "DBZorv.mdb-journal";
        QTest::newRow("a skin") << "skin/7.skn" << "skin/7.skn";
        QTest::newRow("the skin number") << "skin/skin.txt" << "skin/skin.txt";
        QTest::newRow("a font") << "fonts/Vazirmatn-Regular.ttf" << "fonts/Vazirmatn-Regular.ttf";
        QTest::newRow("a translation") << "translations/qtbase_fa.qm" << "translations/qtbase_fa.qm";
        // Names the settings database once the .. parts are resolved, so comparing the typed text
        // would not find it.
        QTest::newRow("through ..") << "Back/../skin/../Theme.adz" << "Theme.adz";
        QTest::newRow("through a link to the folder") << "@folder/Theme.adz" << "Theme.adz";
        QTest::newRow("a link in Back to the settings") << "@file" << "Theme.adz";
        QTest::newRow("a hard link in Back to the settings") << "@hard" << "Theme.adz";
        QTest::newRow("the seal's name a link to the settings") << "@seal" << "Theme.adz";
    }
    void backupRefusesProgramFiles() {
        QFETCH(QString, target);
        QFETCH(QString, named);
        QTemporaryDir elsewhere;
        QString path = m_test->folder.path(target);
        if (target.startsWith("@folder/")) {
            path = elsewhere.filePath("program");
            QVERIFY(QFile::link(m_test->folder.folder(), path));
            // Cuts off the 7 characters of "@folder", leaving "/Theme.adz" to follow the link's
            // own path.
            path += target.mid(7);
        } else if (target == "@file") {
            path = back("link.mdbB");
            QVERIFY(QFile::link(m_test->folder.settingsDatabase(), path));
        } else if (target == "@seal") {
            path = back("sealed.mdbB");
            // The backup's name is free here. Only the seal, written beside it afterwards, would
            // go through the link into the settings.
            QVERIFY(QFile::link(m_test->folder.settingsDatabase(), path + ".sha256"));
        } else if (target == "@hard") {
            path = back("hard.mdbB");
            // QFile::link() makes symbolic links, hence the system call. A hard link has no target
            // path to follow, so the match must be made on the file itself and not on its name.
            QCOMPARE(::link(QFile::encodeName(m_test->folder.settingsDatabase()).constData(),
                            QFile::encodeName(path).constData()),
                     0);
        }
        // Covers the whole program folder with Back inside it, so a changed file, a new one and a
        // replaced link's content would each show.
        const QMap<QString, QByteArray> before = contents(m_test->folder.folder());

        type("Text1", path);
        control("VisualButtonEx2")->click();
        // One text only: the refusal comes before the replace question, even where the target
        // exists.
        QCOMPARE(m_test->prompts.shownTexts(),
                 QStringList{"فایل «" + named +
                             "» از فایل‌های خود برنامه است و نسخه پشتیبان نمی‌تواند جای آن را بگیرد؛ "
                             "نام یا پوشه دیگری برای نسخه پشتیبان انتخاب کنید."});
        QCOMPARE(m_test->prompts.last()->title, QStringLiteral("خطا"));
        QCOMPARE(m_test->prompts.last()->icon, Prompts::Icon::Warning);
        QCOMPARE(contents(m_test->folder.folder()), before);
        QCOMPARE(m_test->programEnded, 0);
    }

    // A full disk is named as the system names it.
    void backupToFullDiskSaysSo() {
        addSubjects(3000);
        // Room for 65536 bytes, which the database with 3000 subjects is expected to exceed, so
        // the copy fails partway.
        TinyDisk disk(64 * 1024);
        // Where such a disk cannot be mounted the test is skipped with the reason and not counted
        // as failed.
        if (!disk.isMounted()) QSKIP(qPrintable("no tiny disk: " + disk.error()));
        type("Text1", disk.path("full.mdbB"));
        control("VisualButtonEx2")->click();
        QCOMPARE(m_test->prompts.shownTexts(),
                 QStringList{QStringLiteral("اشکال در ايجاد نسخه پشتيباني\r\nNo space left on device")});
        // The part already written is removed again, so no cut file can be taken for a backup.
        QCOMPARE(QDir(disk.path({})).entryList(QDir::Files), QStringList());
        QCOMPARE(m_test->programEnded, 0);
    }

    void closingDuringCopyCutsItAndEnds() {
        // Large enough that the copy passes over the window's events more than once.
        addSubjects(20000);
        const QByteArray old = QByteArray(9000, 'o');
        write(back("old.mdbB"), old);
        type("Text1", back("old.mdbB"));
        m_test->prompts.expectQuestion(true);

        bool sawCopy = false;
        // Queued now but run inside the click below, when the copy lets events through. The click
        // itself does not return until the copy has ended.
        QTimer::singleShot(0, m_window.get(), [&] {
            sawCopy = m_window->isCopying();
            QVERIFY(control<QProgressBar>("ProgressBar1")->isVisible());
            // Clicks on the buttons while the copy runs start nothing.
            QVERIFY(!control("VisualButtonEx2")->isEnabled());
            QVERIFY(!control("VisualButtonEx3")->isEnabled());
            QTest::mouseClick(control("VisualButtonEx3"), Qt::LeftButton);
            m_window->close();
        });
        control("VisualButtonEx2")->click();
        // Proves that the function above ran and found the copy under way; otherwise its checks
        // would have been passed over in silence.
        QVERIFY(sawCopy);
        QCOMPARE(m_test->prompts.shown().size(), 1);  // the replace question only
        // The replace question was answered Yes, yet the old file is whole: the new bytes may take
        // its name only once the copy is complete.
        QCOMPARE(read(back("old.mdbB")), old);
        QCOMPARE(files(back("")), QStringList{"old.mdbB"});
        // Closing in the middle of a copy and the end of that copy together count as one program
        // end.
        QCOMPARE(m_test->programEnded, 1);
    }

    void progressShownOnlyWhileCopying() {
        addSubjects(20000);
        type("Text1", back("big.mdbB"));
        QVERIFY(!control<QProgressBar>("ProgressBar1")->isVisible());
        QList<int> values;
        // Declared after the list, so it is destroyed first and cannot fire into a list that is
        // gone. With an interval of 0 it samples the bar whenever the copy lets events through.
        QTimer progressWatch;
        connect(&progressWatch, &QTimer::timeout, this,
                [&] { values << control<QProgressBar>("ProgressBar1")->value(); });
        progressWatch.start(0);
        control("VisualButtonEx2")->click();
        QVERIFY(!values.isEmpty());
        // Equal neighbours are allowed, such as 10, 10, 20; a fall from 20 to 10 is not.
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QVERIFY(!control<QProgressBar>("ProgressBar1")->isVisible());
        QCOMPARE(read(back("big.mdbB")), read(db()));
    }

    void helpTextReadsRightToLeft() {
        control("Command3")->click();
        auto* help = control<QPlainTextEdit>("Text4");
        QVERIFY(help->isVisible());
        help->grab();  // lays the lines out as painting does
        // Every line of the Persian help starts at the box's right edge and reads right to left,
        // so a short line ends in the middle of the box rather than starting at its left edge.
        const QTextBlock first = help->document()->firstBlock();
        QVERIFY(first.layout() && first.layout()->lineCount() > 0);
        const QTextLine line = first.layout()->lineAt(0);
        const qreal width = help->viewport()->width();
        QVERIFY2(line.naturalTextWidth() < width / 2, "the first line is expected to be short");
        QVERIFY2(line.naturalTextRect().right() > width * 0.8,
                 qPrintable(QStringLiteral("line ends at %1 of %2").arg(line.naturalTextRect().right()).arg(width)));
        QCOMPARE(first.textDirection(), Qt::RightToLeft);
    }

    void everyWayOutEndsProgram_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("exit button") << 0;
        QTest::newRow("Esc key") << 1;
        QTest::newRow("close box") << 2;
    }
    void everyWayOutEndsProgram() {
        QFETCH(int, way);
        // Opens the help and closes it again first, so the single program end counted below also
        // shows that hiding the help does not end the program.
        control("Command3")->click();
        QVERIFY(control<QFrame>("Frame1")->isVisible());
        control("Command2")->click();
        QVERIFY(!control<QFrame>("Frame1")->isVisible());
        if (way == 0) control("Command1")->click();
        // The key goes to the text box, where the focus would be, and must still close the window.
        if (way == 1) QTest::keyClick(control<QLineEdit>("Text1"), Qt::Key_Escape);
        if (way == 2) m_window->close();
        QVERIFY(!m_window->isVisible());
        // Exactly one, so closing the window does not report the end a second time.
        QCOMPARE(m_test->programEnded, 1);
        QVERIFY(m_test->prompts.shown().isEmpty());
    }
};

ZORV_TEST_MAIN(tst_BackupWindow)
#include "tst_BackupWindow.moc"
