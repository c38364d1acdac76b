/*
 * Runs the account book against a settings database in a fresh temporary folder, with the book's
 * clock under the tests' control. Before each test the accounts are turned on with one
 * administrator and one examiner is added; the test then logs in, changes accounts or looks into
 * the tables by SQL behind the book's back. The clock is a function that returns a member of the
 * fixture, so a lock-out is waited out by adding seconds to that member. Putting a new book on the
 * same file plays a restart of the program: what the old book held in memory is gone and what it
 * wrote remains.
 */
#include "TestMain.h"
#include "TestProgramFolder.h"
#include "accounts/AccountBook.h"

#include <memory>

// QTest::addColumn and QFETCH carry their values by metatype, so both enums must be declared
// before the role table can use them as columns.
Q_DECLARE_METATYPE(Role)
Q_DECLARE_METATYPE(Action)

// Accounts in the settings database: hashes only, roles, the last administrator kept, the lock-out.
class tst_AccountBook : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramFolder> m_folder;
    // The book reads this through a lambda that captures this, so a new value counts from the next
    // call on without rebuilding the book. It is declared before m_book and so outlives it.
    QDateTime m_now;
    std::unique_ptr<AccountBook> m_book;

    // Also called in the middle of a test to play a restart. A failed QVERIFY leaves this helper
    // but not its caller, though the test is still marked as failed.
    void makeBook() {
        m_book = std::make_unique<AccountBook>(HashCost::minimal(), [this] { return m_now; });
        QVERIFY(m_book->open(m_folder->settingsDatabase()));
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so failed
    // logins in one row never add up with those of another.
    void init() {
        m_folder = std::make_unique<TestProgramFolder>();
        // A fixed time in UTC keeps the sums on seconds and days exact, with no daylight-saving
        // jump in between.
        m_now = QDateTime(QDate(2026, 12, 18), QTime(10, 0), Qt::UTC);
        makeBook();
        // A new settings database starts with accounts off; turnOn switches them on and makes the
        // first account, the administrator that later tests try to demote.
        QVERIFY(!m_book->enabled());
        QVERIFY(m_book->turnOn(QStringLiteral("مدير"), QStringLiteral("admin-pass-1")));
        QVERIFY(
            m_book->addAccount(QStringLiteral("examiner"), Role::Examiner, QStringLiteral("examiner-pass")));
    }

    void passwordsAreStoredAsArgon2idHashesOnly() {
        QVERIFY(m_book->enabled());
        // The column is read by plain SQL and not through the book, so the check sees what is
        // really stored.
        const QVariantList hashes =
            queryColumn(m_folder->settingsDatabase(), QStringLiteral("SELECT PasswordHash FROM Accounts"));
        // One row for each account made in init. The count also keeps the loop below from passing
        // on an empty list.
        QCOMPARE(hashes.size(), 2);
        for (const QVariant& hash : hashes) {
            // An encoded Argon2 hash names its variant in the first field, so the prefix tells
            // argon2id from argon2i and argon2d.
            QVERIFY2(hash.toString().startsWith(QLatin1String("$argon2id$")), qPrintable(hash.toString()));
            QVERIFY(!hash.toString().contains(QLatin1String("pass")));
        }
        // The whole settings file holds no password in the clear.
        QFile file(m_folder->settingsDatabase());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw bytes take in every table and also pages that SQLite has freed but not
        // overwritten, which the query above could not show.
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.contains("admin-pass-1"));
        QVERIFY(!bytes.contains("examiner-pass"));
    }

    // Each refused row differs from the accepted pair in one field, so a wrong acceptance points
    // at the check that failed.
    void loginChecksNamePasswordAndActive_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password") << "examiner"
                                        << "examiner-pass" << true;
        // Only the case of the last letter differs.
        QTest::newRow("wrong password") << "examiner"
                                        << "examiner-pasS" << false;
        // This password is valid, but for the administrator: a password must be checked against
        // the hash of the name given, not against all of them.
        QTest::newRow("another's password") << "examiner"
                                            << "admin-pass-1" << false;
        QTest::newRow("unknown name") << "nobody"
                                      << "examiner-pass" << false;
        // Account names are matched with their case, so "Examiner" is as unknown as "nobody".
        QTest::newRow("name in other case") << "Examiner"
                                            << "examiner-pass" << false;
        QTest::newRow("empty password") << "examiner"
                                        << "" << false;
    }
    void loginChecksNamePasswordAndActive() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        const LoginResult result = m_book->logIn(name, password);
        // Both sides are reduced to a bool so that one line serves every row. A refused row passes
        // on any outcome but Accepted, and the role is looked at only after a success.
        QCOMPARE(result.outcome == LoginResult::Outcome::Accepted, accepted);
        if (accepted) QCOMPARE(result.role, Role::Examiner);
    }

    // Switching an account off keeps its password: once it is on again, the same password is
    // accepted. The single refusal in between stays below the lock-out limit.
    void inactiveAccountCannotLogIn() {
        QVERIFY(m_book->setActive(QStringLiteral("examiner"), false));
        QCOMPARE(m_book->logIn(QStringLiteral("examiner"), QStringLiteral("examiner-pass")).outcome,
                 LoginResult::Outcome::Refused);
        QVERIFY(m_book->setActive(QStringLiteral("examiner"), true));
        QCOMPARE(m_book->logIn(QStringLiteral("examiner"), QStringLiteral("examiner-pass")).outcome,
                 LoginResult::Outcome::Accepted);
    }

    void fiveFailuresLockEveryLoginForAMinute() {
        // The loop starts at 1 and so makes one attempt fewer than the limit, four when the limit
        // is five. Each is an ordinary refusal; the attempt that reaches the limit already reports
        // the lock itself.
        for (int i = 1; i < AccountBook::kFailuresBeforeLock; ++i)
            QCOMPARE(m_book->logIn(QStringLiteral("examiner"), QStringLiteral("wrong")).outcome,
                     LoginResult::Outcome::Refused);
        const LoginResult fifth = m_book->logIn(QStringLiteral("examiner"), QStringLiteral("wrong"));
        QCOMPARE(fifth.outcome, LoginResult::Outcome::LockedOut);
        // The clock has not moved since the fifth failure, so the full minute is left.
        QCOMPARE(fifth.secondsLocked, 60);
        // Even the right password of another account waits, and so does a program started anew.
        m_now = m_now.addSecs(59);
        // The new book can know of the lock only from the database. With 59 of the 60 seconds gone
        // it must report 1 second left.
        makeBook();
        const LoginResult locked = m_book->logIn(QStringLiteral("مدير"), QStringLiteral("admin-pass-1"));
        QCOMPARE(locked.outcome, LoginResult::Outcome::LockedOut);
        QCOMPARE(locked.secondsLocked, 1);
        // The end is exact: at 60 seconds nothing is left, and the same login that was just held
        // back goes through.
        m_now = m_now.addSecs(1);
        QCOMPARE(m_book->secondsLocked(), 0);
        QCOMPARE(m_book->logIn(QStringLiteral("مدير"), QStringLiteral("admin-pass-1")).outcome,
                 LoginResult::Outcome::Accepted);
    }

    // Four failures, one success, four failures. If the success did not clear the count, the first
    // failure of the second loop would be the fifth in all and would return LockedOut instead of
    // Refused.
    void successResetsTheFailureCount() {
        for (int i = 1; i < AccountBook::kFailuresBeforeLock; ++i)
            m_book->logIn(QStringLiteral("examiner"), QStringLiteral("wrong"));
        QCOMPARE(m_book->logIn(QStringLiteral("examiner"), QStringLiteral("examiner-pass")).outcome,
                 LoginResult::Outcome::Accepted);
        for (int i = 1; i < AccountBook::kFailuresBeforeLock; ++i)
            QCOMPARE(m_book->logIn(QStringLiteral("examiner"), QStringLiteral("wrong")).outcome,
                     LoginResult::Outcome::Refused);
    }

    void failureThatCannotBeCountedLocks() {
        // RAISE(ABORT) makes the statement fail and undoes it, so the failure count cannot be
        // saved. Updates and inserts are both blocked, so it does not matter which of the two the
        // book uses to write its settings.
        QVERIFY(execSql(m_folder->settingsDatabase(),
                        QStringLiteral("CREATE TRIGGER frozen BEFORE UPDATE ON AccountSettings "
                                       "BEGIN SELECT RAISE(ABORT, 'read-only'); END")));
        QVERIFY(execSql(m_folder->settingsDatabase(),
                        QStringLiteral("CREATE TRIGGER frozen2 BEFORE INSERT ON AccountSettings "
                                       "BEGIN SELECT RAISE(ABORT, 'read-only'); END")));
        // One wrong password is enough here. If a failure that cannot be written down were merely
        // refused, passwords could be tried without end on a read-only file.
        QCOMPARE(m_book->logIn(QStringLiteral("examiner"), QStringLiteral("wrong")).outcome,
                 LoginResult::Outcome::LockedOut);
        // The lock holds although the file could not take it.
        QCOMPARE(m_book->logIn(QStringLiteral("examiner"), QStringLiteral("examiner-pass")).outcome,
                 LoginResult::Outcome::LockedOut);
        // The triggers are still in place, so this also shows that a right password is accepted
        // when the settings cannot be written.
        m_now = m_now.addSecs(60);
        QCOMPARE(m_book->logIn(QStringLiteral("examiner"), QStringLiteral("examiner-pass")).outcome,
                 LoginResult::Outcome::Accepted);
    }

    // Taking the clock from a stored end time would give three days and a minute, 259260 seconds,
    // after the clock goes back. The wait must stay at 60 seconds and then run out on the clock as
    // it now stands.
    void clockSetBackDoesNotStretchTheLock() {
        for (int i = 0; i < AccountBook::kFailuresBeforeLock; ++i)
            m_book->logIn(QStringLiteral("examiner"), QStringLiteral("wrong"));
        m_now = m_now.addDays(-3);
        QCOMPARE(m_book->secondsLocked(), 60);
        m_now = m_now.addSecs(60);
        QCOMPARE(m_book->secondsLocked(), 0);
    }

    // Switching off and demoting would each leave nobody able to manage accounts, so both are
    // refused while there is one administrator. As soon as the examiner is promoted, the first
    // administrator may step down.
    void theLastActiveAdministratorStays() {
        QVERIFY(!m_book->setActive(QStringLiteral("مدير"), false));
        QVERIFY(!m_book->setRole(QStringLiteral("مدير"), Role::Examiner));
        QVERIFY(m_book->setRole(QStringLiteral("examiner"), Role::Administrator));
        QVERIFY(m_book->setRole(QStringLiteral("مدير"), Role::Receptionist));
        // Read back from the book, since a true result alone would not show that the role was
        // changed.
        QCOMPARE(m_book->account(QStringLiteral("مدير"))->role, Role::Receptionist);
    }

    void weakPasswordsAndDuplicateNamesAreRefused() {
        // Seven characters under an unused name, so the length of the password is the only ground
        // for refusal.
        QVERIFY(!m_book->addAccount(QStringLiteral("short"), Role::Receptionist, QStringLiteral("1234567")));
        // Here the password is long enough and the name is taken.
        QVERIFY(!m_book->addAccount(QStringLiteral("examiner"), Role::Receptionist,
                                    QStringLiteral("another-pass")));
        // A name with a space at its start is refused, not trimmed; on a screen it would look the
        // same as the name without it.
        QVERIFY(!m_book->addAccount(QStringLiteral(" padded"), Role::Receptionist,
                                    QStringLiteral("another-pass")));
        // A change of password is held to a minimum length too, so a weak one cannot come in by
        // that way. Spaces inside a password are allowed, as the next call shows.
        QVERIFY(!m_book->setPassword(QStringLiteral("examiner"), QStringLiteral("short")));
        QVERIFY(m_book->setPassword(QStringLiteral("examiner"), QStringLiteral("a new password")));
        // The old password must stop working at once, and the refused setPassword above must not
        // have counted as the new one.
        QCOMPARE(m_book->logIn(QStringLiteral("examiner"), QStringLiteral("examiner-pass")).outcome,
                 LoginResult::Outcome::Refused);
        QCOMPARE(m_book->logIn(QStringLiteral("examiner"), QStringLiteral("a new password")).outcome,
                 LoginResult::Outcome::Accepted);
    }

    // A sample of each role's rights and limits, not the whole grid. RoleMay takes just the role
    // and the action, so no login is needed here.
    void rolesAllowWhatTheirWorkNeeds_data() {
        QTest::addColumn<Role>("role");
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("examiner scores") << Role::Examiner << Action::Score << true;
        QTest::newRow("examiner keys a sheet") << Role::Examiner << Action::AnswerSheet << true;
        QTest::newRow("examiner prints") << Role::Examiner << Action::Print << true;
        QTest::newRow("examiner no delete") << Role::Examiner << Action::Delete << false;
        QTest::newRow("examiner no settings") << Role::Examiner << Action::Settings << false;
        QTest::newRow("examiner no restore") << Role::Examiner << Action::Restore << false;
        QTest::newRow("examiner no plain backup") << Role::Examiner << Action::PlainBackup << false;
        QTest::newRow("receptionist registers") << Role::Receptionist << Action::Register << true;
        QTest::newRow("receptionist directory") << Role::Receptionist << Action::Directory << true;
        QTest::newRow("receptionist no results") << Role::Receptionist << Action::SeeResults << false;
        QTest::newRow("receptionist no test") << Role::Receptionist << Action::RunTest << false;
        QTest::newRow("receptionist no backup") << Role::Receptionist << Action::EncryptedBackup << false;
        QTest::newRow("administrator restores") << Role::Administrator << Action::Restore << true;
        QTest::newRow("administrator accounts") << Role::Administrator << Action::Accounts << true;
    }
    void rolesAllowWhatTheirWorkNeeds() {
        QFETCH(Role, role);
        QFETCH(Action, action);
        QFETCH(bool, allowed);
        QCOMPARE(RoleMay(role, action), allowed);
    }

    // An unknown name is checked against a hash made beforehand, so even the first refusal
    // after a start costs no more than a wrong password does: the hash is there as soon as
    // accounts that are on have opened, or as soon as they are turned on.
    void unknownNamesAreReadyBeforeTheFirstLogin() {
        // A second book on the file that m_book still has open, built without a clock function of
        // its own.
        AccountBook reopened(HashCost::minimal());
        QVERIFY(reopened.open(m_folder->settingsDatabase()));
        QVERIFY(reopened.enabled());
        // Asked before any login, so the hash must have been made by open and not on first use.
        QVERIFY(reopened.unknownNamesReady());

        TestProgramFolder other;
        AccountBook off(HashCost::minimal());
        QVERIFY(off.open(other.settingsDatabase()));
        QVERIFY(!off.unknownNamesReady());  // accounts off: no hash to pay for at every start
        QVERIFY(off.turnOn(QStringLiteral("admin"), QStringLiteral("admin-pass-2")));
        // Turning accounts on makes the hash straight away, with no need to open the book again.
        QVERIFY(off.unknownNamesReady());
        // The password is right for the administrator of this database, yet the unknown name is
        // refused like any wrong login.
        QCOMPARE(off.logIn(QStringLiteral("nobody"), QStringLiteral("admin-pass-2")).outcome,
                 LoginResult::Outcome::Refused);
    }

    void accountTablesAreAddedToAnOlderSettingsFileOnce() {
        TestProgramFolder older;
        // Proves the starting point: the folder's database has no audit table yet, so the tables
        // found below were added by open.
        QVERIFY(!queryValue(older.settingsDatabase(),
                            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'AuditTrail'"))
                     .toInt());
        AccountBook book(HashCost::minimal());
        QVERIFY(book.open(older.settingsDatabase()));
        QVERIFY(!book.enabled());
        // With nothing stored yet, the idle time falls back to ten minutes.
        QCOMPARE(book.idleMinutes(), 10);
        const QStringList tables{QStringLiteral("AccountSettings"), QStringLiteral("Accounts"),
                                 QStringLiteral("AuditTrail")};
        // Each name must appear exactly once in the schema: 0 would mean that open skipped the
        // table.
        for (const QString& table : tables)
            QCOMPARE(queryValue(older.settingsDatabase(),
                                QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"), {table})
                         .toInt(),
                     1);
        // A second open finds the tables already there and must still succeed; creating them
        // without asking would fail here.
        AccountBook again(HashCost::minimal());
        QVERIFY(again.open(older.settingsDatabase()));
    }
};

// The Q_OBJECT class is defined in this source file and not in a header, so the moc output has to
// be included here, after the class.
ZORV_TEST_MAIN(tst_AccountBook)
#include "tst_AccountBook.moc"
