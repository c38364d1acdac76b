/*
 * Sets up two seats of a clinic on one test server and drives their login, accounts and audit
 * windows, or the books and trails beneath them. Before each test seat A turns accounts on in its
 * own file and is migrated, and seat B then joins with nothing of its own, so whatever B knows has
 * come through the server. Most tests act on one seat and look from the other. Further
 * connections, opened with a seat's address, play more seats at work at once or try to tamper with
 * the trail under the seat's own database role.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ClinicServer.h"
#include "TestMain.h"
#include "TestServer.h"
#include "TestShell.h"
#include "accounts/AccountBook.h"
#include "accounts/AccountsDialog.h"
#include "accounts/AuditWindow.h"
#include "accounts/LoginDialog.h"
#include "accounts/Session.h"
#include "store/Database.h"
#include "store/ServerMigration.h"

// Several seats on one clinic server: one list of accounts, one lock-out, one audit trail, and a
// trail that the role the seats connect as cannot rewrite.
class tst_ServerAccounts final : public QObject {
    Q_OBJECT

    // One computer of the clinic, its accounts on the server.
    struct Seat {
        // The order of these members matters: the session is built on the book and the book on the
        // folder's installation, and members are destroyed in reverse, so each goes before what it
        // rests on.
        TestShell test;
        AccountBook book{HashCost::minimal()};
        std::unique_ptr<Session> session;
        // Kept so that a test can open further connections as the same database role.
        QString address;

        // On false the session is still null and the book's lastError tells why, so callers check
        // the result before they use the seat.
        bool open(const store::ServerSettings& settings) {
            address =
                TestServer::shared().address(settings, test.folder.path(QStringLiteral("server.pgpass")));
            // Must come before AccountDatabase is asked, since the installation decides which
            // database holds the accounts.
            test.shell.installation.useServer(address);
            if (!book.open(AccountDatabase(test.shell.installation))) return false;
            session = std::make_unique<Session>(book);
            return true;
        }
        // The dialog works on this seat's book, session and prompts, so the caller must let go of
        // it before the seat.
        std::unique_ptr<LoginDialog> login() {
            auto d = std::make_unique<LoginDialog>(test.shell.installation, book, *session, test.prompts);
            d->show();
            return d;
        }
    };

    // Gives the settings of two roles on one database: app, which the seats use, and owner, which
    // the last test uses for comparison.
    ClinicDatabase m_clinic;
    std::unique_ptr<Seat> m_a;
    std::unique_ptr<Seat> m_b;

    // The name is cleared first because the field may already hold one. The password field is not,
    // so a second attempt on the same dialog relies on the dialog having emptied it after the
    // first.
    static void logIn(LoginDialog& d, const QString& name, const QString& password) {
        auto* user = d.findChild<QLineEdit*>(QStringLiteral("TxtUser"));
        user->clear();
        user->insert(name);
        d.findChild<QLineEdit*>(QStringLiteral("TxtPassword"))->insert(password);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("CmdLogin")), Qt::LeftButton);
    }
    static QString status(LoginDialog& d) {
        return d.findChild<QLabel*>(QStringLiteral("LblStatus"))->text();
    }

private slots:
    void init() {
        m_clinic = SetUpClinicDatabase();
        QVERIFY2(m_clinic.isValid(), qPrintable(m_clinic.error));
        // Seat A turned accounts on while it kept its own file, then moved everything to the server.
        m_a = std::make_unique<Seat>();
        {
            // The local book lives in a block of its own, so it has closed the settings file
            // before the migration reads it.
            AccountBook local(HashCost::minimal());
            QVERIFY(local.open(m_a->test.folder.settingsDatabase()));
            QVERIFY(local.turnOn(QStringLiteral("مدير"), QStringLiteral("admin-pass")));
        }
        const QString address = TestServer::shared().address(
            m_clinic.app, m_a->test.folder.path(QStringLiteral("server.pgpass")));
        // Carries over the settings database along with the subjects, which is how the
        // administrator made above comes to exist on the server.
        const store::MigrationResult moved = store::MigrateSeatToServer(
            m_a->test.folder.subjectDatabase(), m_a->test.folder.settingsDatabase(), address);
        QVERIFY2(moved.ok, qPrintable(moved.message));
        QVERIFY2(m_a->open(m_clinic.app), qPrintable(m_a->book.lastError()));
        // Seat B never turned accounts on and migrated nothing.
        m_b = std::make_unique<Seat>();
        QVERIFY2(m_b->open(m_clinic.app), qPrintable(m_b->book.lastError()));
    }
    void cleanup() {
        for (Seat* seat : {m_a.get(), m_b.get()}) {
            // A seat is null when init stopped before making it.
            if (!seat) continue;
            QVERIFY2(seat->test.prompts.errors().isEmpty(),
                     qPrintable(seat->test.prompts.errors().join(QLatin1Char('\n'))));
            QVERIFY(seat->test.prompts.allAnswersUsed());
        }
        m_a.reset();
        m_b.reset();
    }

    void accountMadeOnOneSeatLogsInOnAnother() {
        // True although nothing was turned on here: the switch is part of what the seats share.
        QVERIFY(m_b->book.enabled());
        {
            // A's login and accounts windows are gone at the end of this block, before B logs in.
            auto login = m_a->login();
            logIn(*login, QStringLiteral("مدير"), QStringLiteral("admin-pass"));
            QCOMPARE(login->result(), int(QDialog::Accepted));
            AccountsDialog accounts(m_a->test.shell, m_a->book, *m_a->session, {});
            accounts.show();
            accounts.findChild<QLineEdit*>(QStringLiteral("TxtUserName"))->insert(QStringLiteral("sara"));
            // The role is picked by its position in the box and not by name, so the check further
            // down compares B's session with the role stored for the account.
            accounts.findChild<QComboBox*>(QStringLiteral("CmbRole"))->setCurrentIndex(2);
            accounts.findChild<QLineEdit*>(QStringLiteral("TxtPassword"))
                ->insert(QStringLiteral("sara-pass"));
            accounts.findChild<QLineEdit*>(QStringLiteral("TxtPassword2"))
                ->insert(QStringLiteral("sara-pass"));
            accounts.findChild<QPushButton*>(QStringLiteral("CmdAddUser"))->click();
        }
        auto login = m_b->login();
        logIn(*login, QStringLiteral("sara"), QStringLiteral("sara-pass"));
        QCOMPARE(login->result(), int(QDialog::Accepted));
        QCOMPARE(m_b->session->userName(), QStringLiteral("sara"));
        QCOMPARE(m_b->session->role(), m_a->book.account(QStringLiteral("sara"))->role);
        // Nothing of it went to either seat's own file.
        for (Seat* seat : {m_a.get(), m_b.get()}) {
            // Opens each seat's own settings file and not the server, to show that the new account
            // was written in one place.
            AccountBook local(HashCost::minimal());
            QVERIFY(local.open(seat->test.folder.settingsDatabase()));
            QVERIFY(!local.account(QStringLiteral("sara")));
        }
    }

    void failedLoginOnOneSeatCountsTowardTheLockOutOnAnother() {
        auto onA = m_a->login();
        // Four failures on A, one short of the limit, each answered with the plain refusal.
        for (int i = 1; i < AccountBook::kFailuresBeforeLock; ++i) {
            logIn(*onA, QStringLiteral("مدير"), QStringLiteral("wrong-%1").arg(i));
            QCOMPARE(status(*onA), QStringLiteral("نام کاربري يا رمز عبور نادرست است"));
        }
        auto onB = m_b->login();
        // B's first failure but the fifth in all. It locks only if the count is kept on the server
        // and not in each seat's memory.
        logIn(*onB, QStringLiteral("مدير"), QStringLiteral("wrong-5"));
        QVERIFY2(status(*onB).contains(QStringLiteral("پس از پنج بار ورود ناموفق")),
                 qPrintable(status(*onB)));
        QVERIFY(!onB->findChild<QPushButton*>(QStringLiteral("CmdLogin"))->isEnabled());
        // The lock holds on every seat, for the right password too.
        QVERIFY(m_a->book.secondsLocked() > 0);
        QCOMPARE(m_a->book.logIn(QStringLiteral("مدير"), QStringLiteral("admin-pass")).outcome,
                 LoginResult::Outcome::LockedOut);
    }

    // A login tried while the server cannot be reached is no wrong password: the seat says the
    // accounts could not be read and counts nothing toward the lock-out.
    void loginWhileTheServerIsAwayIsNeitherRefusedNorCounted() {
        auto onA = m_a->login();
        // The dialog is already open and its book connected, so the connection is lost in mid-use
        // and not at opening.
        QVERIFY(TestServer::shared().stop());
        logIn(*onA, QStringLiteral("مدير"), QStringLiteral("admin-pass"));
        // The text is taken and the server started again before anything about the login is
        // checked, since a failed check leaves the test and the shared server would stay down for
        // the tests after it.
        const QString said = status(*onA);
        QVERIFY(TestServer::shared().start());
        QVERIFY2(said.contains(QStringLiteral("خوانده نشد")), qPrintable(said));
        QVERIFY(onA->isVisible());
        // An enabled button shows that no lock was set on this seat.
        QVERIFY(onA->findChild<QPushButton*>(QStringLiteral("CmdLogin"))->isEnabled());
        // Four wrong passwords must all be plain refusals. Had the lost attempt been counted, the
        // last of them would be the fifth failure and return LockedOut.
        for (int i = 1; i < AccountBook::kFailuresBeforeLock; ++i)
            QCOMPARE(m_b->book.logIn(QStringLiteral("مدير"), QStringLiteral("wrong")).outcome,
                     LoginResult::Outcome::Refused);
        // The same dialog and book as before the stop, so the seat must find its way back to the
        // server by itself.
        logIn(*onA, QStringLiteral("مدير"), QStringLiteral("admin-pass"));
        QCOMPARE(onA->result(), int(QDialog::Accepted));
    }

    void auditRowWrittenOnOneSeatIsSeenInTheAuditWindowOnAnother() {
        auto onA = m_a->login();
        logIn(*onA, QStringLiteral("مدير"), QStringLiteral("admin-pass"));
        m_a->session->record(audit::Register(), QStringLiteral("کد 17 از رايانه الف"));
        auto onB = m_b->login();
        logIn(*onB, QStringLiteral("مدير"), QStringLiteral("admin-pass"));
        AuditWindow window(m_b->test.shell, *m_b->session);
        window.show();
        auto* table = window.findChild<QTableWidget*>(QStringLiteral("TblAudit"));
        // Gathers the text of all cells, so the test does not depend on the column that shows the
        // detail. A cell without an item gives a null pointer and is passed over.
        QStringList details;
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (table->item(row, column)) details << table->item(row, column)->text();
        QVERIFY2(details.contains(QStringLiteral("کد 17 از رايانه الف")),
                 qPrintable(details.join(QLatin1Char('|'))));
        // Both seats' rows form one chain.
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("LblVerdict"))
                    ->text()
                    .contains(QStringLiteral("دست نخورده")));
        // The trail is checked once more without the window, so a wrong verdict in the label
        // cannot hide a broken chain.
        QVERIFY(m_b->session->trail().verify().intact);
    }

    // Seats writing at the same moment: every row lands, in one chain, and every failed login
    // counts.
    void seatsAtWorkAtOnceKeepOneChainAndOneCount() {
        constexpr int kSeats = 4, kRows = 25;
        const QString address = m_a->address;
        std::vector<std::thread> seats;
        std::atomic<int> written{0};
        // Each thread opens a connection of its own, as a separate seat would. No test macros are
        // used inside: a thread that cannot open or append simply adds less to the counter, which
        // is compared after the join. The counter is captured by reference and outlives the
        // threads for the same reason.
        for (int seat = 0; seat < kSeats; ++seat)
            seats.emplace_back([&written, address, seat] {
                store::Database db;
                if (!db.open(address)) return;
                AuditTrail trail(db);
                for (int row = 0; row < kRows; ++row)
                    if (trail.append(QStringLiteral("seat %1").arg(seat), audit::Print())) ++written;
            });
        for (std::thread& seat : seats) seat.join();
        // Four seats with 25 rows each, so 100 appends must report success.
        QCOMPARE(written.load(), kSeats * kRows);
        const AuditVerification check = m_b->session->trail().verify();
        // Two seats that read the same last row and both built on it would fork the chain; verify
        // would then stop at the first row that does not fit.
        QVERIFY2(check.intact, qPrintable(QString::number(check.firstBrokenSeq)));
        // Exactly 100 rows, so nothing was lost and nothing else has written to the trail since
        // the database was set up.
        QCOMPARE(check.rows, kSeats * kRows);

        seats.clear();
        // Four threads with one wrong login each, then a fifth from seat A. If two threads read
        // the same count and both wrote back one more, the total would fall short and the fifth
        // would be Refused instead of LockedOut.
        for (int seat = 1; seat < AccountBook::kFailuresBeforeLock; ++seat)
            seats.emplace_back([address] {
                AccountBook book(HashCost::minimal());
                if (book.open(address)) book.logIn(QStringLiteral("مدير"), QStringLiteral("wrong"));
            });
        for (std::thread& seat : seats) seat.join();
        QCOMPARE(m_a->book.logIn(QStringLiteral("مدير"), QStringLiteral("wrong")).outcome,
                 LoginResult::Outcome::LockedOut);
    }

    void applicationRoleCannotRewriteTheTrail_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("delete") << QStringLiteral("DELETE FROM AuditTrail");
        QTest::newRow("update") << QStringLiteral("UPDATE AuditTrail SET Detail = 'x'");
        QTest::newRow("truncate") << QStringLiteral("TRUNCATE AuditTrail");
        QTest::newRow("drop") << QStringLiteral("DROP TABLE AuditTrail");
        // A trigger on inserts could interfere with rows still to be written, without touching
        // those already there.
        QTest::newRow("trigger") << QStringLiteral(
            "CREATE TRIGGER t BEFORE INSERT ON AuditTrail FOR EACH ROW EXECUTE FUNCTION "
            "suppress_redundant_updates_trigger()");
        // PostgreSQL looks for a table name among the temporary tables first, so one of this name
        // would hide the real trail from the session that made it.
        QTest::newRow("temporary table in its place")
            << QStringLiteral("CREATE TEMPORARY TABLE AuditTrail (Seq bigint)");
    }
    void applicationRoleCannotRewriteTheTrail() {
        QFETCH(QString, sql);
        // Puts at least one row into the trail, so that there is something to lose and a last hash
        // to compare.
        QVERIFY(m_a->session->trail().append(QStringLiteral("مدير"), audit::Login()));
        const QList<AuditRow> before = m_a->session->trail().rows();
        QVERIFY(!before.isEmpty());
        store::Database seat;
        QVERIFY(seat.open(m_a->address));
        QVERIFY2(!seat.exec(sql), "the application role changed the audit trail");
        // The statement must fail for want of rights. A typing error in the SQL or a lost
        // connection would also make exec return false but prove nothing. PostgreSQL words the
        // refusal in two ways, the second where only the owner may act.
        QVERIFY2(seat.lastError().contains(QStringLiteral("permission denied")) ||
                     seat.lastError().contains(QStringLiteral("must be owner")),
                 qPrintable(seat.lastError()));
        // Read through the other seat, so the answer comes from the server and not from anything
        // seat A may hold.
        const QList<AuditRow> after = m_b->session->trail().rows();
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.last().hash, before.last().hash);
        // What the program needs of it still works: adding a row and reading it.
        QVERIFY(m_a->session->trail().append(QStringLiteral("مدير"), audit::Settings()));
        QCOMPARE(m_b->session->trail().rows().size(), before.size() + 1);
    }

    // A seat that connects as a role that could rewrite the trail is told so at the administrator's
    // login; a seat on the application role is not.
    void administratorIsWarnedWhenTheSeatMayRewriteTheTrail() {
        auto onA = m_a->login();
        logIn(*onA, QStringLiteral("مدير"), QStringLiteral("admin-pass"));
        QCOMPARE(onA->result(), int(QDialog::Accepted));
        // No prompt at all has been shown on this seat, so its login raised no warning.
        QVERIFY(!m_a->test.prompts.last());

        // A third seat on the same database, different only in the role it connects as.
        Seat owner;
        QVERIFY2(owner.open(m_clinic.owner), qPrintable(owner.book.lastError()));
        auto login = owner.login();
        logIn(*login, QStringLiteral("مدير"), QStringLiteral("admin-pass"));
        QCOMPARE(login->result(), int(QDialog::Accepted));
        QVERIFY(owner.test.prompts.last());
        // The warning must name the setup script, so that the administrator learns what to run.
        QVERIFY2(owner.test.prompts.last()->text.contains(QStringLiteral("zorv-server-setup.sql")),
                 qPrintable(owner.test.prompts.last()->text));
    }
};

ZORV_TEST_MAIN(tst_ServerAccounts)
#include "tst_ServerAccounts.moc"
