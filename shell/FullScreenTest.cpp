#include "shell/FullScreenTest.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

#include "shell/Installation.h"

namespace {

QString optionFile(const Installation& installation) {
    return installation.path(QStringLiteral("skin/fullscreen.txt"));
}

}  // namespace

bool ReadFullScreenTest(const Installation& installation) {
    QFile file(optionFile(installation));
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.read(16).trimmed() == "1";
}

bool WriteFullScreenTest(const Installation& installation, bool on) {
    QSaveFile file(optionFile(installation));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(on ? "1\r\n" : "0\r\n");
    return file.commit();
}

FullScreenTextSizes FullScreenTextSizesFor(const QSize& screen) {
    // Read from a chair's distance: the item a thirty-sixth of the screen's height (30 px at
    // 1080 lines), never below 24 px; the options a little smaller.
    const int lines = std::max(screen.height(), 1);
    FullScreenTextSizes sizes;
    sizes.item = std::max(24, lines / 36);
    sizes.options = std::max(20, lines / 45);
    return sizes;
}
