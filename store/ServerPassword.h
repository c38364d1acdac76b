#pragma once

#include "store/ServerSettings.h"

#include <QString>

#include <optional>

namespace store {

// One OS account's own place for its clinic-server password: the desktop's keyring (the Secret
// Service, through libsecret) where one runs in the account's session, else a file only the
// account may read in its own configuration folder, in the client library's password-file form.
// Never the shared data folder, the settings file or Theme.adz: each person on a shared computer
// enters the password once, and no one reads another's.
class ServerPasswordStore final {
public:
    // accountFolder: the account's configuration folder for Zorv (where the file lies);
    // keyring: whether a running keyring is used first.
    ServerPasswordStore(QString accountFolder, bool keyring);

    // <the account's configuration folder>/zorv (XDG_CONFIG_HOME, or ~/.config).
    static QString accountFolderOfThisUser();
    // A keyring answers on this account's session bus.
    static bool keyringRuns();

    QString passwordFile() const { return m_folder + QStringLiteral("/server.pgpass"); }
    bool usesKeyring() const;

    // The password kept for these settings' server, database and user; nullopt when none is.
    std::optional<QString> password(const ServerSettings& settings) const;
    // Keeps it (in the keyring, or the 0600 file; other servers' lines in the file stay).
    bool save(const ServerSettings& settings, const QString& password) const;
    bool forget(const ServerSettings& settings) const;

    // The address these settings open with this account's password, kept in memory only; without
    // a password kept, the address names the account's password file (the server then refuses).
    QString address(const ServerSettings& settings) const;

private:
    QString m_folder;
    bool m_keyring;
};

// The password of a password file written by an earlier version in the shared data folder, when
// this account may read it and it names these settings' server; nullopt otherwise.
std::optional<QString> ReadPasswordFile(const QString& file, const ServerSettings& settings);

}  // namespace store
