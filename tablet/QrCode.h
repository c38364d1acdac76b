#pragma once

#include <QByteArray>
#include <QImage>

namespace tablet {

// The QR code of text (libqrencode, error correction M), black on white with the quiet zone of
// four modules, each module `scale` pixels; a null image when the text does not fit one.
QImage QrCodeImage(const QByteArray& text, int scale);

}  // namespace tablet
