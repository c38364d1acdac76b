#pragma once

#include <QString>

// The program folder and the paths inside it. main() builds it from the executable's folder;
// tests build it from a temporary folder filled with fresh databases and skins.
class Installation final {
public:
    explicit Installation(QString folder);

    const QString& folder() const { return m_folder; }
    QString path(const QString& name) const;
    QString subjectDatabase() const { return path(QStringLiteral("DBZorv.mdb")); }
    QString settingsDatabase() const { return path(QStringLiteral("Theme.adz")); }
    QString skinFolder() const { return path(QStringLiteral("skin")); }
    QString skinNameFile() const { return path(QStringLiteral("skin/skin.txt")); }
    QString skinFile(const QString& name) const { return path(QStringLiteral("skin/") + name + QStringLiteral(".skn")); }
    QString backupFolder() const { return path(QStringLiteral("Back")); }
    QString fontsFolder() const { return path(QStringLiteral("fonts")); }
    QString translationsFolder() const { return path(QStringLiteral("translations")); }
    QString lockFile() const { return path(QStringLiteral("Zorv.lock")); }
    QString updaterProgram() const;

private:
    QString m_folder;
};
