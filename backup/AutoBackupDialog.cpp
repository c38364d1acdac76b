/*
 * Shows and stores the settings of the automatic backups, starts a backup at once, and lists the
 * finished ones for a restore. The settings database is the state shared with AutoBackup: save()
 * writes it, while backupNow() and fillList() read it afresh, so both go by what was stored and
 * not by unsaved controls. The copying is left to AutoBackup, whose signals move the bar and
 * refill the list. A restore hands a path to a BackupWindow; a file encrypted to the key is first
 * opened into a folder of its own and sealed there.
 */
#include "backup/AutoBackupDialog.h"

#include "backup/AutoBackup.h"
#include "backup/BackupSeal.h"
#include "backup/BackupWindow.h"
#include "backup/KeyBackup.h"
#include "accounts/NewPassphrase.h"
#include "shell/Accessibility.h"
#include "shell/Shell.h"
#include "shell/Skin.h"
#include "subjects/PersianCalendar.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <sqlite3.h>

namespace {

const QString kTitle = QStringLiteral("Zorv");
const QString kErrorTitle = QStringLiteral("خطا");

// The number of subjects in a plain backup, read without writing anything to it; -1 when it
// cannot be read.
qint64 subjectsIn(const QString& path) {
    // sqlite3_close and sqlite3_finalize accept null, so a failed open or prepare needs no way out
    // of its own: count simply stays -1. A file without an IDE table ends the same way, at the
    // prepare.
    sqlite3* db = nullptr;
    // The encoding turns a "?" or "#" in the path into %3F or %23, which would otherwise end the
    // file name within the URI. immutable=1 makes SQLite take no locks and look for no journal, so
    // listing a backup leaves nothing beside it.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded() + "?mode=ro&immutable=1";
    qint64 count = -1;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM IDE", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Kilobytes are rounded up, so a file of 1 byte shows 1 and not 0, and 1500 bytes give (1500 +
// 1023) / 1024 = 2. From 1 MiB on there is one decimal: 1572864 bytes show as 1.5.
QString sizeText(qint64 bytes) {
    if (bytes < 1024 * 1024) return QStringLiteral("%1 کیلوبایت").arg((bytes + 1023) / 1024);
    return QStringLiteral("%1 مگابایت").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

}  // namespace

// Fills the controls from the stored settings, then applies the permissions, then connects the
// signals. The first fillList() comes after the permission step because it sets the restore
// button's state once more.
AutoBackupDialog::AutoBackupDialog(Shell& shell, AutoBackup& backup, QWidget* parent)
    : QDialog(parent), m_shell(shell), m_backup(backup) {
    setObjectName(QStringLiteral("AutoBackupDialog"));
    setWindowTitle(QStringLiteral("پشتيبان گيري خودکار"));
    setLayoutDirection(Qt::RightToLeft);

    const AutoBackupSettings settings = ReadAutoBackupSettings(m_shell.installation.settingsDatabase());
    // No control shows the key or its parameters, so they are held here until save() writes them
    // back or setPassphrase() replaces them.
    m_publicKey = settings.publicKey;
    m_keyParameters = settings.keyParameters;

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_enabled = new QCheckBox(QStringLiteral("هر روز خودکار نسخه پشتيبان تهيه شود"), this);
    m_enabled->setObjectName(QStringLiteral("ChkAutoBackup"));
    m_enabled->setChecked(settings.enabled);
    form->addRow(m_enabled);

    auto* folderRow = new QHBoxLayout;
    // Shows the folder really in use: an empty stored value appears as the installation's backup
    // folder, and save() turns that folder back into the empty value.
    m_folder = new QLineEdit(settings.folderOf(m_shell.installation), this);
    m_folder->setObjectName(QStringLiteral("TxtAutoBackupFolder"));
    m_folder->setLayoutDirection(Qt::LeftToRight);
    m_folder->setAccessibleName(QStringLiteral("پوشه نسخه‌هاي پشتيبان خودکار"));
    m_chooseFolder = new QPushButton(QStringLiteral("---"), this);
    m_chooseFolder->setObjectName(QStringLiteral("CmdAutoBackupFolder"));
    m_chooseFolder->setAccessibleName(QStringLiteral("انتخاب پوشه نسخه‌هاي پشتيبان خودکار"));
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_chooseFolder);
    form->addRow(QStringLiteral("پوشه:"), folderRow);

    m_daily = new QSpinBox(this);
    m_daily->setObjectName(QStringLiteral("SpnAutoBackupDaily"));
    // The range must be set before the value: a new spin box stops at 99, so a stored 120 would be
    // cut to 99. A stored value outside the range is clamped (400 becomes 365), and the next
    // save() stores the clamped number.
    m_daily->setRange(1, 365);
    m_daily->setValue(settings.daily);
    form->addRow(QStringLiteral("نسخه‌هاي روزانه که نگه داشته مي‌شود:"), m_daily);
    m_weekly = new QSpinBox(this);
    m_weekly->setObjectName(QStringLiteral("SpnAutoBackupWeekly"));
    // Unlike the daily number this one may be 0, which keeps no weekly backups beyond the daily
    // ones.
    m_weekly->setRange(0, 520);
    m_weekly->setValue(settings.weekly);
    form->addRow(QStringLiteral("نسخه‌هاي هفتگي که نگه داشته مي‌شود:"), m_weekly);

    auto* encryptionRow = new QHBoxLayout;
    m_encrypted = new QCheckBox(QStringLiteral("نسخه‌هاي پشتيبان رمزدار باشند"), this);
    m_encrypted->setObjectName(QStringLiteral("ChkAutoBackupEncrypted"));
    // Without a key the box is ticked although nothing is encrypted yet; showEncryption() keeps it
    // disabled then, and save() stores encryption as off until a key exists.
    m_encrypted->setChecked(settings.encrypted || m_publicKey.isEmpty());
    m_passphrase = new QPushButton(QStringLiteral("گذرواژه پشتيبان"), this);
    m_passphrase->setObjectName(QStringLiteral("CmdAutoBackupPassphrase"));
    m_passphrase->setToolTip(QStringLiteral("فقط با اين گذرواژه نسخه‌هاي رمزدار باز مي‌شوند؛ در برنامه نگه داشته نمي‌شود"));
    encryptionRow->addWidget(m_encrypted, 1);
    encryptionRow->addWidget(m_passphrase);
    form->addRow(encryptionRow);

    m_save = new QPushButton(QStringLiteral("ذخيره"), this);
    m_save->setObjectName(QStringLiteral("CmdSaveAutoBackup"));
    form->addRow(m_save);

    auto* nowRow = new QHBoxLayout;
    m_now = new QPushButton(QStringLiteral("پشتيبان گيري همين حالا"), this);
    m_now->setObjectName(QStringLiteral("CmdBackupNow"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("PrgBackupNow"));
    // The same scale as AutoBackup's progress signal, which counts in thousandths, so its values
    // go into the bar unchanged.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->hide();
    nowRow->addWidget(m_now);
    nowRow->addWidget(m_progress, 1);
    layout->addLayout(nowRow);

    m_list = new QTableWidget(0, 5, this);
    m_list->setObjectName(QStringLiteral("LstAutoBackups"));
    m_list->setAccessibleName(QStringLiteral("نسخه‌هاي پشتيبان خودکار"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("تاريخ"), QStringLiteral("ساعت"), QStringLiteral("آزمودني‌ها"),
                                       QStringLiteral("اندازه"), QStringLiteral("مهر")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setMinimumSize(520, 200);
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    m_restore = new QPushButton(QStringLiteral("بازيابي نسخه انتخاب شده"), this);
    m_restore->setObjectName(QStringLiteral("CmdRestoreAutoBackup"));
    m_close = new QPushButton(QStringLiteral("خروج"), this);
    m_close->setObjectName(QStringLiteral("CmdCloseAutoBackup"));
    buttons->addWidget(m_restore);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    // In a dialog, Enter in a text field presses an auto-default button. Turning this off keeps
    // Enter in the folder box from starting a backup or a restore. It has to follow the creation
    // of the last button, since findChildren sees just those that exist.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
    // The encryption box and the passphrase button are left out of this list: they depend on
    // Action::Accounts and on the key, and showEncryption() sets them.
    const bool mayChange = m_shell.may(Action::Settings);
    for (QWidget* control : {static_cast<QWidget*>(m_enabled), static_cast<QWidget*>(m_folder),
                             static_cast<QWidget*>(m_chooseFolder), static_cast<QWidget*>(m_daily),
                             static_cast<QWidget*>(m_weekly), static_cast<QWidget*>(m_save)})
        if (!mayChange) {
            control->setEnabled(false);
            control->setToolTip(RefusedText());
        }
    if (!m_shell.may(Action::Restore)) {
        m_restore->setEnabled(false);
        m_restore->setToolTip(RefusedText());
    }
    showEncryption();

    connect(m_chooseFolder, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), m_folder->text());
        // An empty result means the choice was cancelled, and the folder in the box stays. A
        // chosen folder takes effect once it is saved.
        if (!folder.isEmpty()) m_folder->setText(QDir::toNativeSeparators(folder));
    });
    connect(m_save, &QPushButton::clicked, this, &AutoBackupDialog::save);
    connect(m_passphrase, &QPushButton::clicked, this, &AutoBackupDialog::setPassphrase);
    connect(m_now, &QPushButton::clicked, this, &AutoBackupDialog::backupNow);
    connect(m_restore, &QPushButton::clicked, this, &AutoBackupDialog::restoreChosen);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_backup, &AutoBackup::progress, this, [this](int thousandths) { m_progress->setValue(thousandths); });
    // Runs at the end of scheduled backups too, so the list follows those while the dialog is
    // open.
    connect(&m_backup, &AutoBackup::finished, this, [this](bool ok, const QString& pathOrReason) {
        m_progress->hide();
        m_now->setEnabled(true);
        fillList();
        // Set by backupNow() when the user asked for a backup. A property never set reads as
        // false, so a scheduled backup that nobody here waits for ends without a message box. It
        // is cleared before the message so that one request gives one message.
        if (!property("waitingForBackup").toBool()) return;
        setProperty("waitingForBackup", false);
        if (ok)
            m_shell.prompts.message(this, QStringLiteral("نسخه پشتيبان تهيه گرديد"), kTitle, Prompts::Icon::None);
        else
            m_shell.prompts.message(this, QStringLiteral("نسخه پشتيبان تهيه نشد: ") + pathOrReason, kErrorTitle,
                                    Prompts::Icon::Warning);
    });
    fillList();
    ApplyCurrentSkin(this, m_shell.installation);
    SetReadingTabOrder(this);
}

// Brings the encryption controls in line with the accounts, the user's permission and m_publicKey.
// It must run again whenever m_publicKey changes, as setPassphrase() does, or the box would stay
// disabled after the first key.
void AutoBackupDialog::showEncryption() {
    // Offered while accounts are on: then there is an administrator to hold the passphrase.
    const bool offered = m_shell.access != nullptr;
    m_encrypted->setVisible(offered);
    m_passphrase->setVisible(offered);
    const bool mayKey = m_shell.may(Action::Accounts);
    m_passphrase->setEnabled(mayKey);
    m_encrypted->setEnabled(mayKey && !m_publicKey.isEmpty());
    m_encrypted->setToolTip(m_publicKey.isEmpty() ? QStringLiteral("ابتدا گذرواژه پشتيبان را تعيين کنيد؛ تا آن زمان "
                                                                   "نسخه‌هاي پشتيبان بدون رمز و با مهر تهيه مي‌شوند")
                                                  : QString());
}

void AutoBackupDialog::save() {
    // Tested here as well as on the button, because setPassphrase() calls this method directly.
    if (!m_shell.may(Action::Settings)) {
        m_shell.prompts.message(this, RefusedText(), kErrorTitle, Prompts::Icon::Warning);
        return;
    }
    // Starts from the stored settings rather than from defaults, so that a user without
    // Action::Accounts, or a program with accounts off, leaves the stored key and encryption
    // choice as they are.
    AutoBackupSettings settings = ReadAutoBackupSettings(m_shell.installation.settingsDatabase());
    settings.enabled = m_enabled->isChecked();
    const QString folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
    // The default folder is stored as an empty string, so the setting follows the installation if
    // its backup folder changes. cleanPath makes spellings comparable: with a default of
    // D:/Zorv/Back, both D:/Zorv/Back/ and D:/Zorv/x/../Back count as the default.
    settings.folder = folder.isEmpty() || QDir::cleanPath(folder) == QDir::cleanPath(m_shell.installation.backupFolder())
                          ? QString()
                          : QDir::cleanPath(folder);
    settings.daily = m_daily->value();
    settings.weekly = m_weekly->value();
    if (m_shell.access && m_shell.may(Action::Accounts)) {
        settings.publicKey = m_publicKey;
        settings.keyParameters = m_keyParameters;
        // Encryption is never stored as on without a key to encrypt to, even when the box is
        // ticked.
        settings.encrypted = m_encrypted->isChecked() && !m_publicKey.isEmpty();
    }
    QString error;
    if (!WriteAutoBackupSettings(m_shell.installation.settingsDatabase(), settings, &error)) {
        m_shell.prompts.message(this, QStringLiteral("تنظيمات پشتيبان گيري خودکار ذخيره نشد.\n") + error, kErrorTitle,
                                Prompts::Icon::Warning);
        return;
    }
    m_shell.record(audit::Settings(), windowTitle());
    // Shows the path as it was stored: cleaned, or the default folder when the box had been
    // emptied. The list is then read from that folder.
    m_folder->setText(QDir::toNativeSeparators(settings.folderOf(m_shell.installation)));
    fillList();
    m_shell.prompts.message(this, QStringLiteral("تنظيمات پشتيبان گيري خودکار ذخيره شد"), kTitle, Prompts::Icon::None);
}

// Derives a new key pair from a passphrase asked for here, and keeps the public key and the
// derivation parameters. Backups already encrypted to an earlier key still need the earlier
// passphrase.
void AutoBackupDialog::setPassphrase() {
    if (!m_shell.may(Action::Accounts)) {
        m_shell.record(audit::Refused(), windowTitle());
        m_shell.prompts.message(this, RefusedText(), kErrorTitle, Prompts::Icon::Warning);
        return;
    }
    const std::optional<QString> passphrase = AskNewPassphrase(
        m_shell.prompts, this,
        QStringLiteral("گذرواژه نسخه‌هاي پشتيبان خودکار (دست کم %1 حرف؛ بدون آن بازيابي ممکن نيست و در برنامه نگه "
                       "داشته نمي‌شود):")
            .arg(kMinimumBackupPassphrase),
        kTitle, QStringLiteral("گذرواژه بايد دست کم %1 حرف باشد.").arg(kMinimumBackupPassphrase),
        QStringLiteral("گذرواژه و تکرار آن يکسان نيستند."), [this](const QString& why) {
            if (!why.isEmpty()) m_shell.prompts.message(this, why, kErrorTitle, Prompts::Icon::Warning);
        });
    if (!passphrase) return;
    // The derivation runs on the calling thread, so the dialog waits for it. Unless the
    // keyCostMinimal property is set on the dialog, the moderate cost is used.
    const BackupKey key = MakeBackupKey(*passphrase, property("keyCostMinimal").toBool() ? HashCost::minimal()
                                                                                          : HashCost::moderate());
    if (!key.valid()) {
        m_shell.prompts.message(this, QStringLiteral("کليد نسخه‌هاي پشتيبان ساخته نشد."), kErrorTitle,
                                Prompts::Icon::Warning);
        return;
    }
    // The order matters: showEncryption() enables the box by m_publicKey, and save() reads both
    // the key and the tick. save() also stores the other controls, so an unsaved folder or number
    // goes in with the new key.
    m_publicKey = key.publicKey;
    m_keyParameters = key.parameters;
    m_encrypted->setChecked(true);
    showEncryption();
    save();
}

void AutoBackupDialog::backupNow() {
    // Reads the stored choice, not the check box, because AutoBackup works from the stored
    // settings too. The permission asked for and the entry recorded thus fit the kind of backup
    // that will be made.
    const bool encrypted = ReadAutoBackupSettings(m_shell.installation.settingsDatabase()).encrypted;
    const Action action = encrypted ? Action::EncryptedBackup : Action::PlainBackup;
    if (!m_shell.may(action)) {
        m_shell.record(audit::Refused(), windowTitle());
        m_shell.prompts.message(this, RefusedText(), kErrorTitle, Prompts::Icon::Warning);
        return;
    }
    if (!m_backup.backupNow()) {
        // A scheduled backup is already running: its end is shown as this one's.
        setProperty("waitingForBackup", true);
        return;
    }
    m_shell.record(encrypted ? audit::EncryptedBackup() : audit::Backup(), QStringLiteral("همين حالا"));
    setProperty("waitingForBackup", true);
    m_now->setEnabled(false);
    // The bar may still hold the last value of an earlier backup, so it is reset before it is
    // shown.
    m_progress->setValue(0);
    m_progress->show();
}

void AutoBackupDialog::fillList() {
    const QString folder = ReadAutoBackupSettings(m_shell.installation.settingsDatabase()).folderOf(m_shell.installation);
    const QStringList names = AutoBackupsIn(folder);
    m_list->setRowCount(int(names.size()));
    for (int row = 0; row < names.size(); ++row) {
        const QString path = QDir(folder).filePath(names[row]);
        // Dereferenced without a test: this relies on AutoBackupsIn() returning just names that
        // AutoBackupTime() can read. Both must keep accepting the same form of name.
        const QDateTime when = *AutoBackupTime(names[row]);
        const bool encrypted = IsKeyBackup(path);
        // Reads the seal file alone and does not hash the backup, which keeps the listing quick.
        // The seal column therefore says that a well-formed seal lies beside the file, not that
        // the bytes match it; BackupWindow::restore() compares them. A missing and an unreadable
        // seal look the same here.
        const SealRead seal = encrypted ? SealRead{} : ReadSeal(path);
        const qint64 subjects = encrypted ? -1 : subjectsIn(path);
        const QString cells[] = {
            ToPersianDate(when.date(), 0),
            when.time().toString(QStringLiteral("HH:mm")),
            subjects < 0 ? QStringLiteral("—") : QString::number(subjects),
            sizeText(QFileInfo(path).size()),
            encrypted ? QStringLiteral("رمزدار")
            : seal.state == SealRead::State::Present ? QStringLiteral("مهر دارد")
                                                     : QStringLiteral("بدون مهر"),
        };
        // The 5 must agree with cells, the header labels and the table's column count. The full
        // path travels with the item, so restoreChosen() need not work out the folder again. The
        // table owns the items and deletes those they replace.
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setData(Qt::UserRole, path);
            m_list->setItem(row, column, item);
        }
    }
    // Names come newest first, so each refill moves the choice back to the newest backup.
    if (!names.isEmpty()) m_list->setCurrentCell(0, 0);
    // The permission is asked again because this line would otherwise enable a button that the
    // constructor had disabled.
    m_restore->setEnabled(!names.isEmpty() && m_shell.may(Action::Restore));
}

void AutoBackupDialog::restoreChosen() {
    const QTableWidgetItem* chosen = m_list->currentRow() >= 0 ? m_list->item(m_list->currentRow(), 0) : nullptr;
    if (!chosen) {
        m_shell.prompts.message(this, QStringLiteral("نسخه پشتيباني انتخاب نشده است"), kErrorTitle,
                                Prompts::Icon::Warning);
        return;
    }
    // A running backup copies the very subject database that a restore replaces, so the two are
    // kept apart.
    if (m_backup.isRunning()) {
        m_shell.prompts.message(this, QStringLiteral("نسخه پشتيبان در حال تهيه است؛ پس از پايان آن دوباره تلاش کنيد."),
                                kTitle, Prompts::Icon::Information);
        return;
    }
    QString path = chosen->data(Qt::UserRole).toString();
    // An encrypted backup is first opened with the passphrase into the data folder, under its own
    // name, and sealed there: the restore then checks those bytes as it checks any sealed backup.
    const QString opened = m_shell.installation.dataPath(QStringLiteral("auto-restore"));
    const auto cleanUp = [&opened] { QDir(opened).removeRecursively(); };
    if (IsKeyBackup(path)) {
        const std::optional<QString> passphrase =
            m_shell.prompts.inputSecret(this, QStringLiteral("گذرواژه نسخه‌هاي پشتيبان خودکار:"), kTitle);
        if (!passphrase) return;
        // Clears whatever an earlier restore left behind if the program was cut off before its own
        // clean-up. It waits until a passphrase was given, so a cancelled prompt changes nothing.
        cleanUp();
        QDir().mkpath(opened);
        // Keeps the backup's own file name, because the restore records the name of the file it
        // was given.
        const QString plain = opened + QLatin1Char('/') + QFileInfo(path).fileName();
        const KeyBackupResult result = DecryptWithPassphrase(path, plain, *passphrase);
        if (!result.ok()) {
            cleanUp();
            m_shell.prompts.message(
                this,
                result.outcome == KeyBackupResult::Outcome::WrongPassphraseOrDamaged
                    ? QStringLiteral("گذرواژه نادرست است يا فايل پشتيبان آسيب ديده است؛ اطلاعات بازيابي نشد.")
                : result.outcome == KeyBackupResult::Outcome::Io
                    ? QStringLiteral("اشکال در خواندن فايل پشتيبان: ") + result.detail
                    : QStringLiteral("فايل پشتيبان رمزدار آسيب ديده است؛ اطلاعات بازيابي نشد."),
                kErrorTitle, Prompts::Icon::Warning);
            return;
        }
        // Without this seal the restore would treat the opened file as an unsealed backup and add
        // its warning to the question.
        const std::optional<Seal> seal = SealOfFile(plain);
        if (!seal || !WriteSeal(plain, *seal)) {
            cleanUp();
            m_shell.prompts.message(this, QStringLiteral("فايل پشتيبان باز نشد."), kErrorTitle, Prompts::Icon::Warning);
            return;
        }
        path = plain;
    }
    // The backup window's own restore: its checks, its question, its messages; it ends the program.
    BackupWindow window(m_shell, {}, this);
    // The window is never shown; it is driven through two object names that must match those in
    // BackupWindow's constructor, as findChild returns null for an unknown name.
    window.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(path);
    // click() runs BackupWindow::restore() before it returns, so the opened file is still there
    // while it is being read and is removed afterwards. For a plain backup the folder does not
    // exist and the removal does nothing.
    window.findChild<QPushButton*>(QStringLiteral("VisualButtonEx3"))->click();
    cleanUp();
}
