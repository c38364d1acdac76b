/*
 * Turns the settings of a clinic server into a connection address, keeps them on disk, and
 * explains to the user how a connection went. load() and save() work on an INI file with the CA
 * certificate as a copy beside it; the password is not among those values and goes into a password
 * file or into the address. The address built here is what CheckServer() opens, and it then
 * compares the columns found there with a fixed list of tables. ConnectionRefusal() turns the
 * client library's error text into a Persian sentence.
 */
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
    // Without a chosen certificate the parameter still names a path, one that is not expected to
    // exist, so verification fails. Left out, the library would look for its default root
    // certificate in the user's home folder.
    query.addQueryItem(QStringLiteral("sslrootcert"), QString::fromLatin1(QUrl::toPercentEncoding(
                                                          rootCertificate.isEmpty() ? QStringLiteral("/nonexistent") : rootCertificate)));
    query.addQueryItem(QStringLiteral("channel_binding"), QStringLiteral("require"));
    query.addQueryItem(QStringLiteral("gssencmode"), QStringLiteral("disable"));
    query.addQueryItem(QStringLiteral("connect_timeout"), QStringLiteral("5"));
    query.addQueryItem(QStringLiteral("application_name"), QStringLiteral("Zorv"));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// A password in the address takes precedence over the password file, which libpq consults only
// when no password is given. An empty one therefore adds nothing and leaves the file in charge.
QString ServerSettings::addressWithPassword(const QString& passwordFile, const QString& password) const {
    if (password.isEmpty()) return address(passwordFile);
    // The finished address is parsed again and extended, so the TLS parameters set by address()
    // stay in one place and hold here too. It is already encoded, hence the strict mode.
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
    // A choice that cannot be read is still a choice of the server: the file is never used in its
    // place (the incomplete settings then fail the connection, and say so).
    if (!QFileInfo(file).isReadable()) {
        settings.useServer = true;
        return settings;
    }
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("database"));
    settings.useServer = ini.value(QStringLiteral("place")).toString() == QLatin1String("server");
    settings.host = ini.value(QStringLiteral("host")).toString();
    // A missing port becomes 5432, PostgreSQL's usual one; text that is not a number becomes 0.
    settings.port = ini.value(QStringLiteral("port"), 5432).toInt();
    settings.database = ini.value(QStringLiteral("database")).toString();
    settings.user = ini.value(QStringLiteral("user")).toString();
    // Only the exact word "ca" turns the host name check off. A missing or misspelt value keeps
    // the stricter one.
    settings.checkHostName = ini.value(QStringLiteral("verify")).toString() != QLatin1String("ca");
    // The certificate's path is derived from the settings file's folder and is not stored in the
    // INI file. It is set whether or not a certificate lies there; save() is what puts one in that
    // place.
    settings.rootCertificate = QFileInfo(file).absoluteDir().filePath(rootCertificateName());
    return settings;
}

// The certificate is copied before the settings are written, so a copy that fails leaves the
// settings file untouched. An empty rootCertificate skips the copy and leaves a certificate kept
// earlier where it is.
bool ServerSettings::save(const QString& file) const {
    const QString keptCertificate = QFileInfo(file).absoluteDir().filePath(rootCertificateName());
    // After load() the path already is the kept copy, and there is nothing to copy.
    if (!rootCertificate.isEmpty() && QFileInfo(rootCertificate).absoluteFilePath() != keptCertificate) {
        QFile source(rootCertificate);
        QSaveFile copy(keptCertificate);
        if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly)) return false;
        const QByteArray certificate = source.readAll();
        // An empty or partly written certificate is refused. Without commit() the temporary file
        // is dropped, and the certificate kept before remains.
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
        // sync() writes the values now, so that status() can report a failure to the caller; left
        // to the destructor, the write would fail unnoticed.
        ini.sync();
        if (ini.status() != QSettings::NoError) return false;
    }
    return true;
}

namespace {
// A field of a password-file line: ':' and '\' are escaped with a backslash.
QByteArray passField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // Backslashes must be doubled first. In the other order the ones added before colons would be
    // doubled as well, and the colon would separate fields again. The text a:b\c becomes a\:b\\c.
    bytes.replace('\\', "\\\\");
    bytes.replace(':', "\\:");
    return bytes;
}
}  // namespace

// Unlike ServerPasswordStore::save(), this replaces the whole file with the one line for these
// settings, so lines of other servers do not survive. An empty password means removal, and a file
// that is already absent counts as success.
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
    file.write(PasswordFileLine(settings, password) + '\n');
    return file.commit();
}

// Gives the line without its line end, which the callers add. Password p:1 for user ali on
// db.local, port 5432, database clinic gives db.local:5432:clinic:ali:p\:1. The reader in
// ServerPassword.cpp undoes the same escapes, so the two must change together.
QByteArray PasswordFileLine(const ServerSettings& settings, const QString& password) {
    return passField(settings.host) + ':' + QByteArray::number(settings.port) + ':' + passField(settings.database) +
           ':' + passField(settings.user) + ':' + passField(password);
}

namespace {
// libraryWords is looked for anywhere in the library's text, so an entry with a general word such
// as "certificate" or "SSL" must stand below the longer phrases that contain it or occur beside
// it. A text with "SSL error: certificate verify failed" matches three entries, and the order
// picks the one about the signing CA.
struct Refusal {
    const char* libraryWords;
    const char* reason;
};
// The client library's words (libpq 15) for each failure a seat can meet, first match wins.
const Refusal kRefusals[] = {
    {"server does not support SSL", "سرور ارتباط رمزگذاری‌شده (TLS) ندارد؛ گذرواژه برای آن فرستاده نشد."},
    {"SSL was required", "سرور ارتباط رمزگذاری‌شده (TLS) ندارد؛ گذرواژه برای آن فرستاده نشد."},
    {"does not match host name", "گواهی سرور به نام نشانی نوشته‌شده نیست (نام میزبان نادرست)؛ شاید سرور دیگری "
                                 "پاسخ داده است. گذرواژه فرستاده نشد."},
    {"root certificate file", "گواهی مرکز صدور (CA) درمانگاه انتخاب نشده یا خوانده نمی‌شود."},
    {"certificate verify failed", "گواهی سرور را مرکز صدور (CA) درمانگاه امضا نکرده است (گواهی ناشناخته)؛ "
                                  "گذرواژه فرستاده نشد."},
    {"certificate", "گواهی سرور پذیرفته نشد؛ گذرواژه فرستاده نشد."},
    {"channel binding", "سرور گذرواژه را بی پیوند با همین ارتباط رمزگذاری‌شده (SCRAM) خواست؛ گذرواژه فرستاده نشد."},
    {"SSL", "ارتباط رمزگذاری‌شده (TLS) با سرور برقرار نشد؛ گذرواژه فرستاده نشد."},
    {"password authentication failed", "نام کاربر یا گذرواژه را سرور نپذیرفت."},
    {"no password supplied", "گذرواژه سرور برای این کاربر رایانه ذخیره نشده است."},
    {"does not exist", "پایگاه داده یا کاربری به این نام روی سرور نیست."},
    {"pg_hba.conf", "سرور اتصال این رایانه را نمی‌پذیرد (pg_hba.conf)."},
    {"Connection refused", "سرور پاسخ نمی‌دهد: روشن نیست یا نشانی و درگاه درست نیست."},
    {"timeout expired", "سرور در زمان خود پاسخ نداد: روشن نیست یا شبکه به آن نمی‌رسد."},
    {"could not translate host name", "نشانی سرور پیدا نشد."},
    {"No route to host", "شبکه به سرور نمی‌رسد."},
};
}  // namespace

QString ConnectionRefusal(const QString& name, const QString& libraryText) {
    // libpq messages can span several lines; joining them with single spaces lets a phrase match
    // across a line break and keeps the quoted text on one line.
    const QString words = libraryText.simplified();
    QString sentence = QStringLiteral("ارتباط با سرور پایگاه داده «%1» برقرار نشد.").arg(name);
    for (const Refusal& refusal : kRefusals) {
        // When no entry matches, the sentence stays general and the library's own words below it
        // carry the detail.
        if (!words.contains(QLatin1String(refusal.libraryWords), Qt::CaseInsensitive)) continue;
        sentence += QLatin1Char(' ') + QString::fromUtf8(refusal.reason);
        break;
    }
    // The library's English words (and any path in them) read left to right on their own line.
    if (!words.isEmpty()) sentence += QStringLiteral("\n\u2066%1\u2069").arg(words);
    return sentence;
}

namespace {
struct SubjectTable {
    const char* name;
    QStringList columns;
};
// The tables and columns the windows read and write.
const QList<SubjectTable>& subjectTables() {
    // Built once, at the first call, and shared from then on.
    static const QList<SubjectTable> tables = [] {
        QStringList answers{QStringLiteral("Code")};
        // The answer columns are named by their numbers, "1" to "30", so with Code this table has
        // 31 expected columns.
        for (int item = 1; item <= 30; ++item) answers << QString::number(item);
        return QList<SubjectTable>{
            {"IDE",
             {QStringLiteral("Code"), QStringLiteral("FName"), QStringLiteral("LName"), QStringLiteral("Sen"),
              QStringLiteral("Jens"), QStringLiteral("Taahol"), QStringLiteral("Tahsil"), QStringLiteral("Date"),
              QStringLiteral("Time"), QStringLiteral("Group"), QStringLiteral("Raftar"), QStringLiteral("Fekr"),
              QStringLiteral("Ehsas")}},
            {"Answer", answers},
            {"QU", {QStringLiteral("ID"), QStringLiteral("QUs")}},
        };
    }();
    return tables;
}

QString quoted(const QStringList& names) {
    QStringList parts;
    for (const QString& name : names) parts << QStringLiteral("«%1»").arg(name);
    return parts.join(QStringLiteral("، "));
}
}  // namespace

// Ends in one of four ways: the address does not open, none of the expected tables is there (ok
// and empty), some table or column is missing (a message listing them), or everything is in place
// (ok). It reads column names and no rows.
ConnectionCheck CheckServer(const QString& address, const QString& name) {
    ConnectionCheck check;
    Database db;
    if (!db.open(address)) {
        check.message = db.lastError();
        return check;
    }
    QStringList missingTables, problems;
    int present = 0;
    for (const SubjectTable& table : subjectTables()) {
        const QString tableName = QString::fromLatin1(table.name);
        const QStringList columns = db.columns(tableName);
        // A table for which no columns are reported is taken as missing.
        if (columns.isEmpty()) {
            missingTables << tableName;
            continue;
        }
        ++present;
        QStringList missing;
        // Columns beyond the expected ones are ignored, and letter case does not count.
        for (const QString& column : table.columns)
            if (!columns.contains(column, Qt::CaseInsensitive)) missing << column;
        if (!missing.isEmpty())
            problems << QStringLiteral("جدول «%1» ستون %2 را ندارد").arg(tableName, quoted(missing));
    }
    // This must come before the check of missingTables: on a new server all the expected tables
    // are missing, which would otherwise be reported as a wrong database. Tables outside the list
    // are not looked at, so empty means only that none of the listed ones exists.
    if (present == 0) {
        check.ok = true;
        check.empty = true;
        check.message = QStringLiteral("اتصال به سرور «%1» برقرار شد، اما پایگاه داده آن هنوز خالی است؛ "
                                       "داده‌ها را با «انتقال به سرور» به آن ببرید.")
                            .arg(name);
        return check;
    }
    // Missing tables are named ahead of missing columns. With QU absent and column 30 lacking in
    // Answer, the message first names QU and then says that Answer lacks «30».
    if (!missingTables.isEmpty()) problems.prepend(QStringLiteral("جدول %1 در آن نیست").arg(quoted(missingTables)));
    if (!problems.isEmpty()) {
        check.message = QStringLiteral("پایگاه داده سرور «%1» پرونده آزمودنی‌های برنامه نیست: %2.")
                            .arg(name, problems.join(QStringLiteral("؛ ")));
        return check;
    }
    check.ok = true;
    check.message = QStringLiteral("اتصال به سرور «%1» برقرار شد و پرونده آزمودنی‌ها در آن آماده است.").arg(name);
    return check;
}

}  // namespace store
