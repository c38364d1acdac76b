#pragma once

#include <QString>

// The program folder and the paths inside it. main() builds it from the executable's folder;
// tests build it from a temporary folder filled with fresh databases and skins.
class Installation final {
public:
    explicit Installation(QString folder);

    const QString& folder() const { return m_folder; }
    QString path(const QString& name) const;
    // The subject database every window opens: the file, or the clinic's server once chosen.
    QString subjectDatabase() const { return m_server.isEmpty() ? localSubjectDatabase() : m_server; }
    QString localSubjectDatabase() const { return path(QStringLiteral("DBZorv.mdb")); }
    bool usesServer() const { return !m_server.isEmpty(); }
    void useServer(const QString& address) { m_server = address; }
    QString serverSettingsFile() const { return path(QStringLiteral("server.ini")); }
    QString serverPasswordFile() const { return path(QStringLiteral("server.pgpass")); }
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
    QString m_server;
};
