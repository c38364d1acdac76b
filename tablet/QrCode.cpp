/*
 * Encodes the text as a QR symbol with libqrencode and paints its modules as square blocks into an
 * 8-bit grayscale image.
 */
#include "tablet/QrCode.h"

#include <qrencode.h>

namespace tablet {

QImage QrCodeImage(const QByteArray& text, int scale) {
    QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) return {};
    constexpr int kQuiet = 4;
    // The quiet zone lies on both sides: a 21-module symbol at scale 4 gives (21 + 8) * 4 = 116
    // pixels a side.
    const int modules = code->width + 2 * kQuiet;
    QImage image(modules * scale, modules * scale, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each module says whether it is dark.
            if (!(code->data[y * code->width + x] & 1)) continue;
            for (int dy = 0; dy < scale; ++dy) {
                uchar* line = image.scanLine((y + kQuiet) * scale + dy);
                for (int dx = 0; dx < scale; ++dx) line[(x + kQuiet) * scale + dx] = 0;
            }
        }
    QRcode_free(code);
    return image;
}

}  // namespace tablet
