/*
 * Runs the dialog that picks a local database file or a shared PostgreSQL server, tries the server
 * out, fills it and stores the choice. The widgets themselves hold the state: typed() reads them
 * into a ServerSettings and trialAddress() into a connection address, and testing, migrating and
 * saving all work from those two. save() makes its own check of the server, calls migrate() if the
 * database is empty and the user agrees, and only then writes the password and the settings.
 * Checks and copying run inside the click that started them, so the dialog waits until they
 * return.
 */
#include "settings/DatabaseSettings.h"

#include "shell/Installation.h"
#include "shell/Prompts.h"
#include "shell/Shell.h"
#include "shell/Skin.h"
#include "store/ServerMigration.h"
#include "store/ServerPassword.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("Zorv");
}

DatabaseSettings::DatabaseSettings(Shell& shell, QWidget* parent) : QDialog(parent), m_shell(shell) {
    setObjectName(QStringLiteral("DatabaseSettings"));
    setWindowTitle(QStringLiteral("پایگاه داده"));
    setLayoutDirection(Qt::RightToLeft);

    auto* layout = new QVBoxLayout(this);
    // The window grows with a long result rather than squeezing the boxes.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Both radio buttons have the same parent, so Qt keeps them exclusive: checking one unchecks
    // the other.
    m_local = new QRadioButton(QStringLiteral("همین رایانه (پرونده DBZorv.mdb در پوشه برنامه)"), this);
    m_local->setObjectName(QStringLiteral("OptLocal"));
    m_server = new QRadioButton(QStringLiteral("سرور درمانگاه (PostgreSQL، مشترک میان چند رایانه)"), this);
    m_server->setObjectName(QStringLiteral("OptServer"));
    layout->addWidget(m_local);
    layout->addWidget(m_server);

    auto* form = new QFormLayout;
    // Addresses, names, passwords and paths are typed left to right even though the dialog itself
    // runs right to left.
    const auto box = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setMinimumWidth(260);
        return edit;
    };
    m_host = box("TxtHost");
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("TxtPort"));
    // The spin box also holds a loaded port to this range, so a stored 0 would appear as 1.
    m_port->setRange(1, 65535);
    m_port->setLayoutDirection(Qt::LeftToRight);
    // A port is written as server configurations write it, in Latin digits.
    m_port->setLocale(QLocale::c());
    m_database = box("TxtDatabase");
    m_user = box("TxtUser");
    m_password = box("TxtPassword");
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("نشانی سرور:"), m_host);
    form->addRow(QStringLiteral("درگاه:"), m_port);
    form->addRow(QStringLiteral("نام پایگاه داده:"), m_database);
    form->addRow(QStringLiteral("نام کاربر:"), m_user);
    form->addRow(QStringLiteral("گذرواژه:"), m_password);
    // The server is trusted only through a certificate signed by the clinic's own CA.
    m_certificate = box("TxtCertificate");
    m_chooseCertificate = new QPushButton(QStringLiteral("انتخاب…"), this);
    m_chooseCertificate->setObjectName(QStringLiteral("CmdCertificate"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box
    // would then press one of them.
    m_chooseCertificate->setAutoDefault(false);
    auto* certificateRow = new QHBoxLayout;
    certificateRow->addWidget(m_certificate, 1);
    certificateRow->addWidget(m_chooseCertificate);
    form->addRow(QStringLiteral("گواهی مرکز صدور (CA) درمانگاه:"), certificateRow);
    layout->addLayout(form);
    m_caOnly = new QCheckBox(QStringLiteral("نام سرور در گواهی آن نیست؛ فقط امضای مرکز صدور بررسی شود"), this);
    m_caOnly->setObjectName(QStringLiteral("ChkCaOnly"));
    layout->addWidget(m_caOnly);
    m_caOnlyNote = new QLabel(QStringLiteral("با این انتخاب، نام سرور با گواهی آن سنجیده نمی‌شود: هر سروری که گواهی‌اش را "
                                             "همین مرکز صدور امضا کرده باشد پذیرفته می‌شود. آن را فقط وقتی بگزینید که "
                                             "نشانی سرور در گواهی آمدنی نیست."),
                                this);
    m_caOnlyNote->setObjectName(QStringLiteral("LblCaOnly"));
    m_caOnlyNote->setWordWrap(true);
    // Shown only while the box above is ticked, as the warning concerns that choice alone.
    m_caOnlyNote->setVisible(false);
    layout->addWidget(m_caOnlyNote);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("PrgMigrate"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->hide();
    layout->addWidget(m_progress);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("LblResult"));
    m_result->setWordWrap(true);
    m_result->setMinimumWidth(440);
    layout->addWidget(m_result);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // As with the certificate button, Enter in a box must not start a test, a migration or a
        // save.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_test = button("CmdTest", QStringLiteral("آزمایش اتصال"));
    m_migrate = button("CmdMigrate", QStringLiteral("انتقال داده‌ها به سرور"));
    m_save = button("CmdSave", QStringLiteral("ذخیره"));
    m_cancel = button("CmdCancel", QStringLiteral("انصراف"));
    layout->addLayout(buttons);

    const store::ServerSettings stored = store::ServerSettings::load(m_shell.installation.serverSettingsFile());
    (stored.useServer ? m_server : m_local)->setChecked(true);
    m_host->setText(stored.host);
    m_port->setValue(stored.port);
    m_database->setText(stored.database);
    m_user->setText(stored.user);
    // A stored path whose file is gone leaves the box empty, so a certificate has to be chosen
    // again instead of an outdated path being kept.
    if (QFile::exists(stored.rootCertificate)) m_certificate->setText(stored.rootCertificate);
    // Incomplete stored settings leave this unticked, so checking the host name is the starting
    // point until someone turns it off.
    m_caOnly->setChecked(stored.isComplete() && !stored.checkHostName);
    // Set by hand because the toggled signal is not connected yet.
    m_caOnlyNote->setVisible(m_caOnly->isChecked());
    // The stored password is never put in the box; the placeholder only says that there is one. An
    // empty box then means the stored password stays in use, both in trialAddress() and in save().
    if (stored.isComplete() && passwords().password(stored))
        m_password->setPlaceholderText(QStringLiteral("(ذخیره شده؛ برای تغییر، گذرواژه تازه را بنویسید)"));

    // Connected after the stored values are in place, so loading them sets off no slots. One
    // button's signal is enough, since m_local toggles whenever the choice changes in either
    // direction.
    connect(m_local, &QRadioButton::toggled, this, &DatabaseSettings::placeChosen);
    connect(m_caOnly, &QCheckBox::toggled, m_caOnlyNote, &QWidget::setVisible);
    connect(m_chooseCertificate, &QPushButton::clicked, this, &DatabaseSettings::chooseCertificate);
    connect(m_test, &QPushButton::clicked, this, &DatabaseSettings::testConnection);
    connect(m_migrate, &QPushButton::clicked, this, &DatabaseSettings::migrate);
    // A save that returns false leaves the dialog open with everything still typed in.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save()) accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the enabled state for the loaded choice, which no signal has announced.
    placeChosen();
    ApplyCurrentSkin(this, m_shell.installation);
}

// Only greys out the server controls and keeps their contents, so switching to this computer and
// back loses nothing. Save and cancel are left out because they serve both choices.
void DatabaseSettings::placeChosen() {
    const bool server = m_server->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_host, m_port, m_database, m_user, m_password, m_certificate,
                                                         m_chooseCertificate, m_caOnly, m_test, m_migrate})
        w->setEnabled(server);
}

// Blanks around pasted text are trimmed here, so each caller sees the same values. The password is
// not part of the settings and is read, untrimmed, where it is needed.
store::ServerSettings DatabaseSettings::typed() const {
    store::ServerSettings settings;
    settings.useServer = m_server->isChecked();
    settings.host = m_host->text().trimmed();
    settings.port = m_port->value();
    settings.database = m_database->text().trimmed();
    settings.user = m_user->text().trimmed();
    settings.rootCertificate = m_certificate->text().trimmed();
    // The tick box asks the opposite question: ticked means the host name is not checked.
    settings.checkHostName = !m_caOnly->isChecked();
    return settings;
}

void DatabaseSettings::chooseCertificate() {
    const QString chosen =
        m_shell.prompts.openFileName(this, QStringLiteral("گواهی مرکز صدور درمانگاه"), QFileInfo(m_certificate->text()).path(),
                                     QStringLiteral("گواهی (*.crt *.pem *.cer);;همه پرونده‌ها (*)"));
    // An empty answer leaves the current path as it was.
    if (!chosen.isEmpty()) m_certificate->setText(chosen);
}

// Built anew on each call from the installation's account folder and keyring choice, so the dialog
// keeps no password store of its own.
store::ServerPasswordStore DatabaseSettings::passwords() const {
    return store::ServerPasswordStore(m_shell.installation.accountFolder(), m_shell.installation.usesKeyring());
}

// A typed password takes precedence over the stored one, which lets a new password be tried before
// save() keeps it.
QString DatabaseSettings::trialAddress() const {
    const store::ServerSettings settings = typed();
    if (m_password->text().isEmpty()) return passwords().address(settings);
    return settings.addressWithPassword(passwords().passwordFile(), m_password->text());
}

void DatabaseSettings::showResult(const QString& text, bool good) {
    m_result->setText(text);
    m_result->setProperty("good", good);
}

// Stores nothing. A server that answers with an empty database passes here, while save() treats
// that case separately.
bool DatabaseSettings::testConnection() {
    const store::ServerSettings settings = typed();
    if (!settings.isComplete()) {
        showResult(QStringLiteral("نشانی سرور، نام پایگاه داده و نام کاربر را بنویسید."), false);
        return false;
    }
    // Override cursors form a stack, so each one set needs exactly one restore, before any message
    // box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const store::ConnectionCheck check = store::CheckServer(trialAddress(), settings.displayName());
    QApplication::restoreOverrideCursor();
    showResult(check.message, check.ok);
    return check.ok;
}

bool DatabaseSettings::migrate() {
    const store::ServerSettings settings = typed();
    if (!settings.isComplete()) {
        showResult(QStringLiteral("نشانی سرور، نام پایگاه داده و نام کاربر را بنویسید."), false);
        return false;
    }
    m_progress->setValue(0);
    m_progress->show();
    // The progress callback below lets events run during the copy, so the whole dialog is disabled
    // to keep a second migration or a save from starting inside this one.
    setEnabled(false);
    const store::MigrationResult result = store::MigrateSeatToServer(
        m_shell.installation.localSubjectDatabase(), m_shell.installation.settingsDatabase(), trialAddress(),
        [this](qint64 done, qint64 total) {
            // Multiplying first keeps the fraction: 50 of 200 gives 5000 / 200 = 25. A total of 0
            // counts as finished and avoids dividing by zero.
            m_progress->setValue(total > 0 ? int(done * 100 / total) : 100);
            // Lets the bar repaint. Clicks and keys are held back by Qt and delivered later, not
            // dropped.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return true;
        });
    // Controls that placeChosen() disabled one by one stay disabled when the dialog is enabled
    // again.
    setEnabled(true);
    // Fills the bar even if the last progress report stopped short of the end or none came.
    if (result.ok) m_progress->setValue(100);
    showResult(result.message, result.ok);
    // The hook is optional and runs only after a fresh copy, not when the result says the data had
    // been moved before.
    if (result.ok && !result.alreadyDone && m_shell.migrationVerified) m_shell.migrationVerified(this);
    return result.ok;
}

bool DatabaseSettings::save() {
    const store::ServerSettings settings = typed();
    const Installation& installation = m_shell.installation;
    if (settings.useServer) {
        if (!settings.isComplete()) {
            showResult(QStringLiteral("نشانی سرور، نام پایگاه داده و نام کاربر را بنویسید."), false);
            return false;
        }
        // Only a server that answers and holds the subject tables is kept: a choice that does not
        // work would leave this seat without its database at the next start.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Checked again here even after a successful test, because the boxes may have changed
        // since.
        const store::ConnectionCheck check = store::CheckServer(trialAddress(), settings.displayName());
        QApplication::restoreOverrideCursor();
        // An empty database is shown as not good although the server answered, since the choice
        // cannot be kept yet.
        showResult(check.message, check.ok && !check.empty);
        if (!check.ok) {
            m_shell.prompts.message(this, QStringLiteral("این انتخاب ذخیره نشد.\n") + check.message, kTitle,
                                    Prompts::Icon::Warning);
            return false;
        }
        if (check.empty) {
            const bool move = m_shell.prompts.askYesNo(
                this,
                QStringLiteral("پایگاه داده سرور «%1» هنوز خالی است. داده‌های این رایانه اکنون به آن منتقل شود؟\n"
                               "بی انتقال، این انتخاب ذخیره نمی‌شود.")
                    .arg(settings.displayName()),
                kTitle, Prompts::Icon::Question);
            // Answering no skips migrate() altogether. Either way out leaves both the settings and
            // the password unwritten.
            if (!move || !migrate()) return false;
        }
    }
    // The password goes to this OS account's own store, never beside the shared settings. A second
    // account that only gives its password leaves the shared settings as the first one wrote them
    // (it may not be allowed to write them).
    const store::ServerSettings stored = store::ServerSettings::load(installation.serverSettingsFile());
    // A missing file counts as changed, so the first save always creates it. For a local choice
    // only useServer is compared, and edits in the greyed server boxes do not count. Certificate
    // paths are compared in absolute form, so a relative and a full spelling of one file match.
    const bool unchanged = QFile::exists(installation.serverSettingsFile()) && stored.useServer == settings.useServer &&
                           (!settings.useServer ||
                            (stored.host == settings.host && stored.port == settings.port &&
                             stored.database == settings.database && stored.user == settings.user &&
                             stored.checkHostName == settings.checkHostName &&
                             QFileInfo(settings.rootCertificate).absoluteFilePath() ==
                                 QFileInfo(stored.rootCertificate).absoluteFilePath()));
    // The order matters: if the password cannot be kept, the evaluation stops there and the shared
    // file is not touched. A local choice or an empty password box skips the first write, and
    // unchanged settings skip the second.
    const bool saved = (!settings.useServer || m_password->text().isEmpty() ||
                        passwords().save(settings, m_password->text())) &&
                       (unchanged || settings.save(installation.serverSettingsFile()));
    if (!saved) {
        m_shell.prompts.message(this, QStringLiteral("انتخاب پایگاه داده ذخیره نشد."), kTitle, Prompts::Icon::Warning);
        return false;
    }
    // Nothing is reconnected here; the message tells the user that the choice applies from the
    // next start.
    m_shell.prompts.message(this,
                            settings.useServer
                                ? QStringLiteral("از اجرای بعدی، برنامه پرونده آزمودنی‌ها را از سرور «%1» می‌خواند.")
                                      .arg(settings.displayName())
                                : QStringLiteral("از اجرای بعدی، برنامه پرونده آزمودنی‌ها را از همین رایانه می‌خواند."),
                            kTitle, Prompts::Icon::Information);
    return true;
}
