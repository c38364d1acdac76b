#include "shell/Skin.h"

#include "shell/Accessibility.h"
#include "shell/ScreenFit.h"

#include "shell/Installation.h"

#include <QFile>
#include <QWidget>

QString ReadSkinName(const Installation& installation) {
    QFile file(installation.skinNameFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    const QString line = QString::fromUtf8(file.readLine());
    // Only the first line counts: "3, old" gives "3", and a line without a comma is taken whole.
    return line.section(QLatin1Char(','), 0, 0).trimmed();
}

bool ApplySkin(QWidget* window, const Installation& installation, const QString& name) {
    if (!window || name.isEmpty()) return false;
    // A name is a theme number; anything else cannot name a file inside the skin folder.
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-')) return false;
    QFile file(installation.skinFile(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    window->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

QString ApplyCurrentSkin(QWidget* window, const Installation& installation) {
    // Every window applies its skin as it loads: from the first one on, the screen reader reads
    // windows and frames by the roles it expects.
    UseAccessibleWidgets();
    KeepWindowsOnScreen();
    const QString name = ReadSkinName(installation);
    if (window) window->setProperty("skinName", name);
    ApplySkin(window, installation, name);
    return name;
}
