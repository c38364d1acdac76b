/*
 * Reads the signed description of an installer and compares files with it. Open checks the
 * signature over the raw text before Parse turns it into fields, and Describes and CheckedCopy
 * then measure a file against those fields. Parse itself checks only the form, so a manifest
 * obtained from it directly says nothing about who wrote it.
 */
#include "updater/UpdateManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include "updater/InstallerSignature.h"

namespace {

// A whole number of 1 to maxDigits decimal digits, nothing else.
std::optional<qint64> Number(const QByteArray& text, int maxDigits) {
    // The limit on digits also keeps the sum below from overflowing: the callers allow 4 or 15
    // digits, and 15 digits stay far within 64 bits.
    if (text.isEmpty() || text.size() > maxDigits) return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<UpdateManifest> UpdateManifest::Parse(const QByteArray& text) {
    // The closing line feed is required, so a text cut off within its last line is refused, as is
    // an empty one.
    if (text.size() > maximumSize || !text.endsWith('\n')) return std::nullopt;
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();  // after the last line feed

    UpdateManifest manifest;
    bool hasProduct = false, hasVersion = false, hasSize = false, hasSha256 = false;
    for (const QByteArray& line : lines) {
        const int equals = line.indexOf('=');
        // Refuses a line without an equals sign, an empty line and one with an empty name.
        if (equals <= 0) return std::nullopt;
        const QByteArray name = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        // The flag is part of each condition, so a name seen a second time matches no branch and
        // falls to the last one, which refuses it.
        if (name == "product" && !hasProduct) {
            if (value.isEmpty()) return std::nullopt;
            manifest.product = QString::fromUtf8(value);
            hasProduct = true;
        } else if (name == "version" && !hasVersion) {
            // "2.4" gives 2 and 4. "2" has no minor part and is refused; so is "2.4.1", because
            // "4.1" is not all digits.
            const int dot = value.indexOf('.');
            const auto major = Number(value.left(dot), 4);
            const auto minor = dot < 0 ? std::nullopt : Number(value.mid(dot + 1), 4);
            if (!major || !minor) return std::nullopt;
            manifest.versionMajor = static_cast<int>(*major);
            manifest.versionMinor = static_cast<int>(*minor);
            hasVersion = true;
        } else if (name == "size" && !hasSize) {
            const auto size = Number(value, 15);
            if (!size || *size <= 0) return std::nullopt;
            manifest.size = *size;
            hasSize = true;
        } else if (name == "sha256" && !hasSha256) {
            if (value.size() != 2 * InstallerSignature::sha256Size) return std::nullopt;
            // QByteArray::fromHex skips characters that are not hex digits, so they are refused
            // beforehand; otherwise 64 characters could give fewer than 32 bytes.
            for (const char c : value)
                if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                    return std::nullopt;
            manifest.sha256 = QByteArray::fromHex(value);
            hasSha256 = true;
        } else {
            return std::nullopt;
        }
    }
    if (!hasProduct || !hasVersion || !hasSize || !hasSha256) return std::nullopt;
    return manifest;
}

std::optional<UpdateManifest> UpdateManifest::Open(const QByteArray& text, const QByteArray& signature,
                                                   const QString& publicKeyHex) {
    if (!InstallerSignature::VerifyDetached(text, signature, publicKeyHex)) return std::nullopt;
    return Parse(text);
}

bool UpdateManifest::IsNewerThan(int major, int minor) const {
    return versionMajor > major || (versionMajor == major && versionMinor > minor);
}

bool UpdateManifest::Describes(const QString& filePath) const {
    QByteArray digest;
    qint64 length = 0;
    // Length and digest are compared only after the whole file was read; an unreadable file counts
    // as not described.
    return InstallerSignature::HashFile(filePath, &digest, &length) && length == size && digest == sha256;
}

QString UpdateManifest::CheckedCopy(const QString& filePath, const QString& base) const {
    // Until auto-removal is switched off below, each early return deletes the folder with whatever
    // was copied into it.
    QTemporaryDir folder(QDir(base).filePath(QStringLiteral("Zorvupdate-XXXXXX")));
    if (!folder.isValid()) return {};
    if (!QFile::setPermissions(folder.path(),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    const QString copy = folder.filePath(QFileInfo(filePath).fileName());
    // The order matters: the file is copied, loses its write permission and is hashed last, so the
    // digest is taken from the copy in its final state and not from the original.
    if (!QFile::copy(filePath, copy) ||
        !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner) || !Describes(copy))
        return {};
    folder.setAutoRemove(false);  // the copy outlives this program: it is started and then runs on
    return copy;
}
