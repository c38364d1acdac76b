/*
 * Offers to replace the readable local subject file with an encrypted backup and then empties it.
 * The order protects the data: lock the file, hash and encrypt it, decrypt the backup again and
 * compare hashes, and only then delete rows. One database connection holds the write transaction
 * through all of this, and a failure before the commit rolls it back. Every refusal or failure
 * ends in a message telling the user that the file still holds its contents.
 */
#include "accounts/OldSubjectFile.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "accounts/EncryptedBackup.h"
#include "accounts/NewPassphrase.h"
#include "shell/Access.h"
#include "shell/Prompts.h"
#include "shell/Shell.h"
#include "store/Database.h"

namespace {

const QString kTitle = QStringLiteral("Zorv");

// Wraps the text in a left-to-right isolate, so that a path keeps its order inside a right-to-left
// Persian sentence.
QString isolated(const QString& text) {
    return QChar(0x2066) + QDir::toNativeSeparators(text) + QChar(0x2069);
}

// An empty result means the file could not be read; an empty file still has a hash of 32 bytes.
QByteArray sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&file) ? hash.result() : QByteArray();
}

// A name in the backup folder that no file has yet.
QString freeBackupName(const QString& folder) {
    // The first backup of a day carries no number, the next ends in -2, then -3. A free name
    // matters because EncryptBackup would replace an existing file.
    const QString stem = QStringLiteral("DBZorv-before-server-") + QDate::currentDate().toString(Qt::ISODate);
    QString path = folder + QLatin1Char('/') + stem + QStringLiteral(".mdbB");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(n) +
               QStringLiteral(".mdbB");
    return path;
}

// Runs between pieces so the windows keep repainting during a long copy. User input is held back,
// so no click can start something else halfway through.
void pass() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The rows of every table but the questionnaire's own texts (QU, Theme), which name nobody.
bool emptySubjectTables(store::Database& db) {
    QStringList tables;
    {
        // The names are collected before anything is deleted. The comparison in ORDER BY gives 1
        // for CodeRun and 0 for the others, so CodeRun is emptied last and the rest follow in
        // order of creation.
        store::Statement list = db.prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                           "ORDER BY name = 'CodeRun' COLLATE NOCASE, rowid"));
        while (list.next()) tables << list.value(0).toString();
        if (!list.isValid() || list.failed()) return false;
    }
    for (const QString& table : tables) {
        if (table.compare(QLatin1String("QU"), Qt::CaseInsensitive) == 0 ||
            table.compare(QLatin1String("Theme"), Qt::CaseInsensitive) == 0)
            continue;
        // Stops at the first failure with some tables possibly emptied already; the caller must
        // roll back.
        if (!db.exec(QStringLiteral("DELETE FROM %1").arg(store::quoteIdentifier(table)))) return false;
    }
    return true;
}

// The reason is put directly in front of the fixed text, so it must be empty or bring its own
// trailing space, as the texts passed to AskNewPassphrase do and as fail adds.
void leaveAsItIs(Shell& shell, QWidget* parent, const QString& why) {
    shell.prompts.message(parent,
                          why + QStringLiteral("پرونده «%1» دست نخورد: همه آزمودنی‌ها تا امروز، با نام، "
                                               "مشخصات، "
                                               "پاسخ‌ها و نمره‌ها، بی‌رمز در آن است و هر کس که پوشه "
                                               "داده‌های "
                                               "برنامه را بخواند آن را می‌خواند. هر وقت خواستید، با "
                                               "«BACKUP با "
                                               "گذرواژه» در پنجره پشتیبان از آن نسخه رمزدار بگیرید.")
                                    .arg(isolated(shell.installation.localSubjectDatabase())),
                          kTitle, Prompts::Icon::Information);
}

}  // namespace

void OfferToRetireOldSubjectFile(Shell& shell, QWidget* parent) {
    const QString file = shell.installation.localSubjectDatabase();
    if (!QFileInfo::exists(file)) return;
    const bool yes = shell.prompts.askYesNo(
        parent,
        QStringLiteral("داده‌ها به سرور منتقل و با آن مقایسه شد.\n\n"
                       "پرونده «%1» هنوز روی این رایانه است و همه آزمودنی‌ها، با نام، مشخصات، پاسخ‌ها "
                       "و "
                       "نمره‌ها، بی‌رمز در آن است: هر کس که پوشه داده‌های برنامه را بخواند، بی گذرواژه "
                       "سرور "
                       "آن را می‌خواند.\n\n"
                       "از آن یک نسخه پشتیبان با گذرواژه در پوشه Back ساخته شود و خود پرونده خالی شود؟ "
                       "با «نه» پرونده همان‌طور که هست می‌ماند.")
            .arg(isolated(file)),
        kTitle, Prompts::Icon::Question);
    if (!yes) {
        leaveAsItIs(shell, parent, QString());
        return;
    }
    const std::optional<QString> passphrase = AskNewPassphrase(
        shell.prompts, parent,
        QStringLiteral("گذرواژه نسخه پشتيبان (دست کم %1 حرف؛ بدون آن بازيابي ممکن نيست):")
            .arg(kMinimumBackupPassphrase),
        kTitle, QStringLiteral("گذرواژه بايد دست کم %1 حرف باشد. ").arg(kMinimumBackupPassphrase),
        QStringLiteral("گذرواژه و تکرار آن يکسان نيستند. "),
        [&](const QString& why) { leaveAsItIs(shell, parent, why); });
    // The refused callback has already shown leaveAsItIs with the reason, so nothing more is said
    // here.
    if (!passphrase) return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is restored before the message appears. Each way out from here on has to
    // restore it exactly once, either through fail or directly.
    const auto fail = [&](const QString& what) {
        QApplication::restoreOverrideCursor();
        leaveAsItIs(shell, parent, what + QLatin1Char(' '));
    };
    // The file's writer lock is held from before it is copied until it is emptied: nothing
    // written in between could be lost with the rows.
    store::Database db;
    // A file kept with a write-ahead log holds its last commits beside it until a checkpoint.
    if (db.open(file)) db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // secure_delete has to be on before the rows are deleted, or their bytes would stay in the
    // freed pages. BEGIN IMMEDIATE keeps other writers out but still lets sha256Of and
    // EncryptBackup read the file.
    if (!db.isOpen() || !db.exec(QStringLiteral("PRAGMA secure_delete = ON")) ||
        !db.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        fail(QStringLiteral("پرونده باز نشد (%1).").arg(isolated(db.lastError())));
        return;
    }
    QDir().mkpath(shell.installation.backupFolder());
    const QString backup = freeBackupName(shell.installation.backupFolder());
    // Hashed under the lock, so the hash and the backup describe the same contents.
    const QByteArray original = sha256Of(file);
    const EncryptionResult written = EncryptBackup(file, backup, *passphrase, HashCost::moderate(), pass);
    if (original.isEmpty() || !written.done()) {
        db.exec(QStringLiteral("ROLLBACK"));
        fail(QStringLiteral("نسخه پشتیبان ساخته نشد (%1).").arg(isolated(written.detail)));
        return;
    }
    // The copy is opened again with the passphrase and must give the file byte for byte.
    QTemporaryFile opened(shell.installation.dataPath(QStringLiteral("retire-XXXXXX.tmp")));
    bool same = opened.open();
    opened.close();
    if (same) {
        // The temporary file served to find a free name; it is removed so that DecryptBackup can
        // put its own output there.
        QFile::remove(opened.fileName());
        // The original hash is known not to be empty by now, so an unreadable copy, which hashes
        // to nothing, cannot pass as equal.
        same = DecryptBackup(backup, opened.fileName(), *passphrase, pass).done() &&
               sha256Of(opened.fileName()) == original;
    }
    // The decrypted copy holds all the subjects in readable form, so it is removed before the
    // result is acted on, whether it matched or not.
    opened.remove();
    if (!same) {
        db.exec(QStringLiteral("ROLLBACK"));
        // A backup that does not give the file back is deleted, so nobody later relies on it.
        QFile::remove(backup);
        fail(QStringLiteral("نسخه پشتیبان رمزدار با پرونده یکی نبود."));
        return;
    }
    if (!emptySubjectTables(db) || !db.exec(QStringLiteral("COMMIT"))) {
        // Read before the ROLLBACK, which could replace the error text. The backup is kept this
        // time, since it has already been proved equal to the file.
        const QString error = db.lastError();
        db.exec(QStringLiteral("ROLLBACK"));
        QApplication::restoreOverrideCursor();
        shell.prompts.message(
            parent,
            QStringLiteral("نسخه پشتیبان رمزدار «%1» ساخته شد، اما پرونده «%2» خالی نشد (%3) و "
                           "همان‌طور که بود مانده است.")
                .arg(isolated(backup), isolated(file), isolated(error)),
            kTitle, Prompts::Icon::Warning);
        return;
    }
    // The emptied pages leave the file too (secure_delete has zeroed them; this also shrinks it).
    db.exec(QStringLiteral("VACUUM"));
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db.close();
    QApplication::restoreOverrideCursor();
    // Reached only when the backup was verified and the rows were deleted; the entry holds the
    // file's name without its folder.
    shell.record(audit::EncryptedBackup(), QFileInfo(backup).fileName());
    shell.prompts.message(
        parent,
        QStringLiteral("نسخه پشتیبان رمزدار «%1» ساخته و با پرونده مقایسه شد، و پرونده «%2» "
                       "خالی شد. گذرواژه آن هیچ جا نگه داشته نمی‌شود: بی آن، این نسخه "
                       "باز "
                       "نمی‌شود.")
            .arg(isolated(backup), isolated(file)),
        kTitle, Prompts::Icon::Information);
}

// Shows nothing itself: it stores the offer in the shell, to run when migrationVerified is called
// with a parent window. The shell is captured by reference, so it must still exist and stay at the
// same address then.
void OfferOldSubjectFileAfterMigration(Shell& shell) {
    shell.migrationVerified = [&shell](QWidget* parent) { OfferToRetireOldSubjectFile(shell, parent); };
}
