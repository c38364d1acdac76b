#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The maker's signed description of one published installer, published beside it as
// setup-Zorv.exe.manifest with its detached Ed25519 signature in setup-Zorv.exe.manifest.sig
// (both written by zorv-sign). The text is four lines, each "name=value" and a line feed, in
// any order:
//
//   product=Zorv
//   version=2.4                 major.minor of the version the installer installs
//   size=123456                 the installer's length in bytes
//   sha256=<64 hex digits>      the SHA-256 of the installer's bytes
//
// The signature binds the installer's bytes to its version, so an older installer with its own
// genuine signature can be told apart from a newer one.
struct UpdateManifest {
    static constexpr int maximumSize = 1024;  // far above the four lines; the download is capped at it

    QString product;
    int versionMajor = 0;
    int versionMinor = 0;
    qint64 size = 0;
    QByteArray sha256;  // 32 bytes

    // The manifest in the text, or nothing when a line is unknown, doubled, missing or malformed.
    static std::optional<UpdateManifest> Parse(const QByteArray& text);

    // The manifest, only when the signature is the maker's signature of exactly this text.
    static std::optional<UpdateManifest> Open(const QByteArray& text, const QByteArray& signature,
                                              const QString& publicKeyHex);

    QString version() const { return QStringLiteral("%1.%2").arg(versionMajor).arg(versionMinor); }
    // Compared as major, then minor: 2.10 is newer than 2.9.
    bool IsNewerThan(int major, int minor) const;
    // True when the file holds exactly the described bytes.
    bool Describes(const QString& filePath) const;

    // Copies the file into a new folder below base that only this user may enter, makes the copy
    // read-and-run only and checks the copy itself, so that what is started from it afterwards is
    // exactly what was checked, whatever happens to the original. The copy's path, or an empty
    // text (and no folder left) when the copy is not the described file.
    QString CheckedCopy(const QString& filePath, const QString& base) const;
};
