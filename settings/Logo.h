#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The clinic logo as it is kept in the settings record (field logo): PNG bytes of a picture no
// larger than kLogoMaxSide on either side.
inline constexpr int kLogoMaxSide = 512;
// Picture files above these are refused before anything is decoded.
inline constexpr qint64 kLogoMaxFileBytes = 20 * 1024 * 1024;
inline constexpr int kLogoMaxPictureSide = 12000;
inline constexpr qint64 kLogoMaxPicturePixels = 60LL * 1000 * 1000;

struct LogoFile {
    enum class Status { Ok, NotAPicture, TooLarge };
    Status status = Status::NotAPicture;
    QByteArray png;  // the bytes to store, when status is Ok
};

// Reads a picture file chosen by the user and turns it into the stored form, scaled down to fit
// kLogoMaxSide × kLogoMaxSide. Files that are no picture, too big, or too many pixels are refused
// without decoding them.
LogoFile ReadLogoFile(const QString& path);

// The picture of stored logo bytes; a null image when there is none or the bytes are no picture
// of a sensible size.
QImage DecodeLogo(const QByteArray& bytes);
