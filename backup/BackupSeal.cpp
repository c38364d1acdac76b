/*
 * Computes, stores, reads and removes the checksum file that lies beside a plain backup.
 * SealOfFile() hashes the bytes piece by piece, and WriteSeal() puts the result into a text form
 * that ReadSeal() must go on accepting, so the two change together. Comparing a stored seal with a
 * fresh one is left to the caller.
 */
#include "backup/BackupSeal.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <openssl/evp.h>

#include <memory>

#include "store/FileSafety.h"

namespace {

constexpr qint64 kPiece = qint64(4) << 20;
// A seal is two short lines; anything much longer is no seal.
constexpr qint64 kMostSealBytes = 256;

}  // namespace

QString SealPath(const QString& backup) { return backup + QStringLiteral(".sha256"); }

std::optional<Seal> SealOfFile(const QString& path, const std::function<void()>& betweenPieces,
                               QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    // OpenSSL's SHA-256 uses the processor's SHA instructions where it has them: a gigabyte in
    // well under a second, against several seconds for a plain implementation.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1) {
        if (error) *error = QStringLiteral("SHA-256");
        return std::nullopt;
    }
    QByteArray buffer(int(kPiece), Qt::Uninitialized);
    qint64 length = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), kPiece);
        if (got < 0) {
            if (error) *error = file.errorString();
            return std::nullopt;
        }
        if (got == 0) break;
        // The length counts the bytes that were hashed, not the size the file system reports, so
        // digest and length describe the same reading.
        EVP_DigestUpdate(hash.get(), buffer.constData(), size_t(got));
        length += got;
        if (betweenPieces) betweenPieces();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(hash.get(), digest, &size) != 1 || size != 32) {
        if (error) *error = QStringLiteral("SHA-256");
        return std::nullopt;
    }
    return Seal{QByteArray(reinterpret_cast<const char*>(digest), int(size)), length};
}

bool WriteSeal(const QString& backup, const Seal& seal, QString* error) {
    QSaveFile out(SealPath(backup));
    const QByteArray text =
        "sha256 " + seal.sha256.toHex() + "\nlength " + QByteArray::number(seal.length) + "\n";
    // QSaveFile flushes the file to disk before it renames it into place.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        if (error) *error = out.errorString();
        return false;
    }
    store::SyncFolder(QFileInfo(backup).absolutePath());
    return true;
}

bool RemoveSeal(const QString& backup) {
    const QString path = SealPath(backup);
    // exists() follows links and is false for a link whose target is gone; the second test finds
    // such a link so that it is removed too.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return true;
    if (!QFile::remove(path)) return false;
    store::SyncFolder(QFileInfo(backup).absolutePath());
    return true;
}

SealRead ReadSeal(const QString& backup) {
    SealRead read;
    QFile file(SealPath(backup));
    if (!file.exists()) return read;
    // Set before anything is read, so each early return below reports a seal that exists but
    // cannot be used, not a missing one.
    read.state = SealRead::State::Unreadable;
    if (!file.open(QIODevice::ReadOnly)) return read;
    // One byte more than allowed is asked for: getting 257 bytes shows the file is too long
    // without reading the rest.
    const QByteArray text = file.read(kMostSealBytes + 1);
    if (text.size() > kMostSealBytes) return read;
    // At most 18 digits keep the length below the qint64 limit of about 9.2e18, so toLongLong()
    // cannot overflow. Line ends may be LF or CRLF.
    static const QRegularExpression form(
        QStringLiteral("^sha256 ([0-9a-f]{64})\\r?\\nlength (0|[1-9][0-9]{0,17})\\r?\\n?$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(text));
    if (!match.hasMatch()) return read;
    read.seal.sha256 = QByteArray::fromHex(match.captured(1).toLatin1());
    read.seal.length = match.captured(2).toLongLong();
    read.state = SealRead::State::Present;
    return read;
}
