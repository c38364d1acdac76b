/*
 * Finds or makes the certificate and key for a TLS server, kept as PEM files in one folder.
 * LoadServerIdentity drives the rest: a clinic certificate in the folder settles the matter in
 * clinicIdentity, whether it loads or not; otherwise the CA pair is read or created first, and the
 * server pair is then checked against it and issued again when it does not fit. OpenSSL makes,
 * signs and matches keys, while Qt's SSL types check names and dates and carry the result. Nothing
 * is held in memory between calls, so the folder is the whole state. A failure comes back as an
 * identity with only its error set.
 */
#include "tablet/TabletIdentity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tablet {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

constexpr int kCaDays = 3650;
// Browsers refuse server certificates valid for more than 398 days.
constexpr int kServerDays = 397;
// A server certificate with less than this left is issued anew.
constexpr int kRenewDays = 30;

Key makeKey() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

// The bytes still belong to the BIO, so they are copied out before the caller's Bio frees them.
QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// No cipher or passphrase is passed, so the PEM holds the key unencrypted; on disk its protection
// is the mode writeFile gives it.
QByteArray keyPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || !PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)) return {};
    return bioBytes(bio.get());
}

QByteArray certificatePem(X509* certificate) {
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || !PEM_write_bio_X509(bio.get(), certificate)) return {};
    return bioBytes(bio.get());
}

Key readKey(const QByteArray& pem) {
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    return Key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
}

Certificate readCertificate(const QByteArray& pem) {
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    return Certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
}

// The context tells OpenSSL where computed values come from: "hash" is taken from the
// certificate's own public key, "keyid:always" from the issuer's subject key identifier. The
// certificate must therefore have its public key before this runs, and the issuer must already
// carry that identifier. X509_add_ext stores a copy, so the extension is freed here either way.
bool addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for subjectKey named commonName, signed by issuerKey (the issuer's certificate
// gives its name; none for the CA's own).
Certificate issue(EVP_PKEY* subjectKey, const QString& commonName, X509* issuer, EVP_PKEY* issuerKey, int days,
                  const QList<std::pair<int, QByteArray>>& extensions) {
    Certificate certificate(X509_new(), &X509_free);
    if (!certificate) return certificate;
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return Certificate(nullptr, &X509_free);
    serial[0] &= 0x7f;  // a positive number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    ASN1_INTEGER* asn1 = number ? BN_to_ASN1_INTEGER(number, nullptr) : nullptr;
    BN_free(number);
    const bool serialSet = asn1 && X509_set_serialNumber(certificate.get(), asn1) == 1;
    ASN1_INTEGER_free(asn1);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const QByteArray cn = commonName.toUtf8();
    // Version 2 is how X.509 encodes v3, which extensions require. Validity starts an hour back,
    // so a device whose clock runs up to an hour slow still accepts a new certificate. The issuer
    // name is set last because the CA's own certificate takes it from name, which must be filled
    // by then.
    const bool ok = serialSet && X509_set_version(certificate.get(), 2) == 1 &&
                    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) &&
                    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), long(days) * 24 * 3600) &&
                    X509_set_pubkey(certificate.get(), subjectKey) == 1 &&
                    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                               reinterpret_cast<const unsigned char*>("Zorv"), -1, -1, 0) == 1 &&
                    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                               reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1,
                                               0) == 1 &&
                    X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name) == 1;
    if (!ok) return Certificate(nullptr, &X509_free);
    X509* signer = issuer ? issuer : certificate.get();
    for (const auto& [nid, value] : extensions)
        if (!addExtension(certificate.get(), signer, nid, value.constData())) return Certificate(nullptr, &X509_free);
    // The signature covers the names, dates and extensions, so nothing in the certificate may
    // change after this.
    if (X509_sign(certificate.get(), issuerKey, EVP_sha256()) <= 0) return Certificate(nullptr, &X509_free);
    return certificate;
}

// A missing or unreadable file gives an empty array, which readKey and readCertificate turn into
// null. At most 1 MiB is read.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(1 << 20);
}

// A data folder shared by a group (set-group-ID, as the Debian package makes /var/lib/zorv): every
// user of the group serves the page with the same keys.
bool sharedByGroup(const QString& folder) {
    // A folder whose status cannot be read counts as not shared, which leads to the narrower file
    // modes.
    struct stat info {};
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && (info.st_mode & S_ISGID);
}

// Written aside and renamed over, flushed to the disk; a key is readable by its owner alone (and
// by the group of a folder shared by one) from the moment it exists.
bool writeFile(const QString& path, const QByteArray& contents, bool secret, bool shared) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray aside = target + ".new";
    ::unlink(aside.constData());
    // Without O_EXCL an existing file would keep its old mode while the key is written into it;
    // with it, a leftover from an interrupted run would block the open, hence the unlink before.
    const mode_t mode = secret ? (shared ? 0640 : 0600) : (shared ? 0664 : 0644);
    const int fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    qint64 written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.constData() + written, size_t(contents.size() - written));
        if (n <= 0) break;
        written += n;
    }
    // The umask must not take the group's read away in a shared folder, nor add to the owner's.
    const bool ok = written == contents.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even when writing
    // failed. The rename comes only after a complete, flushed write, so until then the target
    // keeps its old contents.
    if (::close(fd) != 0 || !ok || std::rename(aside.constData(), target.constData()) != 0) {
        ::unlink(aside.constData());
        return false;
    }
    return true;
}

QString addressText(const QHostAddress& address) {
    QHostAddress plain = address;
    plain.setScopeId(QString());
    bool mapped = false;
    const quint32 v4 = plain.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : plain.toString();
}

// True when the certificate names every address, is valid now and for a while yet, and was issued
// by ca.
bool serverCertificateFits(const QSslCertificate& certificate, const QSslCertificate& ca,
                           const QList<QHostAddress>& addresses) {
    // Only the names are compared here; LoadServerIdentity checks the signature with X509_verify
    // before it calls this.
    if (certificate.isNull() || certificate.issuerDisplayName() != ca.subjectDisplayName()) return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With 397 days of validity and 30 kept in reserve, a certificate is replaced from about day
    // 367 on.
    if (certificate.effectiveDate() > now || certificate.expiryDate() < now.addDays(kRenewDays)) return false;
    const QList<QString> named = certificate.subjectAlternativeNames().values(QSsl::IpAddressEntry);
    for (const QHostAddress& address : addresses)
        if (!named.contains(addressText(address))) return false;
    return true;
}

ServerIdentity failed(const QString& error) {
    ServerIdentity identity;
    identity.error = error;
    return identity;
}

// Reached as soon as the clinic's certificate file exists. A missing key file reads as empty and
// ends in the mismatch error, not in a fallback to the program's own certificate. The server's
// certificate must come first in the file, since the first one is matched to the key; those after
// it are passed on in chain.
ServerIdentity clinicIdentity(const QString& folder) {
    const QByteArray certificatePemText = readFile(folder + QLatin1Char('/') + ClinicCertificateName());
    const QByteArray keyPemText = readFile(folder + QLatin1Char('/') + ClinicKeyName());
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificatePemText, QSsl::Pem);
    ServerIdentity identity;
    identity.clinics = true;
    if (chain.isEmpty()) return failed(QStringLiteral("گواهي %1 خوانده نشد").arg(ClinicCertificateName()));
    // The key is matched to the certificate's public key by OpenSSL, whatever its type.
    Key key = readKey(keyPemText);
    Certificate leaf = readCertificate(chain.first().toPem());
    if (!key || !leaf || X509_check_private_key(leaf.get(), key.get()) != 1)
        return failed(QStringLiteral("کليد %1 از آن گواهي %2 نيست").arg(ClinicKeyName(), ClinicCertificateName()));
    const QSsl::KeyAlgorithm algorithm =
        EVP_PKEY_base_id(key.get()) == EVP_PKEY_EC ? QSsl::Ec : QSsl::Rsa;
    // QSslKey has to be told the algorithm, so it is taken from the key OpenSSL has already
    // parsed.
    identity.key = QSslKey(keyPemText, algorithm, QSsl::Pem, QSsl::PrivateKey);
    identity.certificate = chain.first();
    identity.chain = chain;
    if (identity.key.isNull()) return failed(QStringLiteral("کليد %1 خوانده نشد").arg(ClinicKeyName()));
    return identity;
}

}  // namespace

ServerIdentity LoadServerIdentity(const QString& folder, const QList<QHostAddress>& addresses) {
    const QString clinicCertificate = folder + QLatin1Char('/') + ClinicCertificateName();
    if (QFileInfo::exists(clinicCertificate)) return clinicIdentity(folder);

    const QString caFile = folder + QLatin1Char('/') + OwnCaCertificateName();
    const QString caKeyFile = folder + QLatin1Char('/') + OwnCaKeyName();
    const QString serverFile = folder + QLatin1Char('/') + OwnServerCertificateName();
    const QString serverKeyFile = folder + QLatin1Char('/') + OwnServerKeyName();

    const bool shared = sharedByGroup(folder);
    Key caKey = readKey(readFile(caKeyFile));
    Certificate ca = readCertificate(readFile(caFile));
    // Existence is asked separately from reading, and one file of the pair is enough: a lone CA
    // certificate without its key leads to the error below, and a new CA is made only when neither
    // file is found.
    const bool caKept = QFileInfo::exists(caKeyFile) || QFileInfo::exists(caFile);
    if (caKept && (!caKey || !ca || X509_check_private_key(ca.get(), caKey.get()) != 1))
        // Every tablet trusts this root: one that cannot be read here (another user's, a damaged
        // file) is not replaced behind the clinic's back.
        return failed(QStringLiteral("گواهي ريشه %1 يا کليد آن خوانده نشد. اگر بايد گواهي تازه ساخته شود، "
                                     "%1 و %2 را از پوشه برداريد و ريشه تازه را روي تبلت ها نصب کنيد.")
                          .arg(OwnCaCertificateName(), OwnCaKeyName()));
    if (!caKept) {
        // No CA yet: the first session makes it, and every tablet then trusts its root.
        caKey = makeKey();
        if (!caKey) return failed(QStringLiteral("کليد ساخته نشد"));
        ca = issue(caKey.get(), QStringLiteral("Zorv tablet CA"), nullptr, caKey.get(), kCaDays,
                   {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                    {NID_key_usage, "critical,keyCertSign,cRLSign"},
                    {NID_subject_key_identifier, "hash"}});
        if (!ca) return failed(QStringLiteral("گواهي ريشه ساخته نشد"));
        // A server certificate left from an earlier CA is not signed by the new key. With it gone,
        // the check below finds none and issues one.
        QFile::remove(serverFile);
        if (!writeFile(caKeyFile, keyPem(caKey.get()), true, shared) ||
            !writeFile(caFile, certificatePem(ca.get()), false, shared))
            return failed(QStringLiteral("گواهي ريشه در پوشه %1 نوشته نشد").arg(QDir::toNativeSeparators(folder)));
    }
    const QSslCertificate caCertificate(certificatePem(ca.get()), QSsl::Pem);

    QByteArray serverPem = readFile(serverFile);
    QByteArray serverKeyPem = readFile(serverKeyFile);
    Key serverKey = readKey(serverKeyPem);
    Certificate server = readCertificate(serverPem);
    // The null checks come first because the OpenSSL calls after them need both objects. The CA's
    // key pair also serves to verify, as it contains the public half.
    const bool fits = serverKey && server && X509_check_private_key(server.get(), serverKey.get()) == 1 &&
                      X509_verify(server.get(), caKey.get()) == 1 &&
                      serverCertificateFits(QSslCertificate(serverPem, QSsl::Pem), caCertificate, addresses);
    if (!fits) {
        serverKey = makeKey();
        if (!serverKey) return failed(QStringLiteral("کليد ساخته نشد"));
        QByteArray names = "DNS:localhost";
        QList<QHostAddress> named = addresses;
        if (!named.contains(QHostAddress(QHostAddress::LocalHost))) named << QHostAddress(QHostAddress::LocalHost);
        for (const QHostAddress& address : named) names += ",IP:" + addressText(address).toLatin1();
        server = issue(serverKey.get(), QStringLiteral("Zorv tablet page"), ca.get(), caKey.get(), kServerDays,
                       {{NID_basic_constraints, "critical,CA:FALSE"},
                        {NID_key_usage, "critical,digitalSignature"},
                        {NID_ext_key_usage, "serverAuth"},
                        {NID_subject_alt_name, names},
                        {NID_authority_key_identifier, "keyid:always"}});
        if (!server) return failed(QStringLiteral("گواهي ساخته نشد"));
        serverPem = certificatePem(server.get());
        serverKeyPem = keyPem(serverKey.get());
        // The two files are replaced one after the other. If the run stops between them, the new
        // key does not match the old certificate, and the next call sees that and issues a fresh
        // pair.
        if (!writeFile(serverKeyFile, serverKeyPem, true, shared) || !writeFile(serverFile, serverPem, false, shared))
            return failed(QStringLiteral("گواهي در پوشه %1 نوشته نشد").arg(QDir::toNativeSeparators(folder)));
    }
    ServerIdentity identity;
    identity.certificate = QSslCertificate(serverPem, QSsl::Pem);
    identity.chain = {identity.certificate, caCertificate};
    identity.key = QSslKey(serverKeyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    identity.caFile = caFile;
    if (!identity.isValid()) return failed(QStringLiteral("گواهي خوانده نشد"));
    return identity;
}

}  // namespace tablet
