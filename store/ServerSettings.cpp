#include "store/ServerSettings.h"

#include "store/Database.h"
#include "store/ServerMigration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

namespace store {

QString ServerSettings::address(const QString& passwordFile) const {
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    QUrlQuery query;
    // A folder as host is a local socket; the address form carries it as a parameter.
    if (host.startsWith(QLatin1Char('/')))
        query.addQueryItem(QStringLiteral("host"), QString::fromLatin1(QUrl::toPercentEncoding(host)));
    else
        url.setHost(host);
    url.setPort(port);
    url.setPath(QLatin1Char('/') + database);
    query.addQueryItem(QStringLiteral("passfile"), QString::fromLatin1(QUrl::toPercentEncoding(passwordFile)));
    // Only TLS with a certificate signed by the clinic's CA, and a password only through SCRAM
    // bound to that TLS channel: a server that offers no TLS, shows another certificate or asks
    // for the password in clear gets nothing. GSS encryption would take the place of TLS and skip
    // the certificate, so it is off.
    query.addQueryItem(QStringLiteral("sslmode"), checkHostName ? QStringLiteral("verify-full") : QStringLiteral("verify-ca"));
    query.addQueryItem(QStringLiteral("sslrootcert"), QString::fromLatin1(QUrl::toPercentEncoding(
                                                          rootCertificate.isEmpty() ? QStringLiteral("/nonexistent") : rootCertificate)));
    query.addQueryItem(QStringLiteral("channel_binding"), QStringLiteral("require"));
    query.addQueryItem(QStringLiteral("gssencmode"), QStringLiteral("disable"));
    query.addQueryItem(QStringLiteral("connect_timeout"), QStringLiteral("5"));
    query.addQueryItem(QStringLiteral("application_name"), QStringLiteral("Zorv"));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString ServerSettings::addressWithPassword(const QString& passwordFile, const QString& password) const {
    if (password.isEmpty()) return address(passwordFile);
    QUrl url(address(passwordFile), QUrl::StrictMode);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("password"), QString::fromLatin1(QUrl::toPercentEncoding(password)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString ServerSettings::displayName() const {
    // Kept left to right inside a Persian sentence (U+2066 … U+2069 isolate it).
    return QStringLiteral("\u2066%1:%2/%3\u2069").arg(host).arg(port).arg(database);
}

ServerSettings ServerSettings::load(const QString& file) {
    ServerSettings settings;
    if (!QFile::exists(file)) return settings;
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("database"));
    settings.useServer = ini.value(QStringLiteral("place")).toString() == QLatin1String("server");
    settings.host = ini.value(QStringLiteral("host")).toString();
    settings.port = ini.value(QStringLiteral("port"), 5432).toInt();
    settings.database = ini.value(QStringLiteral("database")).toString();
    settings.user = ini.value(QStringLiteral("user")).toString();
    settings.checkHostName = ini.value(QStringLiteral("verify")).toString() != QLatin1String("ca");
    settings.rootCertificate = QFileInfo(file).absoluteDir().filePath(rootCertificateName());
    if (!settings.isComplete()) settings.useServer = false;
    return settings;
}

bool ServerSettings::save(const QString& file) const {
    const QString keptCertificate = QFileInfo(file).absoluteDir().filePath(rootCertificateName());
    if (!rootCertificate.isEmpty() && QFileInfo(rootCertificate).absoluteFilePath() != keptCertificate) {
        QFile source(rootCertificate);
        QSaveFile copy(keptCertificate);
        if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly)) return false;
        const QByteArray certificate = source.readAll();
        if (certificate.isEmpty() || copy.write(certificate) != certificate.size() || !copy.commit()) return false;
    }
    {
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("database"));
        ini.setValue(QStringLiteral("place"), useServer ? QStringLiteral("server") : QStringLiteral("file"));
        ini.setValue(QStringLiteral("host"), host);
        ini.setValue(QStringLiteral("port"), port);
        ini.setValue(QStringLiteral("database"), database);
        ini.setValue(QStringLiteral("user"), user);
        ini.setValue(QStringLiteral("verify"), checkHostName ? QStringLiteral("full") : QStringLiteral("ca"));
        ini.endGroup();
        ini.sync();
        if (ini.status() != QSettings::NoError) return false;
    }
    return true;
}

namespace {
// A field of a password-file line: ':' and '\' are escaped with a backslash.
QByteArray passField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('\\', "\\\\");
    bytes.replace(':', "\\:");
    return bytes;
}
}  // namespace

bool savePassword(const QString& passwordFile, const ServerSettings& settings, const QString& password) {
    if (password.isEmpty()) return !QFile::exists(passwordFile) || QFile::remove(passwordFile);
    if (password.contains(QLatin1Char('\n')) || password.contains(QLatin1Char('\r'))) return false;
    QSaveFile file(passwordFile);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Readable by the user only, before a byte of the password is written.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    const QString& host = settings.host;
    file.write(passField(host) + ':' + QByteArray::number(settings.port) + ':' + passField(settings.database) + ':' +
               passField(settings.user) + ':' + passField(password) + '\n');
    return file.commit();
}

ConnectionCheck CheckServer(const QString& address, const QString& name) {
    ConnectionCheck check;
    Database db;
    if (!db.open(address)) {
        check.message = db.lastError();
        return check;
    }
    if (db.hasTable(QStringLiteral("IDE")) && db.hasTable(QStringLiteral("Answer"))) {
        check.ok = true;
        check.message = QStringLiteral("اتصال به سرور «%1» برقرار شد و پرونده آزمودنی‌ها در آن آماده است.").arg(name);
        return check;
    }
    check.ok = true;
    check.empty = true;
    check.message = QStringLiteral("اتصال به سرور «%1» برقرار شد، اما پایگاه داده آن هنوز خالی است؛ "
                                   "داده‌ها را با «انتقال به سرور» به آن ببرید.")
                        .arg(name);
    return check;
}

}  // namespace store
