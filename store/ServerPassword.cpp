// libsecret's GLib headers use names that Qt's keywords take; they come first.
#include <libsecret/secret.h>
#undef signals

#include "store/ServerPassword.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace store {

namespace {

// The pointer handed out is to a function-local static, so the schema outlives each libsecret call
// that uses it. A kept password is found by the schema name and these attributes; changing one of
// them leaves passwords stored earlier unfound. The entry with a null name ends the attribute
// list.
const SecretSchema* keyringSchema() {
    static const SecretSchema schema = {"org.zorv.ClinicServer",
                                        SECRET_SCHEMA_NONE,
                                        {{"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                         {"database", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// The attributes that identify one password, in the C types the variadic libsecret calls expect:
// UTF-8 bytes for the strings and a plain int for the port. The object must live as long as a call
// uses the constData() pointers taken from it.
struct Key {
    QByteArray host, database, user;
    int port;
    explicit Key(const ServerSettings& s) : host(s.host.toUtf8()), database(s.database.toUtf8()), user(s.user.toUtf8()), port(s.port) {}
};

// Splits a password-file line into its fields and undoes the backslash escapes. Just the first
// four unescaped colons separate fields; later ones belong to the password, so h:5432:d:u:a\:b:c
// gives h, 5432, d, u and a:b:c. A backslash at the very end of the line has nothing to escape and
// is kept.
QStringList fields(const QByteArray& line) {
    QStringList result;
    QByteArray field;
    for (int i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            field += line[++i];
        } else if (line[i] == ':' && result.size() < 4) {
            result << QString::fromUtf8(field);
            field.clear();
        } else {
            field += line[i];
        }
    }
    result << QString::fromUtf8(field);
    return result;
}

// With wildcards, a field of * matches any value, as in the client library's password files;
// passwordIn() reads this way. rewrite() passes false, so a line is dropped only when it names
// exactly this server, and a * line stays. A line without five fields matches nothing.
bool names(const QStringList& f, const ServerSettings& s, bool wildcards) {
    if (f.size() != 5) return false;
    const auto same = [wildcards](const QString& field, const QString& value) {
        return field == value || (wildcards && field == QLatin1String("*"));
    };
    return same(f[0], s.host) && same(f[1], QString::number(s.port)) && same(f[2], s.database) && same(f[3], s.user);
}

QList<QByteArray> lines(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> result;
    for (QByteArray line : in.readAll().split('\n')) {
        // In a file with CRLF line ends the carriage return would otherwise become the last
        // character of the password.
        if (line.endsWith('\r')) line.chop(1);
        if (!line.isEmpty()) result << line;
    }
    return result;
}

// The first matching line decides, so the order of lines in the file matters.
std::optional<QString> passwordIn(const QString& file, const ServerSettings& settings) {
    for (const QByteArray& line : lines(file)) {
        if (line.startsWith('#')) continue;
        const QStringList f = fields(line);
        if (names(f, settings, true)) return f[4];
    }
    return std::nullopt;
}

// Rewrites the account's file with the other servers' lines and, when given, this one's.
bool rewrite(const QString& folder, const QString& file, const ServerSettings& settings, const QString* password) {
    QList<QByteArray> kept;
    for (const QByteArray& line : lines(file))
        if (!names(fields(line), settings, false)) kept << line;
    if (password)
        kept << PasswordFileLine(settings, *password);
    // With no line left the file is removed instead of staying empty. A file that does not exist
    // counts as success, so forgetting a password that was not in it succeeds.
    if (kept.isEmpty()) return !QFile::exists(file) || QFile::remove(file);
    if (!QDir().mkpath(folder)) return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The lines go to a temporary file that takes the old one's place at commit(), so a failure on
    // the way leaves the earlier file whole. commit() also fails after an earlier write error,
    // which is why the writes below are not checked one by one.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // Readable by the account only, before a byte of a password is written.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        out.cancelWriting();
        return false;
    }
    for (const QByteArray& line : kept) out.write(line + '\n');
    return out.commit();
}

}  // namespace

ServerPasswordStore::ServerPasswordStore(QString accountFolder, bool keyring)
    : m_folder(std::move(accountFolder)), m_keyring(keyring) {}

QString ServerPasswordStore::accountFolderOfThisUser() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/zorv");
}

bool ServerPasswordStore::keyringRuns() {
    // Only a session bus that is already there: without one, GLib would try to start one (and a
    // keyring with it) from the X display.
    const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !QFileInfo::exists(runtimeBus)))
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // The question goes to the bus itself, with auto-start off and a limit of 2000 ms, so asking
    // does not launch a keyring or wait without end. A failed call leaves reply null and owned
    // FALSE, which counts as no keyring.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000,
        nullptr, &error);
    // g_variant_get() writes a gboolean for "b", which is as wide as an int; a C++ bool here would
    // be overrun.
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return owned;
}

// Asked anew at each call, so a keyring that starts or stops while the program runs changes where
// the next call looks.
bool ServerPasswordStore::usesKeyring() const { return m_keyring && keyringRuns(); }

// A lookup that fails and one that finds nothing both give null, and both go on to the password
// file. That is where save() puts the password when no keyring takes it.
std::optional<QString> ServerPasswordStore::password(const ServerSettings& settings) const {
    if (usesKeyring()) {
        const Key key(settings);
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(keyringSchema(), nullptr, &error, "host", key.host.constData(),
                                                   "port", key.port, "database", key.database.constData(), "user",
                                                   key.user.constData(), nullptr);
        g_clear_error(&error);
        if (found) {
            const QString password = QString::fromUtf8(found);
            secret_password_free(found);
            return password;
        }
    }
    return passwordIn(passwordFile(), settings);
}

// A line break would split the password-file line in two, so such a password is refused before
// either place is tried, as is an empty one.
bool ServerPasswordStore::save(const ServerSettings& settings, const QString& password) const {
    if (password.isEmpty() || password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r'))) return false;
    if (usesKeyring()) {
        const Key key(settings);
        const QByteArray label = QStringLiteral("Zorv: %1@%2:%3/%4")
                                     .arg(settings.user, settings.host)
                                     .arg(settings.port)
                                     .arg(settings.database)
                                     .toUtf8();
        GError* error = nullptr;
        const bool stored = secret_password_store_sync(
            keyringSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), password.toUtf8().constData(), nullptr,
            &error, "host", key.host.constData(), "port", key.port, "database", key.database.constData(), "user",
            key.user.constData(), nullptr);
        g_clear_error(&error);
        // In the keyring, the password leaves the file (an earlier one there would be stale).
        if (stored) return rewrite(m_folder, passwordFile(), settings, nullptr);
    }
    return rewrite(m_folder, passwordFile(), settings, &password);
}

// The file is cleaned even when a keyring runs, because password() falls back to it and would
// bring the forgotten password back.
bool ServerPasswordStore::forget(const ServerSettings& settings) const {
    if (usesKeyring()) {
        const Key key(settings);
        GError* error = nullptr;
        secret_password_clear_sync(keyringSchema(), nullptr, &error, "host", key.host.constData(), "port", key.port,
                                   "database", key.database.constData(), "user", key.user.constData(), nullptr);
        g_clear_error(&error);
    }
    return rewrite(m_folder, passwordFile(), settings, nullptr);
}

QString ServerPasswordStore::address(const ServerSettings& settings) const {
    const std::optional<QString> kept = password(settings);
    return kept ? settings.addressWithPassword(passwordFile(), *kept) : settings.address(passwordFile());
}

std::optional<QString> ReadPasswordFile(const QString& file, const ServerSettings& settings) {
    if (!QFileInfo(file).isReadable()) return std::nullopt;
    return passwordIn(file, settings);
}

}  // namespace store
