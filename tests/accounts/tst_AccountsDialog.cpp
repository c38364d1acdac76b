/*
 * Works the accounts dialog and the audit window through their controls and checks the outcome in
 * the account book, the session and the trail. Accounts start off: a test either turns them on
 * through the dialog, which also signs the new administrator in, or sets up the book and the
 * session itself before it builds a window. The dialog holds references to the shell, book and
 * session, so these are made first in init and released after it. The last test alters a stored
 * audit row to see the window report it.
 */
#include "TestMain.h"
#include "TestShell.h"
#include "accounts/AccountBook.h"
#include "accounts/AccountsDialog.h"
#include "accounts/AuditWindow.h"
#include "accounts/Session.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

// The accounts section: turning accounts on with the first administrator, adding an examiner and
// a receptionist, and the audit window's filters and export.
class tst_AccountsDialog final : public QObject {
    Q_OBJECT
    std::unique_ptr<TestShell> m_test;
    std::unique_ptr<AccountBook> m_book;
    std::unique_ptr<Session> m_session;
    // Counts calls of the turnedOn hook, through which the dialog tells its owner that accounts
    // are now on.
    int m_turnedOn = 0;

    std::unique_ptr<AccountsDialog> dialog() {
        AccountsDialog::Hooks hooks;
        hooks.turnedOn = [this] { ++m_turnedOn; };
        auto d = std::make_unique<AccountsDialog>(m_test->shell, *m_book, *m_session, hooks);
        d->show();
        return d;
    }
    // Finds a control by object name, a line edit unless another type is given. A name that is not
    // there gives null.
    template <typename T = QLineEdit>
    static T* control(QWidget& w, const char* name) {
        return w.findChild<T*>(QLatin1String(name));
    }
    // Qt's test keyboard has no Persian letters: those are put in as a paste would.
    static void type(QWidget& w, const char* box, const QString& text) {
        // Cleared first, since insert adds to what the box already holds and the same boxes are
        // filled several times in one test.
        control(w, box)->clear();
        control(w, box)->insert(text);
    }
    void turnOn(AccountsDialog& d) {
        type(d, "TxtAdminName", QStringLiteral("مدير"));
        type(d, "TxtAdminPassword", QStringLiteral("admin-pass"));
        type(d, "TxtAdminPassword2", QStringLiteral("admin-pass"));
        control<QPushButton>(d, "CmdTurnOn")->click();
    }
    // Fills in and sends the form for a new account. Role index 0 is Examiner and 1 is
    // Receptionist; again is the repeated password, which a test may make different on purpose.
    void add(AccountsDialog& d, const QString& name, int roleIndex, const QString& password,
             const QString& again) {
        type(d, "TxtUserName", name);
        control<QComboBox>(d, "CmbRole")->setCurrentIndex(roleIndex);
        type(d, "TxtPassword", password);
        type(d, "TxtPassword2", again);
        control<QPushButton>(d, "CmdAddUser")->click();
    }

private slots:
    void init() {
        m_test = std::make_unique<TestShell>();
        m_book = std::make_unique<AccountBook>(HashCost::minimal());
        QVERIFY(m_book->open(m_test->folder.settingsDatabase()));
        m_session = std::make_unique<Session>(*m_book);
        m_turnedOn = 0;
    }
    void cleanup() {
        QVERIFY2(m_test->prompts.errors().isEmpty(),
                 qPrintable(m_test->prompts.errors().join(QLatin1Char('\n'))));
        QVERIFY(m_test->prompts.allAnswersUsed());
        m_session.reset();
        m_book.reset();
        m_test.reset();
    }

    // One click must do all of it: store the administrator, sign the session in under that name,
    // call the hook once and show the accounts table.
    void turningOnMakesTheFirstAdministratorAndSignsIn() {
        auto d = dialog();
        turnOn(*d);
        QVERIFY(m_book->enabled());
        QCOMPARE(m_turnedOn, 1);
        QCOMPARE(m_session->userName(), QStringLiteral("مدير"));
        QCOMPARE(m_session->role(), Role::Administrator);
        QCOMPARE(m_book->logIn(QStringLiteral("مدير"), QStringLiteral("admin-pass")).outcome,
                 LoginResult::Outcome::Accepted);
        QVERIFY(control<QTableWidget>(*d, "TblAccounts")->isVisible());
    }

    void turningOnNeedsMatchingSoundPassword_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        // Long enough but different in the last letter, so the comparison must refuse it.
        QTest::newRow("differ") << "admin-pass"
                                << "admin-pasz"
                                << "رمز عبور و تکرار آن يکسان نيستند";
        // Both entries match but have 5 characters, under the minimum of 8, so the length rule
        // must refuse them.
        QTest::newRow("short") << "admin"
                               << "admin"
                               << "رمز عبور بايد دست کم 8 حرف باشد";
    }
    void turningOnNeedsMatchingSoundPassword() {
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, message);
        auto d = dialog();
        type(*d, "TxtAdminName", QStringLiteral("مدير"));
        type(*d, "TxtAdminPassword", password);
        type(*d, "TxtAdminPassword2", again);
        control<QPushButton>(*d, "CmdTurnOn")->click();
        QCOMPARE(m_test->prompts.last()->text, message);
        QVERIFY(!m_book->enabled());
        // A refusal empties the password box, so the password has to be typed again.
        QVERIFY(control(*d, "TxtAdminPassword")->text().isEmpty());
    }

    void administratorAddsAnExaminerAndAReceptionist() {
        auto d = dialog();
        turnOn(*d);
        add(*d, QStringLiteral("sara"), 0, QStringLiteral("sara-pass"), QStringLiteral("sara-pass"));
        add(*d, QStringLiteral("reza"), 1, QStringLiteral("reza-pass"), QStringLiteral("reza-pass"));
        // The two passwords differ, so this account is not made. It adds no row to the table,
        // which ends with the administrator, sara and reza, and none to the trail.
        add(*d, QStringLiteral("ali"), 1, QStringLiteral("ali-pass1"), QStringLiteral("ali-pass2"));
        QCOMPARE(m_test->prompts.last()->text, QStringLiteral("رمز عبور و تکرار آن يکسان نيستند"));
        QCOMPARE(m_book->account(QStringLiteral("sara"))->role, Role::Examiner);
        QCOMPARE(m_book->account(QStringLiteral("reza"))->role, Role::Receptionist);
        QVERIFY(!m_book->account(QStringLiteral("ali")));
        QCOMPARE(control<QTableWidget>(*d, "TblAccounts")->rowCount(), 3);
        QStringList actions;
        for (const AuditRow& row : m_session->trail().rows()) actions << row.detail;
        QCOMPARE(actions, (QStringList{QStringLiteral("روشن کردن حساب ها، مدير مدير"),
                                       QStringLiteral("افزودن sara با نقش آزمونگر"),
                                       QStringLiteral("افزودن reza با نقش پذيرش")}));
    }

    // Accounts are on but the session belongs to an examiner. The name is free and the passwords
    // match and are long enough, so the role is the only ground for the refusal.
    void onlyAnAdministratorManagesAccounts() {
        QVERIFY(m_book->turnOn(QStringLiteral("مدير"), QStringLiteral("admin-pass")));
        m_session->signIn(QStringLiteral("sara"), Role::Examiner);
        auto d = dialog();
        add(*d, QStringLiteral("intruder"), 2, QStringLiteral("intruder1"), QStringLiteral("intruder1"));
        QCOMPARE(m_test->prompts.last()->text, RefusedText());
        QVERIFY(!m_book->account(QStringLiteral("intruder")));
    }

    void auditWindowFiltersAndExports() {
        m_session->signIn(QStringLiteral("مدير"), Role::Administrator);
        m_test->shell.access = m_session.get();
        // A detail beginning with = would be taken as a formula by a spreadsheet, which the export
        // check below depends on.
        m_session->trail().append(QStringLiteral("sara"), QStringLiteral("چاپ"),
                                  QStringLiteral("=cmd|' /C calc'!A0"));
        m_session->trail().append(QStringLiteral("reza"), QStringLiteral("ثبت نام آزمودني"),
                                  QStringLiteral("کد 4"));
        AuditWindow window(m_test->shell, *m_session);
        window.show();
        auto* table = control<QTableWidget>(window, "TblAudit");
        QCOMPARE(table->rowCount(), 2);
        control<QComboBox>(window, "CmbUser")->setCurrentText(QStringLiteral("reza"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("ثبت نام آزمودني"));
        // Index 0 lifts the user filter. The filters work together, so with reza still chosen the
        // action filter would leave no row, as the print entry is sara's.
        control<QComboBox>(window, "CmbUser")->setCurrentIndex(0);
        control<QComboBox>(window, "CmbAction")->setCurrentText(QStringLiteral("چاپ"));
        QCOMPARE(table->rowCount(), 1);
        QVERIFY(control<QLabel>(window, "LblVerdict")->text().contains(QStringLiteral("دست نخورده")));

        const QString path = m_test->folder.path(QStringLiteral("Back/audit.csv"));
        // The file name is queued before the click, which asks for it and writes the file before
        // returning.
        m_test->prompts.expectSaveFileName(path);
        control<QPushButton>(window, "CmdExport")->click();
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        // The apostrophe put before the = makes a spreadsheet read the cell as text.
        QVERIFY(text.contains(QStringLiteral(",'=cmd|' /C calc'!A0,")));
        QCOMPARE(text.count(QStringLiteral("\r\n")), 2);

        // Changes the second row behind the trail's back. That row is reza's, which the action
        // filter still hides, so the verdict must cover the stored trail and not just the rows on
        // screen.
        QVERIFY(execSql(m_test->folder.settingsDatabase(),
                        QStringLiteral("UPDATE AuditTrail SET Detail = 'x' WHERE Seq = 2")));
        // The window does not watch the file; refresh reads the trail again, and the verdict then
        // names row 2.
        window.refresh();
        QVERIFY(control<QLabel>(window, "LblVerdict")->text().contains(QStringLiteral("رديف 2")));
    }
};

ZORV_TEST_MAIN(tst_AccountsDialog)
#include "tst_AccountsDialog.moc"
