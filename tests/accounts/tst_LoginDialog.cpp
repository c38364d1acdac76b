/*
 * Drives the login dialog through its real widgets, found by object name, and checks what the
 * session, the audit trail and the prompts hold afterwards. The shell supplies the folder and the
 * scripted prompts, the book holds two accounts, and the session is built on the book; the dialog
 * works on all of them by reference. The idle lock tests need none of this: they give a lock a
 * short limit and count how often its callback runs.
 */
#include "TestMain.h"
#include "TestShell.h"
#include "accounts/AccountBook.h"
#include "accounts/IdleLock.h"
#include "accounts/LoginDialog.h"
#include "accounts/Session.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

// The login dialog as a person uses it, and the idle lock.
class tst_LoginDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<TestShell> m_shell;
    // The session refers to the book and the book's file lies in the shell's folder, so they are
    // declared, and so destroyed, in an order that keeps each one's support alive.
    std::unique_ptr<AccountBook> m_book;
    std::unique_ptr<Session> m_session;

    // Each call makes a new dialog over the same book and session, so a test can tell what is
    // remembered outside a dialog.
    std::unique_ptr<LoginDialog> dialog(LoginDialog::Mode mode = LoginDialog::Mode::Login) {
        return std::make_unique<LoginDialog>(m_shell->shell.installation, *m_book, *m_session,
                                             m_shell->prompts, mode);
    }
    static void type(LoginDialog& d, const QString& name, const QString& password) {
        auto* user = d.findChild<QLineEdit*>(QStringLiteral("TxtUser"));
        // In lock mode the name is read-only, so the name argument is ignored there.
        if (!user->isReadOnly()) {
            user->clear();
            QTest::keyClicks(user, name);
        }
        // The keys are added to whatever the box holds. A second attempt in the same dialog
        // therefore works only because the dialog empties the box after a refusal.
        QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("TxtPassword")), password);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("CmdLogin")), Qt::LeftButton);
    }
    // Gives each row as user|action, leaving out the times, which differ from run to run.
    QStringList trail() {
        QStringList rows;
        for (const AuditRow& row : m_session->trail().rows())
            rows << row.userName + QLatin1Char('|') + row.action;
        return rows;
    }

private slots:
    void init() {
        m_shell = std::make_unique<TestShell>();
        m_book = std::make_unique<AccountBook>(HashCost::minimal());
        QVERIFY(m_book->open(m_shell->folder.settingsDatabase()));
        // Accounts are turned on with the administrator first, then the receptionist is added. The
        // tests use these two names, roles and passwords.
        QVERIFY(m_book->turnOn(QStringLiteral("admin"), QStringLiteral("admin-pass")));
        QVERIFY(m_book->addAccount(QStringLiteral("sara"), Role::Receptionist, QStringLiteral("sara-pass")));
        m_session = std::make_unique<Session>(*m_book);
    }
    void cleanup() {
        // An error prompt that a test didn't expect, or a scripted answer that was never asked
        // for, fails the test here.
        QVERIFY2(m_shell->prompts.errors().isEmpty(),
                 qPrintable(m_shell->prompts.errors().join(QLatin1Char('\n'))));
        QVERIFY(m_shell->prompts.allAnswersUsed());
        m_session.reset();
        m_book.reset();
        m_shell.reset();
    }

    void rightPasswordSignsInWithTheRole() {
        auto d = dialog();
        d->show();
        type(*d, QStringLiteral("sara"), QStringLiteral("sara-pass"));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(m_session->userName(), QStringLiteral("sara"));
        // One allowed and one refused action show that the session took over the receptionist's
        // role and not simply a signed-in state.
        QVERIFY(m_session->may(Action::Register));
        QVERIFY(!m_session->may(Action::Score));
        QCOMPARE(trail(), QStringList{QStringLiteral("sara|ورود")});
    }

    void wrongPasswordIsRefusedAndRecordedWithoutIt() {
        auto d = dialog();
        d->show();
        // The password is valid, but for the other account, so it must be checked against the name
        // typed with it.
        type(*d, QStringLiteral("sara"), QStringLiteral("admin-pass"));
        // A password typed into the name box is not written down either.
        type(*d, QStringLiteral("sara-pass"), QStringLiteral("x"));
        QVERIFY(d->isVisible());
        QVERIFY(!m_session->signedIn());
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("LblStatus"))->text(),
                 QStringLiteral("نام کاربري يا رمز عبور نادرست است"));
        QVERIFY(d->findChild<QLineEdit*>(QStringLiteral("TxtPassword"))->text().isEmpty());
        // A known name is recorded as it is. A name without an account is replaced by a fixed
        // text, because it may be a password typed into the wrong box.
        QCOMPARE(trail(), (QStringList{QStringLiteral("sara|ورود ناموفق"),
                                       QStringLiteral("(نام ناشناخته)|ورود ناموفق")}));
        for (const AuditRow& row : m_session->trail().rows())
            QVERIFY(!row.detail.contains(QLatin1String("pass")));
    }

    void fifthFailureLocksTheDialogAndSaysSo() {
        auto d = dialog();
        d->show();
        // The fifth failure starts the wait, and the status line names its 60 seconds.
        for (int i = 0; i < 5; ++i) type(*d, QStringLiteral("sara"), QStringLiteral("wrong"));
        auto* login = d->findChild<QPushButton*>(QStringLiteral("CmdLogin"));
        QVERIFY(!login->isEnabled());
        QVERIFY(
            d->findChild<QLabel*>(QStringLiteral("LblStatus"))->text().contains(QStringLiteral("60 ثانيه")));
        // The right password does not get through while locked, nor in a dialog opened anew.
        d->tryLogin();
        QVERIFY(!m_session->signedIn());
        // This dialog saw no failures itself, yet its button is disabled from the start, so the
        // lock is kept outside the dialog.
        auto again = dialog();
        QVERIFY(!again->findChild<QPushButton*>(QStringLiteral("CmdLogin"))->isEnabled());
    }

    void administratorIsWarnedOfAChangedTrail() {
        m_session->trail().append(QStringLiteral("sara"), QStringLiteral("چاپ"));
        // The change touches each row present, so the first broken one is row 1. It is made in the
        // file directly, past the trail.
        QVERIFY(execSql(m_shell->folder.settingsDatabase(),
                        QStringLiteral("UPDATE AuditTrail SET UserName = 'admin'")));
        auto d = dialog();
        d->show();
        type(*d, QStringLiteral("admin"), QStringLiteral("admin-pass"));
        // A broken trail brings a warning but doesn't keep the administrator out.
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(m_shell->prompts.last());
        QCOMPARE(m_shell->prompts.last()->icon, Prompts::Icon::Warning);
        // The space after the number keeps row 10 or 11 from passing as row 1.
        QVERIFY(m_shell->prompts.last()->text.contains(QStringLiteral("رديف 1 ")));
    }

    void lockTakesOnlyTheSignedInPerson() {
        // The session is signed in directly, without a dialog, so that the lock has someone to
        // wait for.
        m_session->signIn(QStringLiteral("sara"), Role::Receptionist);
        auto d = dialog(LoginDialog::Mode::Lock);
        d->show();
        auto* user = d->findChild<QLineEdit*>(QStringLiteral("TxtUser"));
        QCOMPARE(user->text(), QStringLiteral("sara"));
        QVERIFY(user->isReadOnly());
        // Escape would close an ordinary dialog; the lock must stay open.
        QTest::keyClick(d.get(), Qt::Key_Escape);
        QVERIFY(d->isVisible());
        // The administrator's password is right for another account only, so even it doesn't open
        // sara's lock.
        type(*d, {}, QStringLiteral("admin-pass"));
        QVERIFY(d->isVisible());
        type(*d, {}, QStringLiteral("sara-pass"));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(m_session->userName(), QStringLiteral("sara"));
    }

    void idleProgramLocks() {
        int locks = 0;
        // The counter is captured by reference and declared before the lock, so it outlives the
        // callback that uses it.
        IdleLock lock(std::chrono::milliseconds(50), [&locks] { ++locks; });
        QTRY_VERIFY_WITH_TIMEOUT(locks >= 1, 5000);
    }

    void inputPutsTheLockOff() {
        int locks = 0;
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        IdleLock lock(std::chrono::milliseconds(300), [&locks] { ++locks; });
        // Ten keys 60 ms apart take at least 600 ms, twice the limit, while no pause comes near
        // 300 ms. The count stays 0 only if each key starts the wait anew.
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(60);
            QTest::keyClick(&window, Qt::Key_A);
        }
        QCOMPARE(locks, 0);
        QTRY_VERIFY_WITH_TIMEOUT(locks == 1, 5000);
    }

    void testInProgressIsNeverInterrupted() {
        int locks = 0;
        QDialog test;
        test.setObjectName(QStringLiteral("FrmTest"));
        test.show();
        IdleLock lock(std::chrono::milliseconds(30), [&locks] { ++locks; });
        // Ten times the idle limit passes with the test window visible. Hiding it is then enough
        // to let the lock run, with no input in between.
        QTest::qWait(300);
        QCOMPARE(locks, 0);
        test.hide();
        QTRY_VERIFY_WITH_TIMEOUT(locks >= 1, 5000);
    }
};

ZORV_TEST_MAIN(tst_LoginDialog)
#include "tst_LoginDialog.moc"
