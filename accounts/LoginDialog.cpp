/*
 * Asks for a name and password, has the AccountBook judge them, and on success signs the person in
 * to the Session and closes as accepted. The same dialog serves as the lock, with the name fixed
 * and the window covering a screen. Attempts the book could judge are written to the audit trail,
 * whether they succeed or fail. While the book reports a lock-out, the login button stays disabled
 * and a one-second timer asks again until it ends.
 */
#include "accounts/LoginDialog.h"

#include "accounts/AccountBook.h"
#include "accounts/Session.h"
#include "shell/Prompts.h"
#include "shell/Skin.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

LoginDialog::LoginDialog(const Installation& installation, AccountBook& book, Session& session,
                         Prompts& prompts, Mode mode, QWidget* parent)
    : QDialog(parent), m_book(book), m_session(session), m_prompts(prompts), m_mode(mode) {
    setObjectName(QStringLiteral("FrmLogin"));
    setWindowTitle(mode == Mode::Login ? QStringLiteral("ورود به برنامه")
                                       : QStringLiteral("برنامه قفل شده است"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("LoginBox"));
    box->setFixedWidth(360);
    auto* form = new QFormLayout;
    m_user = new QLineEdit(box);
    m_user->setObjectName(QStringLiteral("TxtUser"));
    m_user->setMaxLength(64);
    m_password = new QLineEdit(box);
    m_password->setObjectName(QStringLiteral("TxtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("نام کاربري:"), m_user);
    form->addRow(QStringLiteral("رمز عبور:"), m_password);

    auto* heading = new QLabel(
        mode == Mode::Login
            ? QStringLiteral("براي ورود نام کاربري و رمز عبور خود را وارد کنيد")
            : QStringLiteral("برنامه پس از مدتي بيکاري قفل شد؛ براي ادامه رمز عبور خود را وارد کنيد"),
        box);
    heading->setWordWrap(true);
    m_status = new QLabel(box);
    m_status->setObjectName(QStringLiteral("LblStatus"));
    m_status->setWordWrap(true);
    // A red that reads on the light skins and the dark ones alike.
    m_status->setStyleSheet(QStringLiteral("color: rgb(225, 60, 60); font-weight: bold;"));

    m_login = new QPushButton(QStringLiteral("ورود"), box);
    m_login->setObjectName(QStringLiteral("CmdLogin"));
    // Enter in either box presses this button. While it is disabled Enter does nothing, so a
    // lock-out holds for the keyboard too.
    m_login->setDefault(true);
    m_quit = new QPushButton(QStringLiteral("خروج از برنامه"), box);
    m_quit->setObjectName(QStringLiteral("CmdQuit"));
    // Without this, the button would become the default when focused, and Enter would quit instead
    // of logging in.
    m_quit->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_login);
    buttons->addWidget(m_quit);

    auto* inner = new QVBoxLayout(box);
    inner->addWidget(heading);
    inner->addLayout(form);
    inner->addWidget(m_status);
    inner->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(box, 0, Qt::AlignCenter);
    outer->addStretch();

    // The name is taken from the session and cannot be edited, so tryLogin checks the password of
    // the person already signed in. The filled background keeps the windows beneath from showing
    // through.
    if (mode == Mode::Lock) {
        m_user->setText(session.userName());
        m_user->setReadOnly(true);
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setAutoFillBackground(true);
    }

    m_lockTimer = new QTimer(this);
    m_lockTimer->setInterval(1000);
    connect(m_lockTimer, &QTimer::timeout, this, &LoginDialog::tick);
    connect(m_login, &QPushButton::clicked, this, &LoginDialog::tryLogin);
    connect(m_quit, &QPushButton::clicked, this, &QDialog::reject);
    ApplyCurrentSkin(this, installation);
    // The lock-out belongs to the book, not to this dialog: opening a new dialog during one starts
    // with login disabled and the remaining time shown.
    if (const int seconds = m_book.secondsLocked(); seconds > 0) showLockOut(seconds);
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::showEvent(QShowEvent* event) {
    // Locked, the dialog covers the whole screen the windows are on.
    if (m_mode == Mode::Lock) {
        // Taken anew on each show, so the lock follows its parent to another screen; without a
        // parent it uses the primary one.
        QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) setGeometry(screen->geometry());
    }
    QDialog::showEvent(event);
    (m_mode == Mode::Lock ? m_password : m_user)->setFocus();
}

// Called for the first notice and again from each tick, so it must stay harmless when repeated:
// restarting the running timer just begins another second.
void LoginDialog::showLockOut(int seconds) {
    m_status->setText(
        QStringLiteral("پس از پنج بار ورود ناموفق، ورود تا %1 ثانيه ديگر ممکن نيست").arg(seconds));
    m_login->setEnabled(false);
    m_lockTimer->start();
}

void LoginDialog::tick() {
    // The remaining time is read from the book each second instead of being counted down here, so
    // a late or missed tick cannot release the button early.
    const int seconds = m_book.secondsLocked();
    if (seconds > 0) {
        showLockOut(seconds);
        return;
    }
    m_lockTimer->stop();
    m_login->setEnabled(true);
    m_status->setText(QStringLiteral("اکنون مي توانيد دوباره وارد شويد"));
}

void LoginDialog::tryLogin() {
    // tryLogin is public and can be called without the button, so the lock-out is checked here as
    // well.
    if (!m_login->isEnabled()) return;
    const QString name = m_user->text();
    const QString password = m_password->text();
    // Cleared before the outcome is known, so the password does not stay in the box after any kind
    // of attempt.
    m_password->clear();
    const LoginResult result = m_book.logIn(name, password);
    // The accounts could not be read, which says nothing about the password. It is therefore shown
    // as a database error and not entered in the trail as a failed login.
    if (result.outcome == LoginResult::Outcome::Unavailable) {
        m_status->setText(QStringLiteral("حساب‌ها خوانده نشد؛ دوباره بکوشید.") + QLatin1Char('\n') +
                          m_book.database().lastError());
        m_password->setFocus();
        return;
    }
    const bool known = m_book.account(name).has_value();
    if (result.outcome == LoginResult::Outcome::Accepted) {
        m_session.signIn(name, result.role);
        // The detail is empty for an ordinary login and says "after lock" when the program was
        // unlocked, so the two can be told apart in the trail.
        m_session.record(audit::Login(), m_mode == Mode::Login ? QString() : QStringLiteral("پس از قفل"));
        m_status->clear();
        // Shown before accept(), while the dialog can still be the parent of the messages. The
        // findings warn the administrator but do not stop the login.
        if (result.role == Role::Administrator) reportAuditTrail();
        accept();
        return;
    }
    // The name is written down only when it is an account's: a password typed into the name
    // box must not land in the trail.
    m_session.trail().append(known ? name : QStringLiteral("(نام ناشناخته)"), audit::FailedLogin());
    if (result.outcome == LoginResult::Outcome::LockedOut) {
        showLockOut(result.secondsLocked);
        return;
    }
    m_status->setText(QStringLiteral("نام کاربري يا رمز عبور نادرست است"));
    m_password->setFocus();
}

// Two separate findings: the server account could alter rows, and a row has in fact been altered
// or removed. Either can occur without the other, so both messages may appear, one after the
// other.
void LoginDialog::reportAuditTrail() {
    const AuditVerification check = m_session.trail().verify();
    if (check.rewritable)
        m_prompts.message(this,
                          QStringLiteral("برنامه با کاربری به سرور وصل است که مي تواند رديف هاي دفتر رويدادها را "
                                         "تغيير دهد يا پاک کند. سرور را با پرونده «\u2066%1\u2069» آماده کنيد و "
                                         "همه رايانه ها را با کاربر برنامه (zorv_app) وصل کنيد.")
                              .arg(QString::fromLatin1(store::kServerSetupFile)),
                          QStringLiteral("هشدار"), Prompts::Icon::Warning);
    // The number of the first broken row is used only past this point, when the chain is not
    // intact.
    if (check.intact) return;
    m_prompts.message(this,
                      QStringLiteral("رديف %1 دفتر رويدادها بيرون از برنامه تغيير کرده يا پاک شده است؛ "
                                     "دفتر رويدادها از اين رديف به بعد قابل اعتماد نيست.")
                          .arg(check.firstBrokenSeq),
                      QStringLiteral("هشدار"), Prompts::Icon::Warning);
}

// QDialog answers Escape with reject(), the same result as the quit button. That still holds in
// Login mode; in Lock mode the key is swallowed.
void LoginDialog::keyPressEvent(QKeyEvent* event) {
    // Escape does not slip past a lock.
    if (event->key() == Qt::Key_Escape && m_mode == Mode::Lock) return;
    QDialog::keyPressEvent(event);
}
