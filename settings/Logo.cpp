/*
 * Turns a chosen picture file into small PNG bytes for the settings record, and such bytes back
 * into an image. Both directions check the size the header gives before decoding and the real size
 * afterwards, since some formats report none in advance.
 */
#include "settings/Logo.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Enough for the largest picture accepted (60 million pixels at 4 bytes each), so a file whose
// header lies about its size cannot make the decoder allocate more.
constexpr int kAllocationLimitMB = 256;

// Both sides and the product count: 12000 by 5000 is exactly 60 million pixels and passes, while
// 10000 by 10000 is refused.
bool sensibleSize(const QSize& size) {
    return size.isValid() && size.width() <= kLogoMaxPictureSide && size.height() <= kLogoMaxPictureSide &&
           qint64(size.width()) * size.height() <= kLogoMaxPicturePixels;
}

// 1000 by 500 becomes 512 by 256. For 12000 by 10 the height would round down to 0, so expandedTo
// keeps it at 1.
QSize fitted(const QSize& size) {
    if (size.width() <= kLogoMaxSide && size.height() <= kLogoMaxSide) return size;
    return size.scaled(kLogoMaxSide, kLogoMaxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

}  // namespace

LogoFile ReadLogoFile(const QString& path) {
    LogoFile result;
    const QFileInfo info(path);
    // Early returns that set no status report NotAPicture, the default.
    if (!info.isFile() || !info.isReadable()) return result;
    if (info.size() > kLogoMaxFileBytes) {
        result.status = LogoFile::Status::TooLarge;
        return result;
    }
    QImageReader::setAllocationLimit(kAllocationLimitMB);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Applies the rotation stored in the file. The limit is square, so a quarter turn cannot push
    // a fitted picture over it.
    reader.setAutoTransform(true);
    if (!reader.canRead()) return result;
    const QSize size = reader.size();
    if (size.isValid() && !sensibleSize(size)) {
        result.status = LogoFile::Status::TooLarge;
        return result;
    }
    // Formats that can decode at a smaller scale (JPEG) do so; the rest are scaled afterwards.
    if (size.isValid()) reader.setScaledSize(fitted(size));
    QImage image = reader.read();
    if (image.isNull()) return result;
    if (!sensibleSize(image.size())) {
        result.status = LogoFile::Status::TooLarge;
        return result;
    }
    if (image.width() > kLogoMaxSide || image.height() > kLogoMaxSide)
        image = image.scaled(fitted(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QBuffer buffer(&result.png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        result.png.clear();
        return result;
    }
    result.status = LogoFile::Status::Ok;
    return result;
}

QImage DecodeLogo(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QImageReader::setAllocationLimit(kAllocationLimitMB);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return {};
    const QSize size = reader.size();
    if (size.isValid() && !sensibleSize(size)) return {};
    QImage image = reader.read();
    // A failed read gives a null image of size 0 by 0, which passes this check and is returned as
    // null.
    if (!sensibleSize(image.size())) return {};
    return image;
}
