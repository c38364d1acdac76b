#pragma once

#include <QString>

// Where the program's files lie. The program folder holds the programs, the skins, the fonts, the
// translations and the databases as shipped. A copied program folder also holds the clinic's data
// (the two databases, the skin choice, the backups and the running copy's lock); a program the
// Debian package installed keeps that data in one folder per computer instead, because the
// package's folder under /opt is not the clinic's to write. main() builds it with locate() from
// the executable's folder; tests build it from temporary folders.
class Installation final {
public:
    // A copied program folder: the data lie beside the programs.
    explicit Installation(QString folder);
    // Programs and shipped files in one folder, the clinic's data in another.
    Installation(QString programFolder, QString dataFolder);

    // The file the package ships beside the programs; its presence alone marks an installed copy.
    static QString packageMarkerName() { return QStringLiteral("packaged"); }
    // The per-computer data folder of an installed copy; the package makes it, writable by the
    // group `zorv`.
    static QString packageDataFolder() { return QStringLiteral("/var/lib/zorv"); }
    // The installation of the program in `programFolder`: data beside it, or in `dataFolder` when
    // the package's marker lies there.
    static Installation locate(const QString& programFolder, const QString& dataFolder = packageDataFolder());

    bool isPackaged() const { return m_data != m_folder; }
    const QString& folder() const { return m_folder; }
    const QString& dataFolder() const { return m_data; }
    QString path(const QString& name) const;
    QString dataPath(const QString& name) const;

    // The subject database every window opens: the file, or the clinic's server once chosen.
    QString subjectDatabase() const { return m_server.isEmpty() ? localSubjectDatabase() : m_server; }
    QString localSubjectDatabase() const { return dataPath(QStringLiteral("DBZorv.mdb")); }
    bool usesServer() const { return !m_server.isEmpty(); }
    void useServer(const QString& address) { m_server = address; }
    QString serverSettingsFile() const { return dataPath(QStringLiteral("server.ini")); }
    // Where an earlier version kept the server password, shared by every account of the computer;
    // read once by the account that may, into its own store.
    QString serverPasswordFile() const { return dataPath(QStringLiteral("server.pgpass")); }
    // This OS account's own folder for the server password (see store::ServerPasswordStore), and
    // whether a running keyring is used first. Tests give a folder of their own.
    const QString& accountFolder() const { return m_account; }
    bool usesKeyring() const { return m_keyring; }
    void useAccountFolder(const QString& folder, bool keyring) {
        m_account = folder;
        m_keyring = keyring;
    }
    QString settingsDatabase() const { return dataPath(QStringLiteral("Theme.adz")); }
    QString skinFolder() const { return path(QStringLiteral("skin")); }
    QString skinNameFile() const { return dataPath(QStringLiteral("skin/skin.txt")); }
    QString skinFile(const QString& name) const { return path(QStringLiteral("skin/") + name + QStringLiteral(".skn")); }
    QString backupFolder() const { return dataPath(QStringLiteral("Back")); }
    QString fontsFolder() const { return path(QStringLiteral("fonts")); }
    QString translationsFolder() const { return path(QStringLiteral("translations")); }
    QString lockFile() const { return dataPath(QStringLiteral("Zorv.lock")); }
    QString updaterProgram() const;

    // Gives an installed copy's data folder what it lacks, from the files shipped in the program
    // folder: the two databases and the skin choice are copied, the backup folder is made. What is
    // already there is never replaced, so a clinic's data survive every start, upgrade and
    // reinstall. Files appear whole (copied aside, then renamed into place without replacing), so
    // two first starts at once cannot see half a database. The data are made readable and
    // writable for the owner and the folder's group only: they are the clinic's subjects.
    // A copied program folder needs nothing and returns true. On failure, `failedPath` names the
    // file or folder that could not be made.
    bool fillDataFolder(QString* failedPath = nullptr) const;

private:
    QString m_folder;
    QString m_data;
    QString m_server;
    QString m_account = thisAccountsFolder();
    bool m_keyring = true;

    static QString thisAccountsFolder();
};
