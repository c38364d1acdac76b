/*
 * Shows one of two pages over an AccountBook: a form for the first administrator while accounts
 * are off, and the account list with its editing fields once they are on. showPage() picks the
 * page from what the book reports, at the start and after accounts are turned on or off. Apart
 * from turnOn(), the actions begin with allowed(); those that change something then read the
 * fields or the selected row, have the book store the change and leave an audit record through the
 * session. The hooks tell the owner about changes it may have to follow.
 */
#include "accounts/AccountsDialog.h"

#include "accounts/AccountBook.h"
#include "accounts/AuditWindow.h"
#include "accounts/Session.h"
#include "shell/Shell.h"
#include "shell/Skin.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Zorv");

QLineEdit* passwordBox(const char* name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEchoMode(QLineEdit::Password);
    return box;
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default, so pressing Enter in a text field would click one
    // of them; here an action needs its own click.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// The shell, book and session are kept as references and must therefore outlive the dialog.
AccountsDialog::AccountsDialog(Shell& shell, AccountBook& book, Session& session, Hooks hooks,
                               QWidget* parent)
    : QDialog(parent), m_shell(shell), m_book(book), m_session(session), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("FrmAccounts"));
    setWindowTitle(QStringLiteral("حساب هاي کاربري"));
    setLayoutDirection(Qt::RightToLeft);
    m_pages = new QStackedWidget(this);
    // The order fixes the page numbers: showPage() uses 0 for off and 1 for on.
    m_pages->addWidget(buildOffPage());
    m_pages->addWidget(buildOnPage());
    auto* close = button("CmdClose", QStringLiteral("خروج"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(close, 0, Qt::AlignLeft);
    ApplyCurrentSkin(this, shell.installation);
    showPage();
}

QWidget* AccountsDialog::buildOffPage() {
    auto* page = new QWidget(this);
    auto* note = new QLabel(
        QStringLiteral("حساب هاي کاربري خاموش است و هر کس پشت اين رايانه به همه اطلاعات دسترسي دارد.\n"
                       "با روشن کردن آن، برنامه پيش از باز شدن نام کاربري و رمز عبور مي خواهد. "
                       "ابتدا مدير برنامه را بسازيد."),
        page);
    note->setWordWrap(true);
    m_adminName = new QLineEdit(page);
    m_adminName->setObjectName(QStringLiteral("TxtAdminName"));
    // The same limit as in userNameProblem(), so typed or pasted text stops at 64 characters and
    // the message about length does not come up.
    m_adminName->setMaxLength(64);
    m_adminPassword = passwordBox("TxtAdminPassword", page);
    m_adminPassword2 = passwordBox("TxtAdminPassword2", page);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("نام کاربري مدير:"), m_adminName);
    form->addRow(QStringLiteral("رمز عبور:"), m_adminPassword);
    form->addRow(QStringLiteral("تکرار رمز عبور:"), m_adminPassword2);
    auto* turnOn = button("CmdTurnOn", QStringLiteral("روشن کردن حساب ها"), page);
    connect(turnOn, &QPushButton::clicked, this, &AccountsDialog::turnOn);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addWidget(turnOn, 0, Qt::AlignRight);
    return page;
}

QWidget* AccountsDialog::buildOnPage() {
    auto* page = new QWidget(this);
    m_table = new QTableWidget(page);
    m_table->setObjectName(QStringLiteral("TblAccounts"));
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("نام کاربري"), QStringLiteral("نقش"), QStringLiteral("وضعيت")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // selectedUser() returns one name, so a selection of several rows would promise more than the
    // buttons do.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_userName = new QLineEdit(page);
    m_userName->setObjectName(QStringLiteral("TxtUserName"));
    m_userName->setMaxLength(64);
    m_role = new QComboBox(page);
    m_role->setObjectName(QStringLiteral("CmbRole"));
    // The key travels as item data beside the Persian caption, so addAccount() and setRole() do
    // not depend on the wording. The first item added, Examiner, is the one preselected.
    for (Role role : {Role::Examiner, Role::Receptionist, Role::Administrator})
        m_role->addItem(RoleCaption(role), RoleKey(role));
    m_password = passwordBox("TxtPassword", page);
    m_password2 = passwordBox("TxtPassword2", page);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("نام کاربري:"), m_userName);
    form->addRow(QStringLiteral("نقش:"), m_role);
    form->addRow(QStringLiteral("رمز عبور:"), m_password);
    form->addRow(QStringLiteral("تکرار رمز عبور:"), m_password2);

    auto* add = button("CmdAddUser", QStringLiteral("افزودن حساب"), page);
    auto* password = button("CmdSetPassword", QStringLiteral("تغيير رمز حساب انتخاب شده"), page);
    auto* role = button("CmdSetRole", QStringLiteral("تغيير نقش حساب انتخاب شده"), page);
    auto* active = button("CmdToggleActive", QStringLiteral("فعال / غير فعال"), page);
    auto* audit = button("CmdAuditTrail", QStringLiteral("دفتر رويدادها"), page);
    auto* off = button("CmdTurnOff", QStringLiteral("خاموش کردن حساب ها"), page);
    connect(add, &QPushButton::clicked, this, &AccountsDialog::addAccount);
    connect(password, &QPushButton::clicked, this, &AccountsDialog::setPassword);
    connect(role, &QPushButton::clicked, this, &AccountsDialog::setRole);
    connect(active, &QPushButton::clicked, this, &AccountsDialog::toggleActive);
    connect(audit, &QPushButton::clicked, this, &AccountsDialog::openAuditTrail);
    connect(off, &QPushButton::clicked, this, &AccountsDialog::turnOff);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add, password, role, active}) buttons->addWidget(b);
    buttons->addStretch();

    m_idle = new QSpinBox(page);
    m_idle->setObjectName(QStringLiteral("SpnIdle"));
    // The lower bound matches setIdleMinutes(), which refuses anything below 1. A larger stored
    // value is clamped for display: 500 shows as 240, and becomes 240 only when saved.
    m_idle->setRange(1, 240);
    auto* saveIdle = button("CmdSaveIdle", QStringLiteral("ذخيره"), page);
    connect(saveIdle, &QPushButton::clicked, this, &AccountsDialog::saveIdleMinutes);
    auto* idle = new QHBoxLayout;
    idle->addWidget(new QLabel(QStringLiteral("قفل پس از چند دقيقه بيکاري:"), page));
    idle->addWidget(m_idle);
    idle->addWidget(saveIdle);
    idle->addStretch();
    idle->addWidget(audit);
    idle->addWidget(off);

    auto* editing = new QHBoxLayout;
    editing->addLayout(form, 1);
    editing->addLayout(buttons);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_table, 1);
    layout->addLayout(editing);
    layout->addLayout(idle);
    return page;
}

void AccountsDialog::showPage() {
    const bool on = m_book.enabled();
    m_pages->setCurrentIndex(on ? 1 : 0);
    if (on) {
        fillTable();
        m_idle->setValue(m_book.idleMinutes());
    }
    resize(on ? QSize(640, 480) : QSize(480, 260));
}

// setItem() takes ownership and deletes the item it replaces, and setRowCount() drops surplus
// rows, so the table can be refilled without clearing it. Column 0 must hold the bare user name,
// because selectedUser() uses its text as the key.
void AccountsDialog::fillTable() {
    const QList<Account> list = m_book.accounts();
    m_table->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        m_table->setItem(r, 0, new QTableWidgetItem(list[r].userName));
        m_table->setItem(r, 1, new QTableWidgetItem(RoleCaption(list[r].role)));
        m_table->setItem(
            r, 2, new QTableWidgetItem(list[r].active ? QStringLiteral("فعال") : QStringLiteral("غير فعال")));
    }
}

// An empty text stands for no selection, which cannot clash with a new account since
// userNameProblem() refuses empty names. currentRow() is -1 when there is none, and a cell may
// have no item.
QString AccountsDialog::selectedUser() const {
    const int row = m_table->currentRow();
    return row >= 0 && m_table->item(row, 0) ? m_table->item(row, 0)->text() : QString();
}

void AccountsDialog::say(const QString& text, bool problem) {
    m_shell.prompts.message(this, text, kTitle,
                            problem ? Prompts::Icon::Warning : Prompts::Icon::Information);
}

bool AccountsDialog::checkedPassword(QLineEdit* first, QLineEdit* second, QString* password) {
    *password = first->text();
    // Compared before the boxes are cleared; they are emptied whatever the result, so a failed try
    // means typing both again. The caller's string is filled even when false is returned and must
    // then be ignored.
    const bool same = first->text() == second->text();
    first->clear();
    second->clear();
    if (!same) {
        say(QStringLiteral("رمز عبور و تکرار آن يکسان نيستند"), true);
        return false;
    }
    if (const QString problem = AccountBook::passwordProblem(*password); !problem.isEmpty()) {
        say(problem, true);
        return false;
    }
    return true;
}

// Managing accounts belongs to an administrator once accounts are on.
bool AccountsDialog::allowed() {
    // Asked again for each action rather than once on opening, because turnOn() and turnOff()
    // change the answer while the dialog is open. While accounts are off anyone passes; with them
    // on, a missing sign-in is refused before may() is asked.
    if (m_book.enabled() && !(m_session.signedIn() && m_session.may(Action::Accounts))) {
        say(RefusedText(), true);
        return false;
    }
    return true;
}

void AccountsDialog::turnOn() {
    // Takes the place of allowed(): this action works only while accounts are off, when no sign-in
    // is asked for.
    if (m_book.enabled()) return;
    const QString name = m_adminName->text();
    if (const QString problem = AccountBook::userNameProblem(name); !problem.isEmpty()) {
        say(problem, true);
        return;
    }
    QString password;
    if (!checkedPassword(m_adminPassword, m_adminPassword2, &password)) return;
    if (!m_book.turnOn(name, password)) {
        say(QStringLiteral("حساب ها روشن نشد؛ تنظيمات ذخيره نشد"), true);
        return;
    }
    // Signing in at once matters because accounts are now on: without it allowed() would refuse
    // the next action, and the hook expects the new administrator to be signed in.
    m_session.signIn(name, Role::Administrator);
    m_session.record(audit::AccountChange(), QStringLiteral("روشن کردن حساب ها، مدير %1").arg(name));
    // Hooks are optional, and calling an empty std::function throws.
    if (m_hooks.turnedOn) m_hooks.turnedOn();
    say(QStringLiteral("حساب ها روشن شد؛ از اين پس برنامه پيش از باز شدن نام کاربري و رمز عبور مي خواهد"));
    showPage();
}

void AccountsDialog::turnOff() {
    if (!allowed()) return;
    if (!m_shell.prompts.askYesNo(
            this,
            QStringLiteral("با خاموش کردن حساب ها هر کس پشت اين رايانه به همه اطلاعات دسترسي دارد. "
                           "ادامه مي دهيد؟"),
            kTitle))
        return;
    // Recorded while accounts are still on; the other actions record after their change is stored.
    m_session.record(audit::AccountChange(), QStringLiteral("خاموش کردن حساب ها"));
    if (!m_book.turnOff()) {
        say(QStringLiteral("تنظيمات ذخيره نشد"), true);
        return;
    }
    if (m_hooks.turnedOff) m_hooks.turnedOff();
    showPage();
}

void AccountsDialog::addAccount() {
    if (!allowed()) return;
    const QString name = m_userName->text();
    // A bad or taken name returns before checkedPassword() empties the boxes, so the passwords
    // need not be typed again.
    if (const QString problem = AccountBook::userNameProblem(name); !problem.isEmpty()) {
        say(problem, true);
        return;
    }
    if (m_book.account(name)) {
        say(QStringLiteral("حسابي با اين نام کاربري هست"), true);
        return;
    }
    QString password;
    if (!checkedPassword(m_password, m_password2, &password)) return;
    // Dereferenced without a test because the box holds nothing but keys made by RoleKey(), which
    // RoleFromKey() has to be able to read back.
    const Role role = *RoleFromKey(m_role->currentData().toString());
    if (!m_book.addAccount(name, role, password)) {
        say(QStringLiteral("حساب ذخيره نشد"), true);
        return;
    }
    m_session.record(audit::AccountChange(),
                     QStringLiteral("افزودن %1 با نقش %2").arg(name, RoleCaption(role)));
    m_userName->clear();
    fillTable();
}

void AccountsDialog::setPassword() {
    if (!allowed()) return;
    // The account is the row marked in the table; the user name box plays no part.
    const QString name = selectedUser();
    if (name.isEmpty()) return say(QStringLiteral("يک حساب را انتخاب کنيد"), true);
    QString password;
    if (!checkedPassword(m_password, m_password2, &password)) return;
    if (!m_book.setPassword(name, password)) return say(QStringLiteral("رمز عبور ذخيره نشد"), true);
    m_session.record(audit::AccountChange(), QStringLiteral("تغيير رمز %1").arg(name));
    say(QStringLiteral("رمز عبور تغيير کرد"));
}

void AccountsDialog::setRole() {
    if (!allowed()) return;
    const QString name = selectedUser();
    if (name.isEmpty()) return say(QStringLiteral("يک حساب را انتخاب کنيد"), true);
    const Role role = *RoleFromKey(m_role->currentData().toString());
    // The sole active administrator cannot be given another role: the book refuses, and the table
    // stays as it was.
    if (!m_book.setRole(name, role))
        return say(QStringLiteral("نقش تغيير نکرد؛ برنامه دست کم يک مدير فعال لازم دارد"), true);
    m_session.record(audit::AccountChange(), QStringLiteral("نقش %1: %2").arg(name, RoleCaption(role)));
    fillTable();
}

void AccountsDialog::toggleActive() {
    if (!allowed()) return;
    const QString name = selectedUser();
    // Read afresh from the book, so the switch inverts the stored state and not the text in the
    // table. With no row selected the name is empty and no account matches, so one test covers
    // that case and an account that is gone.
    const auto existing = m_book.account(name);
    if (!existing) return say(QStringLiteral("يک حساب را انتخاب کنيد"), true);
    if (!m_book.setActive(name, !existing->active))
        return say(QStringLiteral("وضعيت تغيير نکرد؛ برنامه دست کم يک مدير فعال لازم دارد"), true);
    // existing was read before the change: if it says active, the account has just been turned
    // off.
    m_session.record(
        audit::AccountChange(),
        (existing->active ? QStringLiteral("غير فعال کردن %1") : QStringLiteral("فعال کردن %1")).arg(name));
    fillTable();
}

void AccountsDialog::saveIdleMinutes() {
    if (!allowed()) return;
    const int minutes = m_idle->value();
    if (!m_book.setIdleMinutes(minutes)) return say(QStringLiteral("تنظيمات ذخيره نشد"), true);
    m_session.record(audit::AccountChange(), QStringLiteral("قفل پس از %1 دقيقه").arg(minutes));
    if (m_hooks.idleMinutesChanged) m_hooks.idleMinutesChanged(minutes);
    say(QStringLiteral("ذخيره شد"));
}

void AccountsDialog::openAuditTrail() {
    if (!allowed()) return;
    // Can live on the stack, since exec() returns only after the window has been closed.
    AuditWindow window(m_shell, m_session, this);
    window.exec();
}
