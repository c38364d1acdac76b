#include "backup/BackupWindow.h"

#include "accounts/EncryptedBackup.h"
#include "accounts/NewPassphrase.h"
#include "accounts/Session.h"
#include "shell/Accessibility.h"
#include "shell/Skin.h"
#include "shell/Twips.h"
#include "backup/BackupSeal.h"
#include "backup/CopyFileChunked.h"
#include "backup/DatabaseCheck.h"
#include "backup/ProgramFiles.h"
#include "store/Database.h"
#include "store/ServerMigration.h"
#include "subjects/PersianCalendar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextOption>
#include <QTimer>

#include <chrono>
#include <future>
#include <system_error>

namespace {

const QString kTitle = QStringLiteral("Zorv");
const QString kErrorTitle = QStringLiteral("خطا");

const QString kHelpText = QStringLiteral(
    "راهنمای پشتیبان‌گیری و بازیابی اطلاعات\n"
    "\n"
    "برای تهیه نسخه پشتیبان:\n"
    "۱- روی دکمه «---» کنار کادر بالا کلیک کنید.\n"
    "۲- در پنجره‌ای که باز می‌شود جای ذخیره نسخه پشتیبان را انتخاب کنید و روی «ذخیره» کلیک کنید.\n"
    "۳- روی دکمه BACKUP کلیک کنید و صبر کنید تا پیام «نسخه پشتيبان تهيه گرديد» نمایش داده شود.\n"
    "\n"
    "هر چند وقت یک بار نسخه پشتیبان تهیه کنید تا اگر رایانه دچار خرابی شد یا سیستم‌عامل دوباره نصب شد، "
    "اطلاعات آزمودنی‌ها را بتوانید بازگردانید.\n"
    "اگر قرار است سیستم‌عامل دوباره نصب شود، نسخه پشتیبان را روی درایوی غیر از درایو سیستم‌عامل نگه "
    "دارید و پس از نصب، آن را بازیابی کنید.\n"
    "\n"
    "برای بازیابی اطلاعات:\n"
    "۱- روی دکمه «---» کنار کادر پایین کلیک کنید.\n"
    "۲- آخرین نسخه پشتیبانی را که ذخیره کرده‌اید انتخاب کنید و روی «باز کردن» کلیک کنید.\n"
    "۳- روی دکمه REASTOR کلیک کنید و به پرسش برنامه پاسخ «بله» بدهید.\n"
    "۴- صبر کنید تا پیام «بازيابي اطلاعات انجام شد» نمایش داده شود.\n"
    "\n"
    "پس از پشتیبان‌گیری یا بازیابی، برنامه بسته می‌شود.\n"
    "موفق باشید.");

const QString kCopyFailed = QStringLiteral("اشکال در ايجاد نسخه پشتيباني") + QStringLiteral("\r\n");
const QString kNotSubjectDatabase =
    QStringLiteral("فایل انتخاب‌شده نسخه پشتیبان اطلاعات این برنامه نیست؛ اطلاعات بازیابی نشد.");
const QString kDamagedSource = QStringLiteral(
    "فایل انتخاب‌شده آسیب دیده است و اطلاعات آن کامل یا درست نیست؛ اطلاعات بازیابی نشد.");
const QString kDamagedBackup =
    QStringLiteral("رونوشت پایگاه داده آسیب دیده است؛ نسخه پشتیبان ذخیره نشد.");
const QString kIncompleteBackup =
    QStringLiteral("رونوشت پایگاه داده همه جدول‌ها و ستون‌های اطلاعات آزمودنی‌ها را ندارد؛ نسخه پشتیبان ذخیره نشد.");

const QString kRestoreQuestion = QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟");
const QString kUnsealedNote =
    QStringLiteral("این نسخه پشتیبان مهر ندارد (فایل «.sha256» کنار آن نیست)؛ آسیب‌دیدگی آن را نمی‌توان بررسی کرد.");
const QString kCostTooHigh = QStringLiteral(
    "فايل پشتيبان رمزدار کليدي پرهزينه‌تر از هر کليدي که اين برنامه مي‌سازد مي‌خواهد و از اين برنامه نيست؛ "
    "اطلاعات بازيابي نشد.");

// Starts with a Persian word, so that the box reads the whole text right to left.
QString foreignSource(const QString& found) {
    return QStringLiteral("فایل انتخاب‌شده چیزهایی دارد که این برنامه نمی‌سازد (%1)؛ اطلاعات بازیابی نشد.").arg(found);
}
QString foreignBackup(const QString& found) {
    return QStringLiteral("رونوشت پایگاه داده چیزهایی دارد که این برنامه نمی‌سازد (%1)؛ نسخه پشتیبان ذخیره نشد.")
        .arg(found);
}

const QString kPassphraseMismatch = QStringLiteral("گذرواژه و تکرار آن يکسان نيستند؛ نسخه پشتيبان تهيه نشد.");
const QString kWrongPassphrase =
    QStringLiteral("گذرواژه نادرست است يا فايل پشتيبان آسيب ديده است؛ اطلاعات بازيابي نشد.");
const QString kDamagedEncrypted = QStringLiteral("فايل پشتيبان رمزدار آسيب ديده است؛ اطلاعات بازيابي نشد.");

// The window repaints, its clock runs and a close is noticed while a copy is made and checked.
void eventPass() { QCoreApplication::processEvents(); }

// The seal of a file, worked out on a thread of its own while the caller goes on; wait() gives it
// with the window's event passes meanwhile.
class SealInBackground final {
public:
    explicit SealInBackground(const QString& path) {
        const auto work = [path] {
            QString error;
            std::optional<Seal> seal = SealOfFile(path, {}, &error);
            return std::make_pair(seal, error);
        };
        try {
            m_result = std::async(std::launch::async, work);
        } catch (const std::system_error&) {
            m_result = std::async(std::launch::deferred, work);
        }
    }
    std::pair<std::optional<Seal>, QString> wait() {
        while (m_result.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) eventPass();
        return m_result.get();
    }

private:
    std::future<std::pair<std::optional<Seal>, QString>> m_result;
};

// Starts with a Persian word, so that the box reads the whole text right to left.
QString programFileRefusal(const QString& name) {
    return QStringLiteral("فایل «%1» از فایل‌های خود برنامه است و نسخه پشتیبان نمی‌تواند جای آن را بگیرد؛ "
                          "نام یا پوشه دیگری برای نسخه پشتیبان انتخاب کنید.")
        .arg(name);
}

}  // namespace

BackupWindow::BackupWindow(Shell& shell, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_shell(shell),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    setObjectName(QStringLiteral("Frmbackup"));
    setWindowTitle(QStringLiteral("Back up ...  Reastor"));
    setFixedSize(twipsSize(6600, 3360));

    const auto button = [this](const QString& name, const QString& caption, const QRect& place) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setGeometry(place);
        b->setAutoDefault(false);
        return b;
    };
    const auto pathBox = [this](const QString& name, const QRect& place) {
        auto* box = new QLineEdit(this);
        box->setObjectName(name);
        box->setGeometry(place);
        // A path reads left to right, the default name's Persian words inside it included.
        box->setLayoutDirection(Qt::LeftToRight);
        return box;
    };
    const auto label = [this](const QString& name, const QRect& place) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setGeometry(place);
        return l;
    };

    // Right to left: the action button first, then the path, then its dialog button.
    m_label1 = label(QStringLiteral("Label1"), twipsRect(3960, 180, 2400, 360));
    m_label1->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_label2 = label(QStringLiteral("Label2"), twipsRect(240, 180, 2400, 360));
    m_label2->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_label3 = label(QStringLiteral("Label3"), twipsRect(2640, 180, 1320, 360));
    m_label3->hide();

    m_backup = button(QStringLiteral("VisualButtonEx2"), QStringLiteral("BACKUP"), twipsRect(4920, 780, 1440, 420));
    m_text1 = pathBox(QStringLiteral("Text1"), twipsRect(840, 810, 3960, 360));
    m_b1 = button(QStringLiteral("b1"), QStringLiteral("---"), twipsRect(240, 800, 540, 380));
    m_restore = button(QStringLiteral("VisualButtonEx3"), QStringLiteral("REASTOR"), twipsRect(4920, 1380, 1440, 420));
    m_text2 = pathBox(QStringLiteral("Text2"), twipsRect(840, 1410, 3960, 360));
    m_b2 = button(QStringLiteral("b2"), QStringLiteral("---"), twipsRect(240, 1400, 540, 380));
    m_text1->setAccessibleName(QStringLiteral("مسير فايل پشتيبان"));
    m_b1->setAccessibleName(QStringLiteral("انتخاب مسير فايل پشتيبان"));
    m_text2->setAccessibleName(QStringLiteral("مسير فايل بازيابي"));
    m_b2->setAccessibleName(QStringLiteral("انتخاب فايل بازيابي"));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setGeometry(twipsRect(240, 2040, 6120, 300));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->hide();

    m_command3 = button(QStringLiteral("Command3"), QStringLiteral("راهنما"), twipsRect(4920, 2640, 1440, 420));
    m_command1 = button(QStringLiteral("Command1"), QStringLiteral("خروج"), twipsRect(240, 2640, 1440, 420));
    // The same backup under a passphrase, to the path of the backup box.
    m_encrypted = button(QStringLiteral("CmdEncryptedBackup"), QStringLiteral("BACKUP با گذرواژه"),
                         twipsRect(1800, 2640, 3000, 420));
    m_encrypted->setToolTip(QStringLiteral("نسخه پشتيبان رمزدار: بدون گذرواژه خواندني نيست"));
    const std::pair<QPushButton*, Action> guarded[] = {{m_backup, Action::PlainBackup},
                                                       {m_encrypted, Action::EncryptedBackup},
                                                       {m_restore, Action::Restore}};
    for (const auto& [control, action] : guarded)
        if (!m_shell.may(action)) {
            control->setEnabled(false);
            control->setToolTip(RefusedText());
        }

    m_frame1 = new QFrame(this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setFrameShape(QFrame::StyledPanel);
    m_frame1->setAutoFillBackground(true);
    m_frame1->setGeometry(twipsRect(60, 60, 6480, 3240));
    m_text4 = new QPlainTextEdit(kHelpText, m_frame1);
    m_text4->setObjectName(QStringLiteral("Text4"));
    m_text4->setReadOnly(true);
    m_text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Persian help: each line reads right to left from the box's right edge.
    m_text4->setLayoutDirection(Qt::RightToLeft);
    QTextOption rightToLeft = m_text4->document()->defaultTextOption();
    rightToLeft.setTextDirection(Qt::RightToLeft);
    rightToLeft.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_text4->document()->setDefaultTextOption(rightToLeft);
    m_text4->setGeometry(twipsRect(120, 120, 6240, 2460));
    m_command2 = new QPushButton(QStringLiteral("خروج"), m_frame1);
    m_command2->setObjectName(QStringLiteral("Command2"));
    m_command2->setAutoDefault(false);
    m_command2->setGeometry(twipsRect(120, 2700, 1440, 420));
    m_frame1->hide();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000);

    connect(m_b1, &QPushButton::clicked, this, &BackupWindow::chooseBackupFile);
    connect(m_b2, &QPushButton::clicked, this, &BackupWindow::chooseRestoreFile);
    connect(m_backup, &QPushButton::clicked, this, &BackupWindow::backUp);
    connect(m_restore, &QPushButton::clicked, this, &BackupWindow::restore);
    connect(m_encrypted, &QPushButton::clicked, this, &BackupWindow::backUpEncrypted);
    connect(m_command3, &QPushButton::clicked, m_frame1, &QWidget::show);
    connect(m_command2, &QPushButton::clicked, m_frame1, &QWidget::hide);
    connect(m_command1, &QPushButton::clicked, this, &QWidget::close);
    connect(m_timer1, &QTimer::timeout, this, &BackupWindow::showTime);
    load();
    NameControlsFromLabels(this);
    UseEnterKey(this);
}

BackupWindow::~BackupWindow() = default;

void BackupWindow::load() {
    move(twipsPoint(2340, 765));
    ApplyCurrentSkin(this, m_shell.installation);
    const QDateTime now = m_clock();
    m_label2->setText(TimeText(now.time()));
    // The date is taken once: a window left open past midnight keeps the day it opened on.
    m_label1->setText(ToPersianDate(now.date(), 4));
    m_label3->setText(m_label1->text());
    m_timer1->start();
}

void BackupWindow::showTime() { m_label2->setText(TimeText(m_clock().time())); }

QString BackupWindow::TimeText(const QTime& time) {
    return QString::number(time.hour()) + QLatin1Char('.') + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString BackupWindow::DefaultBackupName(const QString& dateText, const QString& timeText) {
    return QStringLiteral("Zorv-") + QStringLiteral("در تاريخ") + dateText + QStringLiteral(" ساعت)") + timeText +
           QStringLiteral(")") + QStringLiteral(".mdbB");
}

QString BackupWindow::fileFilter() const {
    // The filter "Database Backup |*.mdbB" in the form Qt's dialogs read.
    return QStringLiteral("Database Backup (*.mdbB)");
}

void BackupWindow::chooseBackupFile() {
    const QString suggested = m_shell.installation.backupFolder() + QLatin1Char('/') +
                              DefaultBackupName(m_label3->text(), m_label2->text());
    const QString name = m_shell.prompts.saveFileName(this, {}, suggested, fileFilter());
    if (!name.isEmpty()) m_text1->setText(name);
}

void BackupWindow::chooseRestoreFile() {
    const QString name = m_shell.prompts.openFileName(this, {}, m_shell.installation.backupFolder(), fileFilter());
    if (!name.isEmpty()) m_text2->setText(name);
}

void BackupWindow::reportCopyFailure(const QString& description) {
    m_shell.prompts.message(this, kCopyFailed + description,
                            kTitle, Prompts::Icon::Critical);
}

bool BackupWindow::copy(const QString& source, const QString& destination, const Verify& verify,
                     CopyFailure* failure, const std::function<QString()>& beforeReplace) {
    m_copying = true;
    m_cancelCopy = false;
    for (QWidget* control :
         {static_cast<QWidget*>(m_b1), static_cast<QWidget*>(m_b2), static_cast<QWidget*>(m_backup),
          static_cast<QWidget*>(m_restore), static_cast<QWidget*>(m_encrypted)})
        control->setEnabled(false);
    m_progress->setValue(0);
    m_progress->show();

    // The window repaints, its clock runs and a close is noticed while the copy goes on.
    CopyOptions options;
    // A server's backup is its snapshot first (most of the bar) and then the copy of that file.
    int progressFrom = 0;
    int progressSpan = 1000;
    const auto showProgress = [this, &progressFrom, &progressSpan](qint64 done, qint64 total) {
        m_progress->setValue(progressFrom + (total > 0 ? int(done * progressSpan / total) : 0));
    };
    options.beforeChunk = [showProgress](qint64 done, qint64 total) {
        showProgress(done, total);
        QCoreApplication::processEvents();
    };
    options.whileFlushing = eventPass;
    options.cancelled = [this] { return m_cancelCopy; };
    options.verify = verify;
    options.beforeReplace = beforeReplace;
    bool copied = false;
    // A clinic server is backed up to a file of the same form, and restored from one, in one
    // transaction of the server's: there are no bytes of a file to copy.
    const auto serverProgress = [this, showProgress](qint64 done, qint64 total) {
        showProgress(done, total);
        QCoreApplication::processEvents();
        return !m_cancelCopy;
    };
    const auto serverFailure = [this, failure](const store::MigrationResult& result) {
        if (result.ok || !failure) return;
        failure->kind = m_cancelCopy ? CopyFailure::Kind::Cancelled : CopyFailure::Kind::Io;
        failure->description = result.message;
    };
    if (store::Database::isServerAddress(source)) {
        // The server's snapshot is written to a file in the data folder first; that file then
        // goes to the backup's place as a file's copy does: checked, sealed, and only then renamed
        // over an older backup.
        const QString snapshot = m_shell.installation.dataPath(QStringLiteral("Zorv-snapshot.mdbB"));
        QFile::remove(snapshot);
        progressSpan = 900;
        const store::MigrationResult result = store::SnapshotServer(source, snapshot, serverProgress);
        progressFrom = 900;
        progressSpan = 100;
        serverFailure(result);
        copied = result.ok && !m_cancelCopy && CopyFileChunked(snapshot, destination, options, failure);
        if (result.ok && m_cancelCopy && failure) failure->kind = CopyFailure::Kind::Cancelled;
        QFile::remove(snapshot);
    } else if (store::Database::isServerAddress(destination)) {
        // The chosen file is first copied into the data folder and checked there, as a restore onto
        // the file is; only that checked copy is sent to the server.
        const QString checked = m_shell.installation.dataPath(QStringLiteral("Zorv-restore.mdbB"));
        QFile::remove(checked);
        QFile::remove(checked + QStringLiteral("-journal"));
        progressSpan = 100;
        copied = CopyFileChunked(source, checked, options, failure);
        if (copied && !m_cancelCopy) {
            progressFrom = 100;
            progressSpan = 900;
            const store::MigrationResult result = store::RestoreToServer(checked, destination, serverProgress);
            serverFailure(result);
            copied = result.ok;
        } else if (copied) {
            copied = false;
            if (failure) failure->kind = CopyFailure::Kind::Cancelled;
        }
        QFile::remove(checked);
        QFile::remove(checked + QStringLiteral("-journal"));
    } else {
        copied = CopyFileChunked(source, destination, options, failure);
    }

    m_progress->setValue(1000);
    m_progress->hide();
    restoreControls();
    m_copying = false;
    return copied;
}

void BackupWindow::restoreControls() {
    m_b1->setEnabled(true);
    m_b2->setEnabled(true);
    m_backup->setEnabled(m_shell.may(Action::PlainBackup));
    m_encrypted->setEnabled(m_shell.may(Action::EncryptedBackup));
    m_restore->setEnabled(m_shell.may(Action::Restore));
}

bool BackupWindow::allowed(Action action) {
    if (m_shell.may(action)) return true;
    m_shell.record(audit::Refused(), windowTitle());
    m_shell.prompts.message(this, RefusedText(), kErrorTitle, Prompts::Icon::Warning);
    return false;
}

bool BackupWindow::backupTargetChosen(const QString& path, bool sealed) {
    if (path.isEmpty()) {
        m_shell.prompts.message(this, QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد"), kErrorTitle,
                                Prompts::Icon::Warning);
        return false;
    }
    QString programFile = ProgramFileAt(m_shell.installation, path);
    if (programFile.isEmpty() && sealed) programFile = ProgramFileAt(m_shell.installation, SealPath(path));
    if (!programFile.isEmpty()) {
        m_shell.prompts.message(this, programFileRefusal(programFile), kErrorTitle, Prompts::Icon::Warning);
        return false;
    }
    if (QFile::exists(path) &&
        !m_shell.prompts.askYesNo(
            this, QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟"),
            kTitle, Prompts::Icon::None)) {
        m_shell.prompts.message(this, QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان"), kTitle,
                                Prompts::Icon::Information);
        return false;
    }
    return true;
}

void BackupWindow::backUpEncrypted() {
    if (m_copying || !allowed(Action::EncryptedBackup)) return;
    const QString path = m_text1->text();
    if (!backupTargetChosen(path, false)) return;
    const std::optional<QString> passphrase = AskNewPassphrase(
        m_shell.prompts, this,
        QStringLiteral("گذرواژه نسخه پشتيبان (دست کم %1 حرف؛ بدون آن بازيابي ممکن نيست):")
            .arg(kMinimumBackupPassphrase),
        kTitle,
        QStringLiteral("گذرواژه بايد دست کم %1 حرف باشد؛ نسخه پشتيبان تهيه نشد.").arg(kMinimumBackupPassphrase),
        kPassphraseMismatch, [this](const QString& why) {
            if (!why.isEmpty()) m_shell.prompts.message(this, why, kErrorTitle, Prompts::Icon::Warning);
        });
    if (!passphrase) return;

    const QString databasePath = m_shell.installation.subjectDatabase();
    m_copying = true;
    m_cancelCopy = false;
    for (QWidget* control :
         {static_cast<QWidget*>(m_b1), static_cast<QWidget*>(m_b2), static_cast<QWidget*>(m_backup),
          static_cast<QWidget*>(m_restore), static_cast<QWidget*>(m_encrypted)})
        control->setEnabled(false);
    // Held for the whole backup, as for the plain copy: no write lands half-way through it.
    store::Database reading;
    HoldReadTransaction(reading, databasePath);
    // A server's tables are first written to a file of the same form in one snapshot; that file is
    // checked and encrypted, then removed.
    QString plain = databasePath;
    QTemporaryFile snapshot(m_shell.installation.dataPath(QStringLiteral("snapshot-XXXXXX.tmp")));
    store::MigrationResult snapshotResult;
    snapshotResult.ok = true;
    if (store::Database::isServerAddress(databasePath)) {
        snapshotResult.ok = snapshot.open();
        snapshotResult.message = snapshot.errorString();
        snapshot.close();
        if (snapshotResult.ok) {
            QFile::remove(snapshot.fileName());
            snapshotResult = store::SnapshotServer(databasePath, snapshot.fileName(), [](qint64, qint64) {
                eventPass();
                return true;
            });
        }
        plain = snapshot.fileName();
    }
    DatabaseCheck check;
    EncryptionResult result;
    if (snapshotResult.ok) check = CheckSubjectDatabase(plain, eventPass);
    if (snapshotResult.ok && check.sound())
        result = EncryptBackup(plain, path, *passphrase, HashCost::moderate(), eventPass);
    reading.close();
    snapshot.remove();
    restoreControls();
    m_copying = false;
    if (m_endAfterCopy) {
        m_shell.endProgram();
        return;
    }
    if (!snapshotResult.ok) {
        reportCopyFailure(snapshotResult.message);
        return;
    }
    if (!check.sound()) {
        m_shell.prompts.message(
            this, check.verdict == DatabaseCheck::Verdict::Damaged ? kDamagedBackup : kIncompleteBackup,
            kErrorTitle, Prompts::Icon::Warning);
        return;
    }
    if (!result.done()) {
        reportCopyFailure(result.detail);
        return;
    }
    // An encrypted backup vouches for itself; a seal left beside its name by a plain backup before
    // would speak of other bytes.
    RemoveSeal(path);
    m_shell.record(audit::EncryptedBackup(), QFileInfo(path).fileName());
    m_shell.prompts.message(this, QStringLiteral("نسخه پشتيبان رمزدار تهيه گرديد"), kTitle,
                            Prompts::Icon::None);
    m_shell.endProgram();
}

void BackupWindow::backUp() {
    if (m_copying || !allowed(Action::PlainBackup)) return;
    const QString path = m_text1->text();
    if (!backupTargetChosen(path, true)) return;

    const QString databasePath = m_shell.installation.subjectDatabase();
    // A read transaction held on the database for the whole copy: no write can land half-way
    // through it, and a journal left by an interrupted write is rolled back before copying.
    store::Database reading;
    HoldReadTransaction(reading, databasePath);

    CopyFailure failure;
    std::optional<Seal> seal;
    // The finished copy must be a sound subject database before it replaces an older backup; its
    // seal is worked out from the same bytes while it is checked.
    const Verify verify = [&seal](const QString& copy) {
        SealInBackground sealing(copy);
        const DatabaseCheck check = CheckSubjectDatabase(copy, eventPass);
        auto [made, error] = sealing.wait();
        seal = made;
        if (check.verdict == DatabaseCheck::Verdict::Damaged) return kDamagedBackup;
        if (check.verdict == DatabaseCheck::Verdict::NotSubjectDatabase) return kIncompleteBackup;
        if (check.verdict == DatabaseCheck::Verdict::Foreign) return foreignBackup(check.detail);
        if (!seal) return QStringLiteral("مهر نسخه پشتیبان ساخته نشد: ") + error;
        return QString();
    };
    // The old seal goes before the new copy takes the old one's place: a backup is never left
    // beside a seal of other bytes, only (when the program is cut off here) without one.
    const auto beforeReplace = [&path] {
        return RemoveSeal(path) ? QString() : QStringLiteral("مهر پیشین «%1» پاک نشد.").arg(SealPath(path));
    };
    const bool copied = copy(databasePath, path, verify, &failure, beforeReplace);
    reading.close();
    if (m_endAfterCopy) {
        if (copied && seal) WriteSeal(path, *seal);
        m_shell.endProgram();
        return;
    }
    if (!copied) {
        if (failure.kind != CopyFailure::Kind::Cancelled) reportCopyFailure(failure.description);
        return;
    }
    QString sealError;
    if (!WriteSeal(path, *seal, &sealError)) {
        reportCopyFailure(QStringLiteral("نسخه پشتیبان بدون مهر ذخیره شد؛ «%1» نوشته نشد: %2")
                              .arg(QFileInfo(SealPath(path)).fileName(), sealError));
        return;
    }
    m_shell.record(audit::Backup(), QFileInfo(path).fileName());
    m_shell.prompts.message(this, QStringLiteral("نسخه پشتيبان تهيه گرديد"), kTitle, Prompts::Icon::None);
    m_shell.endProgram();
}

void BackupWindow::restore() {
    if (m_copying || !allowed(Action::Restore)) return;
    const QString path = m_text2->text();
    if (path.isEmpty()) {
        m_shell.prompts.message(this, QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد"), kErrorTitle,
                                Prompts::Icon::Warning);
        return;
    }
    // The file vouches for itself before anything else: an encrypted backup by its header (its
    // pieces are authenticated), a plain one by the seal beside it. A plain backup without a seal
    // goes through the checks alone, and the question says so.
    const bool encrypted = IsEncryptedBackup(path);
    SealRead seal;
    if (encrypted) {
        const EncryptionResult header = CheckEncryptedHeader(path);
        if (header.outcome == EncryptionResult::Outcome::Io) {
            reportCopyFailure(header.detail);
            return;
        }
        if (!header.done()) {
            m_shell.prompts.message(
                this, header.outcome == EncryptionResult::Outcome::CostTooHigh ? kCostTooHigh : kDamagedEncrypted,
                kErrorTitle, Prompts::Icon::Warning);
            return;
        }
    } else if (QFileInfo::exists(path)) {
        seal = ReadSeal(path);
        bool matches = seal.state != SealRead::State::Unreadable;
        if (seal.state == SealRead::State::Present) {
            matches = QFileInfo(path).size() == seal.seal.length;
            if (matches) {
                m_copying = true;
                const std::optional<Seal> actual = SealOfFile(path, eventPass);
                m_copying = false;
                if (m_endAfterCopy) {
                    m_shell.endProgram();
                    return;
                }
                // A file that cannot be read is told as the copy would tell it.
                matches = !actual || *actual == seal.seal;
            }
        }
        if (!matches) {
            m_shell.prompts.message(this, kDamagedSource, kErrorTitle, Prompts::Icon::Warning);
            return;
        }
    }
    const bool unsealed = !encrypted && seal.state == SealRead::State::Missing;
    if (!m_shell.prompts.askYesNo(this, unsealed ? kRestoreQuestion + QStringLiteral("\n\n") + kUnsealedNote : kRestoreQuestion,
                                  kTitle, Prompts::Icon::None)) {
        m_shell.prompts.message(this, QStringLiteral("عدم موفقيت در بازيابي اطلاعات "), kTitle, Prompts::Icon::None);
        return;
    }
    // An encrypted backup is opened with its passphrase into a file in the data folder; that file
    // then goes through the same checks as a plain backup. Nothing touches DBZorv.mdb before.
    QString source = path;
    QTemporaryFile decrypted(m_shell.installation.dataPath(QStringLiteral("restore-XXXXXX.tmp")));
    if (encrypted) {
        const std::optional<QString> passphrase =
            m_shell.prompts.inputSecret(this, QStringLiteral("گذرواژه نسخه پشتيبان:"), kTitle);
        if (!passphrase) {
            m_shell.prompts.message(this, QStringLiteral("عدم موفقيت در بازيابي اطلاعات "), kTitle,
                                    Prompts::Icon::None);
            return;
        }
        if (!decrypted.open()) {
            reportCopyFailure(decrypted.errorString());
            return;
        }
        decrypted.close();
        m_copying = true;
        const EncryptionResult opened = DecryptBackup(path, decrypted.fileName(), *passphrase, eventPass);
        m_copying = false;
        if (m_endAfterCopy) {
            m_shell.endProgram();
            return;
        }
        if (!opened.done()) {
            if (opened.outcome == EncryptionResult::Outcome::Io)
                reportCopyFailure(opened.detail);
            else
                m_shell.prompts.message(this,
                                        opened.outcome == EncryptionResult::Outcome::WrongPassphraseOrDamaged
                                            ? kWrongPassphrase
                                        : opened.outcome == EncryptionResult::Outcome::CostTooHigh
                                            ? kCostTooHigh
                                            : kDamagedEncrypted,
                                        kErrorTitle, Prompts::Icon::Warning);
            return;
        }
        source = decrypted.fileName();
    }
    CopyFailure failure;
    // The chosen file is only read: it is copied into the program folder, and that copy must be a
    // sound subject database before it replaces DBZorv.mdb. Anything else would put damaged data,
    // or none, in place of every subject's answers.
    const bool sealed = seal.state == SealRead::State::Present;
    const Seal expected = seal.seal;
    const bool copied = copy(
        source, m_shell.installation.subjectDatabase(),
        [source, sealed, expected](const QString& copy) {
            // The bytes that go in place must be the sealed ones, read again from the copy while
            // it is checked: the file may have changed since. A journal beside a sealed backup
            // belongs to no write of the program's and is not played back.
            std::optional<SealInBackground> sealing;
            if (sealed) {
                sealing.emplace(copy);
            } else {
                const JournalPlayback journal = PlayBackJournalInto(source, copy);
                if (journal.outcome == JournalPlayback::Outcome::NotCopied) return kCopyFailed + journal.detail;
                if (journal.outcome == JournalPlayback::Outcome::NotPlayedBack) return kDamagedSource;
            }
            const DatabaseCheck check = CheckSubjectDatabase(copy, eventPass);
            if (sealing) {
                const std::optional<Seal> actual = sealing->wait().first;
                if (!actual || *actual != expected) return kDamagedSource;
            }
            if (check.sound()) return QString();
            if (check.verdict == DatabaseCheck::Verdict::Foreign) return foreignSource(check.detail);
            return check.verdict == DatabaseCheck::Verdict::Damaged ? kDamagedSource : kNotSubjectDatabase;
        },
        &failure);
    if (m_endAfterCopy) {
        m_shell.endProgram();
        return;
    }
    if (!copied) {
        if (failure.kind == CopyFailure::Kind::Rejected)
            m_shell.prompts.message(this, failure.description, kErrorTitle, Prompts::Icon::Warning);
        else if (failure.kind != CopyFailure::Kind::Cancelled)
            reportCopyFailure(failure.description);
        return;
    }
    m_shell.record(audit::Restore(), QFileInfo(path).fileName());
    m_shell.prompts.message(this, QStringLiteral("بازيابي اطلاعات انجام شد"), kTitle, Prompts::Icon::None);
    m_shell.endProgram();
}

void BackupWindow::closeEvent(QCloseEvent* event) {
    if (m_copying) {
        // The copy stops first, leaving both files as they were; the program ends once it has.
        m_cancelCopy = true;
        m_endAfterCopy = true;
        event->ignore();
        return;
    }
    event->accept();
    m_shell.endProgram();
}

void BackupWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        m_command1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
